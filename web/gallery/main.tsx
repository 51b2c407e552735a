// Development-only page: every shared component in its states, one scene per address.
import { StrictMode, useRef, useState } from 'react';
import { createRoot } from 'react-dom/client';
import '../src/styles';
import {
  Avatar,
  ContextMenu,
  ContextMenuStore,
  DialogFrame,
  DialogHost,
  DialogStore,
  Dropdown,
  Icon,
  ICONS,
  Popover,
  isTextField,
  registerDialogView,
  textFieldMenu,
  watchOutsidePress,
  type MenuItem,
} from '../src/ui';
import { DEFAULT_GAME_PICTURE } from '../src/ui/portraits';
import player from './pictures/player.svg';
import game from './pictures/game.svg';
import './gallery.css';
import { ScreensScene } from './screens';

const SCENES = ['style', 'icons', 'avatars', 'menus', 'dialogs', 'native', 'screens'] as const;
type Scene = (typeof SCENES)[number];
const scene: Scene = (SCENES as readonly string[]).includes(new URLSearchParams(location.search).get('scene') ?? '')
  ? (new URLSearchParams(location.search).get('scene') as Scene)
  : 'style';

// The page entry's guard does this in the product; the gallery stands alone.
window.addEventListener(
  'contextmenu',
  (e) => {
    e.preventDefault();
    if (isTextField(e.target)) ContextMenuStore.getState().show({ x: e.clientX, y: e.clientY }, textFieldMenu(e.target));
  },
  true,
);

const LANGUAGES = [
  { id: 'enUS', label: 'English (US)' },
  { id: 'deDE', label: 'Deutsch' },
  { id: 'frFR', label: 'Français' },
  { id: 'ruRU', label: 'Русский' },
  { id: 'plPL', label: 'Polski' },
  { id: 'ptBR', label: 'Português (Brasil)' },
  { id: 'koKR', label: 'Korean' },
  { id: 'zhTW', label: 'Chinese (Traditional)' },
];

function Nav() {
  return (
    <nav className="g-nav">
      {SCENES.filter((s) => s !== 'native' && s !== 'screens').map((s) => (
        <a key={s} href={`?scene=${s}`} className={s === scene ? 'on' : undefined}>
          {s[0].toUpperCase() + s.slice(1)}
        </a>
      ))}
    </nav>
  );
}

function Section({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <section className="g-section">
      <h2 className="g-title">{title}</h2>
      {children}
    </section>
  );
}

const SWATCHES = [
  'input', 'deep', 'page', 'card', 'card-head', 'active', 'launcher-ground', 'divider', 'text-2', 'text-4',
  'accent', 'accent-hover', 'accent-pressed', 'accent-disabled', 'link', 'success', 'warning', 'danger',
];

