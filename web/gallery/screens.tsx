// The main window's states that the preview cannot reach, over fixed store states: the sign-in
// card waiting and failed, the updating splash, the launcher update's lines and pill, the move
// dialog with a target on another drive and on the same one, a refused install folder, and the
// game page under a refused move. One state per address ("&state=").
import { useEffect, useState } from 'react';
import { Splash } from '../src/screens/shell/Splash';
import type { GameInfo } from '../src/api/records';
import { chooseBackend } from '../src/api/shared';
import { LauncherStore } from '../src/games';
import { registerScreenDialogs } from '../src/screens/dialogs/registerDialogs';
import { setFolderAccess } from '../src/screens/dialogs/folderAccess';
import { setSelfUpdateAccess, type ManualCheck } from '../src/screens/selfUpdateLink';
import { LoginScreen } from '../src/screens/shell/LoginScreen';
import { SignedInShell } from '../src/screens/shell/SignedInShell';
import { WindowControls } from '../src/screens/shell/WindowControls';
import { TopBar } from '../src/screens/top/TopBar';
import '../src/screens/screens.css';
import '../src/screens/signedIn.css';
import { DialogHost, DialogStore } from '../src/ui';

export const SCREEN_STATES = [
  'login-waiting',
  'login-error',
  'splash',
  'updates-checking',
  'updates-uptodate',
  'updates-error',
  'updates-unavailable',
  'updates-ready',
  'update-pill',
  'relocate',
  'relocate-same-drive',
  'install-refused',
  'move-refused',
] as const;
type ScreenState = (typeof SCREEN_STATES)[number];

const GAME: GameInfo = {
  id: 'brackenmoor',
  name: 'Brackenmoor',
  access: true,
  status: 'live',
  version: '2.14.0',
  installSizeBytes: 24_600_000_000,
  art: {},
  news: [],
};
const ME = { userId: 'u', playerTag: 'Wren#2741', displayName: 'Wren', email: 'w***@example.invalid', emailVerified: true, verifyDeleteAt: null, avatarUrl: null };

/** The longest of the host's move refusals, as the page shows it under the game's button. */
const MOVE_REFUSED = 'The new folder is not empty. Choose an empty folder, or use Locate for a folder that already holds the game. The old folder was kept.';

const never = new Promise<never>(() => {});

function checkAnswer(state: ScreenState): Promise<ManualCheck> {
  if (state === 'updates-checking') return never;
  if (state === 'updates-uptodate') return Promise.resolve({ kind: 'uptodate' });
  if (state === 'updates-error') return Promise.resolve({ kind: 'error' });
  return Promise.resolve({ kind: 'unavailable' });
}

function arrange(state: ScreenState) {
  const ready = state === 'updates-ready' || state === 'update-pill' ? '3.2.0' : null;
  setSelfUpdateAccess({
    useReady: () => ready,
    manualCheck: () => checkAnswer(state),
    install: async () => {},
    version: async () => '3.1.4',
  });
  const moving = state === 'relocate' || state === 'relocate-same-drive';
  setFolderAccess({
    // Room for the install; too little for a copy of the move, which a move on the same drive
    // does not need.
    check: async (dir) => ({ dir, error: null, freeBytes: moving ? 6e9 : 60e9, sameDrive: moving ? state === 'relocate-same-drive' : null }),
    pick: async () => (state === 'relocate-same-drive' ? '/home/player/Games' : '/mnt/usb/Games'),
    prepare: async () => {
      throw 'Games cannot be installed in a system folder. Choose another folder.';
    },
  });
  LauncherStore.setState({
    auth: state === 'login-waiting' ? 'signingIn' : state.startsWith('login') ? 'signedOut' : 'signedIn',
    loginError: state === 'login-error' ? 'Sign-in was cancelled.' : '',
    me: ME,
    games: [GAME],
    favorites: ['brackenmoor'],
    install: {
      brackenmoor: {
        phase: state === 'install-refused' ? 'not_installed' : 'installed',
        progress: 0,
        speed: 0,
        totalBytes: 24_600_000_000,
        installPath: state === 'install-refused' ? undefined : '/home/player/Tarnwick Games/Brackenmoor',
        version: '2.14.0',
      },
    },
    settings: { installDir: '/home/player/Tarnwick Games' },
    gameId: 'brackenmoor',
    tab: 'game',
    // A shortcut made just before stands under the refusal: the notes take three lines and more.
    playError: state === 'move-refused' ? { brackenmoor: MOVE_REFUSED } : {},
    notice: state === 'move-refused' ? { brackenmoor: 'Brackenmoor shortcut added to your desktop.' } : {},
  });
}

export function ScreensScene({ state }: { state: string }) {
  const shown = (SCREEN_STATES as readonly string[]).includes(state) ? (state as ScreenState) : 'login-waiting';
  const [ready, setReady] = useState(false);
  useEffect(() => {
    registerScreenDialogs();
    arrange(shown);
    void chooseBackend().then(() => {
      setReady(true);
      if (shown.startsWith('updates')) DialogStore.getState().show('updates');
      if (shown === 'relocate' || shown === 'relocate-same-drive') DialogStore.getState().show('relocate', 'brackenmoor');
      if (shown === 'install-refused') DialogStore.getState().show('install', 'brackenmoor');
    });
  }, [shown]);
  if (!ready) return null;
  if (shown === 'splash') return <Splash version="3.2.0" />;
  if (shown.startsWith('login')) {
    return (
      <div className="app login-app" data-state={shown}>
        <WindowControls />
        <LoginScreen />
      </div>
    );
  }
  if (shown === 'move-refused') return <SignedInShell />;
  return (
    <div className="app" data-state={shown}>
      <WindowControls />
      <div className="main-col">
        <TopBar />
      </div>
      <DialogHost />
    </div>
  );
}
