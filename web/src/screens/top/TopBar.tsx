// The bar above every page: the product menu, back and forward, the HOME and GAMES tabs, the
// launcher's "Update ready" pill, the download manager and the bell. Its background and spacer
// move the frameless window.
import { useRef, useState } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { openLink } from '../../auth/linkPolicy';
import { LauncherStore } from '../../games';
import { exitFromMenu, sessionHooks } from '../../games/sessionHooks';
import { webLinks } from '../../links/webLinks';
import { inShell } from '../../shell/env';
import { NotificationsBell } from '../../social/views/SocialLayer';
import { DRAG_REGION_ATTR } from '../../styles/dragRegions';
import { DialogStore, Icon } from '../../ui';
import { PopMenu, type PopMenuItem } from '../common/PopMenu';
import { DownloadManager } from '../downloads/DownloadManager';
import { selfUpdate } from '../selfUpdateLink';
import mark from '../shell/mark.svg';

const drag = { [DRAG_REGION_ATTR]: '' };

/** The social side stops first; only the desktop program has something to end. */
async function exitProgram(): Promise<void> {
  if (inShell) await exitFromMenu();
  else sessionHooks.exiting();
}

function ProductMenu() {
  const [open, setOpen] = useState(false);
  const area = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const dialog = (id: 'updates' | 'feedback' | 'bug' | 'tour') => () => DialogStore.getState().show(id);
  const items: PopMenuItem[] = [
    { label: 'Settings', icon: 'settings', onSelect: () => LauncherStore.getState().openSettings('app') },
    { label: 'Tarnwick Updates', icon: 'refresh', onSelect: dialog('updates') },
    'separator',
    { label: 'Account', icon: 'userCircle', external: true, onSelect: () => void openLink(webLinks.account) },
    { label: 'Support', icon: 'help', external: true, onSelect: () => void openLink(webLinks.support) },
    { label: 'Website', icon: 'web', external: true, onSelect: () => void openLink(webLinks.website) },
    'separator',
    { label: 'Send Feedback', icon: 'bulb', onSelect: dialog('feedback') },
    { label: 'Report a Bug', icon: 'bug', onSelect: dialog('bug') },
    { label: 'Take Tour', icon: 'flag', onSelect: dialog('tour') },
    'separator',
    { label: 'Log Out', icon: 'logout', onSelect: () => LauncherStore.getState().signOut() },
    { label: 'Exit', icon: 'close', onSelect: () => void exitProgram() },
  ];
  return (
    <div ref={area} className="product-menu">
      <button
        ref={button}
        type="button"
        className={open ? 'product-button open' : 'product-button'}
        aria-label="Tarnwick menu"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <img src={mark} alt="Tarnwick" width={28} height={28} />
        <Icon name="chevronDown" size={14} className="product-chevron" />
      </button>
      <PopMenu open={open} onClose={() => setOpen(false)} trigger={button} area={area} label="Tarnwick menu" items={items} className="product-list" />
    </div>
  );
}

function UpdatePill() {
  const ready = selfUpdate().useReady();
  if (!ready) return null;
  return (
    <div className="update-pill" title={`Tarnwick ${ready} is ready`}>
      <span>Update ready</span>
      <button type="button" className="btn-orange" onClick={() => void selfUpdate().install('click')}>
        Restart
      </button>
    </div>
  );
}

export function TopBar() {
  const { tab, canBack, canForward } = useStore(
    LauncherStore,
    useShallow((s) => ({ tab: s.tab, canBack: s.history.length > 0, canForward: s.future.length > 0 })),
  );
  const L = () => LauncherStore.getState();
  return (
    <header className="topbar" {...drag}>
      <ProductMenu />
      <div className="history-buttons">
        <button type="button" aria-label="Back" title="Back" disabled={!canBack} onClick={() => L().back()}>
          <Icon name="arrowLeft" size={18} />
        </button>
        <button type="button" aria-label="Forward" title="Forward" disabled={!canForward} onClick={() => L().forward()}>
          <Icon name="arrowRight" size={18} />
        </button>
      </div>
      <nav className="tabs" aria-label="Pages">
        <button type="button" className={tab === 'home' ? 'tab on' : 'tab'} aria-current={tab === 'home' ? 'page' : undefined} onClick={() => L().navigate('home')}>
          HOME
        </button>
        <button type="button" className={tab === 'games' ? 'tab on' : 'tab'} aria-current={tab === 'games' ? 'page' : undefined} onClick={() => L().navigate('games')}>
          GAMES
        </button>
      </nav>
      <div className="topbar-spacer" {...drag} />
      <UpdatePill />
      <DownloadManager />
      <NotificationsBell />
    </header>
  );
}