function StyleScene() {
  const [checked, setChecked] = useState(true);
  return (
    <>
      <Section title="Colours">
        <div className="g-row">
          {SWATCHES.map((s) => (
            <div key={s} className="g-swatch">
              <i style={{ background: `var(--tw-${s})` }} />
              --tw-{s}
            </div>
          ))}
        </div>
      </Section>
      <Section title="Type">
        <h1 data-testid="display-700" style={{ fontSize: 28, fontWeight: 700 }}>Montserrat Bold: Play Now, Играть</h1>
        <h2 data-testid="display-600" style={{ fontSize: 20, fontWeight: 600, margin: '6px 0 10px' }}>Montserrat SemiBold: Game Settings</h2>
        <p data-testid="body-400" style={{ margin: '0 0 4px' }}>Noto Sans Regular: The quick brown fox jumps over the lazy dog. Привет, Ελληνικά, Tiếng Việt, हिन्दी.</p>
        <p data-testid="body-600" style={{ fontWeight: 600, margin: '0 0 4px' }}>Noto Sans SemiBold: Friends online and in game.</p>
        <p data-testid="body-700" style={{ fontWeight: 700, margin: '0 0 4px' }}>Noto Sans Bold: Sent Friend Requests</p>
        <p style={{ margin: 0, color: 'var(--text-3)' }}>System fallback for CJK: 你好，世界</p>
      </Section>
      <Section title="Controls">
        <div className="g-row">
          <button type="button" className="btn-orange">Play</button>
          <button type="button" className="btn-orange" disabled>Updating</button>
          <button type="button" className="btn-grey">Cancel</button>
          <button type="button" className="btn-grey" disabled>Disabled</button>
          <input placeholder="PlayerTag" />
          <input defaultValue="Typed text" />
          <select defaultValue="b">
            <option value="a">Option A</option>
            <option value="b">Option B</option>
          </select>
          <label className="g-row" style={{ gap: 8 }}>
            <input type="checkbox" checked={checked} onChange={(e) => setChecked(e.target.checked)} /> Show mutual friends
          </label>
          <input type="checkbox" />
          <span className="spinner" />
          <span className="busy-dots"><i /><i /><i /></span>
        </div>
        <div style={{ width: 272, marginTop: 14 }}>
          <button type="button" className="btn-orange btn-lg">Install</button>
        </div>
        <p className="error-line">Enter a PlayerTag.</p>
      </Section>
    </>
  );
}

function IconsScene() {
  return (
    <Section title={`Icons (${Object.keys(ICONS).length})`}>
      <div className="g-icons">
        {Object.keys(ICONS).map((name) => (
          <div key={name} className="g-icon" data-icon={name}>
            <Icon name={name} size={24} />
            <span className="small">
              <Icon name={name} size={16} />
              <Icon name={name} size={16} strokeWidth={1.4} />
            </span>
            {name}
          </div>
        ))}
      </div>
    </Section>
  );
}

function AvatarCell({ label, children }: { label: string; children: React.ReactNode }) {
  return (
    <div style={{ display: 'flex', flexDirection: 'column', alignItems: 'center' }}>
      {children}
      <div className="g-label">{label}</div>
    </div>
  );
}

function AvatarsScene() {
  const [morph, setMorph] = useState(true);
  return (
    <>
      <Section title="Sizes and presence">
        <div className="g-row" style={{ gap: 24 }}>
          {[24, 32, 40, 64].map((s) => (
            <AvatarCell key={s} label={`${s} px`}>
              <Avatar icon={player} size={s} presence="online" />
            </AvatarCell>
          ))}
          {['online', 'away', 'busy', 'offline'].map((p) => (
            <AvatarCell key={p} label={p}>
              <Avatar icon={player} size={40} presence={p} />
            </AvatarCell>
          ))}
        </div>
      </Section>
      <Section title="Default pictures and failures">
        <div className="g-row" style={{ gap: 24 }}>
          <AvatarCell label="list default">
            <Avatar size={64} presence="online" />
          </AvatarCell>
          <AvatarCell label="profile default">
            <Avatar size={64} variant="profile" />
          </AvatarCell>
          <AvatarCell label="profile, 128">
            <Avatar size={128} variant="profile" />
          </AvatarCell>
          <AvatarCell label="list, 128">
            <Avatar size={128} />
          </AvatarCell>
          <AvatarCell label="broken picture">
            <Avatar icon="missing-picture.png" size={64} presence="away" />
          </AvatarCell>
        </div>
      </Section>
      <Section title="Game pictures">
        <div className="g-row" style={{ gap: 24 }}>
          <AvatarCell label="morphable">
            <Avatar icon={player} size={64} gameIcon={game} presence="online" />
          </AvatarCell>
          <AvatarCell label={morph ? 'morphed' : 'not morphed'}>
            <Avatar icon={player} size={64} gameIcon={game} morph={morph} presence="online" />
          </AvatarCell>
          <AvatarCell label="broken game picture">
            <Avatar icon={player} size={64} gameIcon="missing-game.png" gameFallback={DEFAULT_GAME_PICTURE} morph={morph} presence="busy" />
          </AvatarCell>
          <button type="button" className="btn-grey" onClick={() => setMorph((m) => !m)}>
            Toggle Morph
          </button>
        </div>
      </Section>
    </>
  );
}

const friendItems = (): MenuItem[] => [
  { label: 'Start Chat', icon: 'chat', onClick: () => {} },
  { label: 'Start Voice Chat', icon: 'headset', disabled: true },
  { label: 'Set Friend Note...', icon: 'notes', onClick: () => {} },
  { label: 'Add to Favorites', icon: 'star', onClick: () => {} },
  { sep: true },
  { label: 'View', icon: 'eye', sub: [{ label: 'Profile', onClick: () => {} }, { label: 'Friends', onClick: () => {} }] },
  {
    label: 'Manage',
    icon: 'userGear',
    sub: [
      { label: 'Upgrade to Real ID Friend', onClick: () => {} },
      { label: 'Remove Friend', onClick: () => {} },
      { label: 'Block...', danger: true, icon: 'block', onClick: () => {} },
    ],
  },
  { sep: true },
  { label: 'Account Settings', icon: 'web', external: true, onClick: () => {} },
];

function AccountMenu() {
  const [open, setOpen] = useState(false);
  const [lang, setLang] = useState('enUS');
  const ref = useRef<HTMLDivElement>(null);
  watchOutsidePress(ref, () => setOpen(false));
  return (
    <div className="g-account" ref={ref}>
      <button type="button" className="btn-grey" data-testid="account" onClick={() => setOpen((o) => !o)}>
        <Icon name="userCircle" /> Account <Icon name="chevronDown" size={12} />
      </button>
      <Popover show={open}>
        <div className="menu g-account-menu" data-testid="account-menu">
          <div className="menu-field">
            <div className="menu-muted" style={{ marginBottom: 6 }}>Text language</div>
            <Dropdown value={lang} options={LANGUAGES} onChange={setLang} label="Menu Language" width="100%" />
          </div>
          <div className="menu-sep" />
          <button type="button" className="menu-item"><Icon name="user" size={15} /> My Profile</button>
          <button type="button" className="menu-item"><Icon name="logout" size={15} /> Log Out</button>
        </div>
      </Popover>
    </div>
  );
}

function MenusScene() {
  const [a, setA] = useState('enUS');
  const [b, setB] = useState('frFR');
  return (
    <>
      <Section title="Dropdown and popover menu">
        <div className="g-row" style={{ alignItems: 'flex-start', gap: 24 }}>
          <Dropdown value={a} options={LANGUAGES} onChange={setA} label="Top Language" width={220} />
          <AccountMenu />
        </div>
      </Section>
      <Section title="Context menus">
        <div className="g-row" style={{ alignItems: 'flex-start' }}>
          <div
            className="g-zone"
            data-testid="zone"
            style={{ width: 360 }}
            onContextMenu={(e) => ContextMenuStore.getState().show({ x: e.clientX, y: e.clientY }, friendItems())}
          >
            Right-click here
          </div>
          <button type="button" className="btn-grey" data-testid="options" onClick={(e) => ContextMenuStore.getState().show(e.currentTarget, friendItems())}>
            <Icon name="more" /> Friend Options
          </button>
        </div>
      </Section>
      <Section title="Text fields (right-click)">
        <div className="g-fields">
          <input data-testid="field-plain" defaultValue="Editable text" />
          <input data-testid="field-readonly" readOnly defaultValue="Read-only text" />
          <input data-testid="field-password" type="password" defaultValue="hunter2" />
        </div>
      </Section>
      <div className="g-bottom">
        <Dropdown value={b} options={LANGUAGES} onChange={setB} label="Bottom Language" width={220} />
        <span className="menu-muted">A list near the bottom edge opens upward.</span>
      </div>
    </>
  );
}

function TourBody() {
  const [lang, setLang] = useState('deDE');
  return (
    <>
      <h2>Game Languages</h2>
      <p style={{ color: 'var(--text-2)', margin: '0 0 14px' }}>Choose the language of the game text. You can change it later in Settings.</p>
      <Dropdown value={lang} options={LANGUAGES} onChange={setLang} label="Dialog Language" width={260} />
      <div className="g-row" style={{ justifyContent: 'flex-end', marginTop: 22, gap: 10 }}>
        <button type="button" className="btn-grey" onClick={() => DialogStore.getState().close()}>Cancel</button>
        <button type="button" className="btn-orange" onClick={() => DialogStore.getState().close()}>Done</button>
      </div>
    </>
  );
}

registerDialogView('tour', { render: () => <TourBody /> });
registerDialogView('avatar', {
  render: (_t, close) => (
    <DialogFrame title="Select an Avatar" width={730} height={600} minWidth={440} minHeight={400} resizable maximizable onClose={close} onMinimize={close}>
      <div className="g-row" style={{ gap: 16 }}>
        {Array.from({ length: 12 }, (_, i) => (
          <Avatar key={i} icon={i % 3 === 0 ? game : player} size={96} variant="profile" />
        ))}
      </div>
    </DialogFrame>
  ),
});

function DialogsScene() {
  const [frame, setFrame] = useState(true);
  return (
    <>
      <Section title="Dialogs">
        <div className="g-row">
          <button type="button" className="btn-orange" data-testid="open-modal" onClick={() => DialogStore.getState().show('tour')}>
            Open Modal
          </button>
          <button type="button" className="btn-grey" data-testid="open-avatar" onClick={() => DialogStore.getState().show('avatar')}>
            Open Picture Picker
          </button>
          <button type="button" className="btn-grey" data-testid="toggle-frame" onClick={() => setFrame((f) => !f)}>
            Toggle Frame
          </button>
        </div>
      </Section>
      {frame ? (
        <DialogFrame
          title="Sent Friend Requests"
          width={535}
          height={320}
          initial={{ x: 380, y: 160 }}
          minWidth={400}
          minHeight={300}
          resizable
          maximizable
          className="g-frame"
          onClose={() => setFrame(false)}
          onMinimize={() => setFrame(false)}
        >
          <p style={{ color: 'var(--text-2)', marginTop: 0 }}>Drag the strip or the title to move this frame; the grip resizes it.</p>
          <div className="g-row">
            <Avatar size={40} presence="online" />
            <div>
              <div style={{ fontWeight: 600 }}>Wanderer#1234</div>
              <div className="menu-muted">Sent just now from desktop app</div>
            </div>
          </div>
        </DialogFrame>
      ) : null}
    </>
  );
}

function NativeScene() {
  return (
    <div className="g-native">
      <DialogFrame title="Add a Friend" width={478} height={613} native onClose={() => {}} onMinimize={() => {}}>
        <p style={{ color: 'var(--text-2)', marginTop: 0 }}>The content of a frameless window: its top is the drag region.</p>
        <input placeholder="PlayerTag" style={{ width: '100%' }} />
      </DialogFrame>
    </div>
  );
}

function Gallery() {
  if (scene === 'native') return <NativeScene />;
  if (scene === 'screens') return <ScreensScene state={new URLSearchParams(location.search).get('state') ?? ''} />;
  return (
    <div className="g-page" data-scene={scene}>
      <Nav />
      {scene === 'style' && <StyleScene />}
      {scene === 'icons' && <IconsScene />}
      {scene === 'avatars' && <AvatarsScene />}
      {scene === 'menus' && <MenusScene />}
      {scene === 'dialogs' && <DialogsScene />}
      <DialogHost />
    </div>
  );
}

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <Gallery />
    <ContextMenu />
  </StrictMode>,
);
