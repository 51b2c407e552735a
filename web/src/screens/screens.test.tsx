// The main window's screens over the page's own stores, with the host's folder answers scripted.
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import type { BuildManifest, GameInfo } from '../api/records';
import { api, chooseBackend } from '../api/shared';
import { LauncherStore } from '../games';
import { NO_FOLDER_TEXT } from '../games/launcher/installSide';
import type { InstallState } from '../games/types';
import { prefsStore } from '../prefs/store';
import { DialogHost, DialogStore } from '../ui';
import { GameActionArea } from './action/GameActionArea';
import { FeedbackDialog } from './dialogs/FeedbackDialog';
import { GameBackdrop } from './game/GameBackdrop';
import { folders, setFolderAccess, type FolderAccess, type FolderCheck } from './dialogs/folderAccess';
import { PREVIEW_OTHER_ROOT, PREVIEW_ROOT } from '../games/preview/previewStates';
import { FOLDER_REFUSED, InstallDialog } from './dialogs/InstallDialog';
import { RelocateDialog } from './dialogs/RelocateDialog';
import { registerScreenDialogs } from './dialogs/registerDialogs';
import { UninstallDialog } from './dialogs/UninstallDialog';
import { UpdatesDialog } from './dialogs/UpdatesDialog';
import { DownloadManager } from './downloads/DownloadManager';
import { setSelfUpdateAccess, type SelfUpdateAccess } from './selfUpdateLink';
import { FavoritesBar } from './top/FavoritesBar';
import { TopBar } from './top/TopBar';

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
const ME = { userId: 'u', playerTag: 'Wren#2741', displayName: 'Wren', email: 'w***@x', emailVerified: true, verifyDeleteAt: null, avatarUrl: null };

const st = (patch: Partial<InstallState> = {}): InstallState => ({ phase: 'installed', progress: 0, speed: 0, totalBytes: 1e9, installPath: '/home/p/Tarnwick Games/Brackenmoor', version: '2.14.0', ...patch });

const initial = LauncherStore.getState();

function signedIn(patch: Partial<ReturnType<typeof LauncherStore.getState>> = {}) {
  act(() =>
    LauncherStore.setState({
      auth: 'signedIn',
      me: ME,
      games: [GAME, { ...GAME, id: 'cf1', name: 'Cairnfall 1', version: '1.0.4' }],
      favorites: ['brackenmoor', 'cf1'],
      install: { brackenmoor: st(), cf1: st({ version: '1.0.4', installPath: undefined, phase: 'not_installed' }) },
      settings: { installDir: '/home/p/Tarnwick Games' },
      gameId: 'brackenmoor',
      tab: 'game',
      ...patch,
    }),
  );
}

function scriptedFolders(over: Partial<FolderAccess> = {}): FolderAccess & { calls: string[] } {
  const calls: string[] = [];
  const access: FolderAccess = {
    check: async (dir) => {
      calls.push(`check ${dir}`);
      return { dir, error: null, freeBytes: 500e9, sameDrive: null };
    },
    pick: async (title) => {
      calls.push(`pick ${title}`);
      return '/mnt/big/Games';
    },
    prepare: async (_game, dir) => {
      calls.push(`prepare ${dir}`);
    },
    ...over,
  };
  return Object.assign(access, { calls });
}

beforeAll(async () => {
  await chooseBackend();
  registerScreenDialogs();
});
beforeEach(() => {
  prefsStore.getState().reloadPrefs();
});
afterEach(() => {
  cleanup();
  setFolderAccess(null);
  act(() => {
    LauncherStore.setState(initial, true);
    DialogStore.getState().close();
    prefsStore.getState().set({ installDir: '', dismissed: [], desktopIcon: true, games: {} });
  });
  localStorage.clear();
});

describe('install dialog', () => {
  it('keeps the folder the user picked when the install root arrives later', async () => {
    setFolderAccess(scriptedFolders());
    signedIn({ settings: { installDir: '' } });
    render(<InstallDialog installKey="brackenmoor" close={() => {}} />);
    // No root yet: no path, no start, and the text of a root that cannot be used.
    expect(screen.getByRole('alert').textContent).toBe(NO_FOLDER_TEXT);
    expect(screen.getByRole('button', { name: 'Start Install' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: 'Change Folder' }));
    await screen.findByTitle('/mnt/big/Games/Brackenmoor');
    act(() => LauncherStore.getState().setSettings({ installDir: '/home/p/Tarnwick Games' }));
    expect(screen.getByTitle('/mnt/big/Games/Brackenmoor')).toBeTruthy();
    await waitFor(() => expect(screen.getByRole('button', { name: 'Start Install' })).toHaveProperty('disabled', false));
  });

  it('follows the install root until the user picks, and never repeats the folder name', async () => {
    setFolderAccess(scriptedFolders({ pick: async () => '/mnt/big/Brackenmoor/' }));
    signedIn({ settings: { installDir: '/home/p/Tarnwick Games/' } });
    render(<InstallDialog installKey="brackenmoor" close={() => {}} />);
    expect(screen.getByTitle('/home/p/Tarnwick Games/Brackenmoor')).toBeTruthy();
    act(() => LauncherStore.getState().setSettings({ installDir: '/srv/games' }));
    expect(screen.getByTitle('/srv/games/Brackenmoor')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Change Folder' }));
    expect(await screen.findByTitle('/mnt/big/Brackenmoor')).toBeTruthy();
  });

  it('a refused folder opens the picker again and starts nothing; an accepted one stores the root and the languages', async () => {
    const folders = scriptedFolders({
      prepare: vi
        .fn()
        .mockRejectedValueOnce('Games cannot be installed in a system folder. Choose another folder.')
        .mockRejectedValueOnce(null)
        .mockResolvedValue(undefined),
    });
    setFolderAccess(folders);
    signedIn();
    const startInstall = vi.fn();
    act(() => LauncherStore.setState({ startInstall }));
    const close = vi.fn();
    render(<InstallDialog installKey="brackenmoor" close={close} />);
    const start = () => fireEvent.click(screen.getByRole('button', { name: 'Start Install' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Start Install' })).toHaveProperty('disabled', false));
    start();
    expect((await screen.findByRole('alert')).textContent).toBe('Games cannot be installed in a system folder. Choose another folder.');
    expect(folders.calls.filter((c) => c.startsWith('pick'))).toEqual(['pick Choose where to install Brackenmoor']);
    start();
    await waitFor(() => expect(screen.getByRole('alert').textContent).toBe(FOLDER_REFUSED));
    expect(startInstall).not.toHaveBeenCalled();
    start();
    await waitFor(() => expect(close).toHaveBeenCalled());
    expect(startInstall).toHaveBeenCalledWith('brackenmoor', { dir: '/mnt/big/Games/Brackenmoor', autoUpdate: true, shortcut: true, build: expect.any(Promise) });
    expect(prefsStore.getState().p.installDir).toBe('/mnt/big/Games');
    expect(prefsStore.getState().p.games.brackenmoor).toMatchObject({ textLang: 'en', spokenLang: 'en' });
  });

  it('asks the build when Start is pressed, while the folder is prepared, and hands that lookup to the run', async () => {
    const order: string[] = [];
    let prepared!: () => void;
    setFolderAccess(
      scriptedFolders({
        prepare: () => {
          order.push('prepare');
          return new Promise<void>((done) => (prepared = done));
        },
      }),
    );
    signedIn();
    const startInstall = vi.fn();
    act(() => LauncherStore.setState({ startInstall }));
    const manifest: BuildManifest = { game: 'brackenmoor', version: '2.14.0', totalBytes: 84_000_000, publishedAt: '', files: [], channel: 'live' };
    const asked = vi.spyOn(api(), 'currentBuild').mockImplementation(async () => {
      order.push('build');
      return manifest;
    });
    try {
      render(<InstallDialog installKey="brackenmoor" close={() => {}} />);
      await waitFor(() => expect(screen.getByRole('button', { name: 'Start Install' })).toHaveProperty('disabled', false));
      order.length = 0;
      fireEvent.click(screen.getByRole('button', { name: 'Start Install' }));
      await waitFor(() => expect(order).toEqual(['build', 'prepare']));
      expect(startInstall).not.toHaveBeenCalled();
      await act(async () => prepared());
      await waitFor(() => expect(startInstall).toHaveBeenCalled());
      await expect(startInstall.mock.calls[0][1].build).resolves.toBe(manifest);
    } finally {
      asked.mockRestore();
    }
  });

  it('blocks a start without room and says how much more is needed', async () => {
    setFolderAccess(scriptedFolders({ check: async (dir) => ({ dir, error: null, freeBytes: 20e9, sameDrive: null }) }));
    signedIn();
    render(<InstallDialog installKey="brackenmoor" close={() => {}} />);
    expect((await screen.findByRole('alert')).textContent).toBe('Not enough free space: 4.60 GB more is needed. Free some space or change the folder.');
    expect(screen.getByText('20.00 GB free').className).toContain('bad');
    expect(screen.getByRole('button', { name: 'Start Install' })).toHaveProperty('disabled', true);
  });

  it.each([
    ['answered', (build: { resolve: (m: BuildManifest) => void }) => build.resolve({ game: 'brackenmoor', version: '2.14.0', totalBytes: 84_000_000, publishedAt: '', files: [], channel: 'live' }), '84 MB required'],
    ['failed', (build: { reject: (e: unknown) => void }) => build.reject(new Error('offline')), '24.60 GB required'],
  ] as const)("names no size while the build is asked, then the build's own (lookup %s)", async (_state, settle, named) => {
    setFolderAccess(scriptedFolders());
    signedIn();
    let resolve!: (m: BuildManifest) => void;
    let reject!: (e: unknown) => void;
    const asked = vi.spyOn(api(), 'currentBuild').mockReturnValue(new Promise((y, n) => ((resolve = y), (reject = n))));
    try {
      render(<InstallDialog installKey="brackenmoor" close={() => {}} />);
      await screen.findByText('500.00 GB free');
      expect(screen.getByText('... required')).toBeTruthy();
      expect(screen.getByRole('button', { name: 'Start Install' })).toHaveProperty('disabled', true);
      await act(async () => settle({ resolve, reject }));
      expect(await screen.findByText(named)).toBeTruthy();
      expect(screen.getByRole('button', { name: 'Start Install' })).toHaveProperty('disabled', false);
    } finally {
      asked.mockRestore();
    }
  });

  it('changes languages in a view of their own and keeps them on Back', async () => {
    setFolderAccess(scriptedFolders());
    signedIn({ games: [{ ...GAME, id: 'cf1', name: 'Cairnfall 1' }], install: { cf1: st({ phase: 'not_installed' }) } });
    render(<InstallDialog installKey="cf1" close={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Change Languages' }));
    expect(screen.getByRole('heading').textContent).toBe('Cairnfall 1 Languages');
    expect(screen.getByText(/Cairnfall 1 is available in 13 languages for text and voice, all in the game files\. You can change them later in Settings, Game Settings\./)).toBeTruthy();
    const text = screen.getByRole('button', { name: 'Text language' });
    fireEvent.keyDown(text, { key: 'ArrowDown' });
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByText('Text: Deutsch')).toBeTruthy();
  });
});

describe('move dialog', () => {
  const COPIED = '24.60 GB will be copied';
  const SAME = 'Same drive: the move is quick and needs no extra space.';
  // The host tells whether the target shares the current folder's file system; only a copy needs
  // room, and a copy that does not fit is held back as the host would refuse it.
  it.each([
    ['the same drive, whatever the free space', { error: null, freeBytes: 6e9, sameDrive: true }, SAME, null, false],
    ['another drive with room for the copy', { error: null, freeBytes: 500e9, sameDrive: false }, COPIED, null, false],
    ['another drive without room', { error: null, freeBytes: 6e9, sameDrive: false }, COPIED, 'Not enough free space on that drive: 18.60 GB more is needed.', true],
    ['a drive the host could not tell, without room', { error: null, freeBytes: 6e9, sameDrive: null }, COPIED, 'Not enough free space on that drive: 18.60 GB more is needed.', true],
    ['free space not known', { error: null, freeBytes: null, sameDrive: false }, COPIED, null, false],
    ['a folder the host refuses', { error: 'This folder is not writable.', freeBytes: null, sameDrive: null }, COPIED, null, true],
  ] as const)('with %s', async (_case, answer, drive, short, disabled) => {
    setFolderAccess(scriptedFolders({ check: async (dir) => ({ dir, ...answer }) }));
    signedIn();
    const moveGame = vi.fn();
    act(() => LauncherStore.setState({ moveGame }));
    const close = vi.fn();
    render(<RelocateDialog installKey="brackenmoor" close={close} />);
    fireEvent.click(screen.getByRole('button', { name: 'Choose folder' }));
    await screen.findByTitle('/mnt/big/Games/Brackenmoor');
    const move = screen.getByRole('button', { name: 'Move the game' });
    const line = await screen.findByText(drive);
    await waitFor(() => expect(move).toHaveProperty('disabled', disabled));
    expect(line.className).toBe('relocate-space');
    expect(line.textContent).toBe(drive + (answer.freeBytes === null ? '' : ` ${answer.freeBytes / 1e9}.00 GB free`));
    if (answer.freeBytes !== null) expect(line.querySelector('.install-free')!.className).toBe(short ? 'install-free bad' : 'install-free');
    if (answer.error) expect(screen.getByRole('alert').textContent).toBe(answer.error);
    if (short) expect(screen.getByText(short).className).toBe('warn-line');
    else expect(screen.queryByText(/Not enough free space/)).toBeNull();
    if (!disabled) {
      fireEvent.click(move);
      expect(moveGame).toHaveBeenCalledWith('brackenmoor', '/mnt/big/Games/Brackenmoor');
      expect(close).toHaveBeenCalled();
    }
  });

  it("in the preview, its installs' root and its picker's folder stand for two drives", async () => {
    setFolderAccess(null);
    signedIn({ install: { brackenmoor: st({ installPath: `${PREVIEW_ROOT}/Brackenmoor` }), cf1: st({ phase: 'not_installed', installPath: undefined }) } });
    const drive = async (dir: string, game: string) => (await folders().check(dir, game)).sameDrive;
    expect(await drive(`${PREVIEW_OTHER_ROOT}/Brackenmoor`, 'brackenmoor')).toBe(false);
    expect(await drive(`${PREVIEW_ROOT}/Elsewhere/Brackenmoor`, 'brackenmoor')).toBe(true);
    expect(await drive(`${PREVIEW_ROOT}/Cairnfall 1`, 'cf1')).toBeNull();
    render(<RelocateDialog installKey="brackenmoor" close={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Choose folder' }));
    expect((await screen.findByText(COPIED)).textContent).toBe(`${COPIED} 412.00 GB free`);
  });

  it('says nothing of the drive until the folder check answers', async () => {
    let answer!: (check: FolderCheck) => void;
    setFolderAccess(scriptedFolders({ check: (dir) => (dir.startsWith('/mnt/') ? new Promise((y) => (answer = y)) : Promise.resolve({ dir, error: null, freeBytes: 1e9, sameDrive: true })) }));
    signedIn();
    render(<RelocateDialog installKey="brackenmoor" close={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: 'Choose folder' }));
    await screen.findByTitle('/mnt/big/Games/Brackenmoor');
    expect(document.querySelector('.relocate-space')!.textContent).toBe('...');
    await act(async () => answer({ dir: '/mnt/big/Games/Brackenmoor', error: null, freeBytes: 1e9, sameDrive: true }));
    expect(document.querySelector('.relocate-space')!.textContent).toBe(`${SAME} 1.00 GB free`);
  });

  it('Locate closes and points the launcher at the copy', () => {
    setFolderAccess(scriptedFolders());
    signedIn();
    const locate = vi.fn();
    act(() => LauncherStore.setState({ locate }));
    const close = vi.fn();
    render(<RelocateDialog installKey="brackenmoor" close={close} />);
    expect(screen.getByText('/home/p/Tarnwick Games/Brackenmoor')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Locate' }));
    expect(close).toHaveBeenCalled();
    expect(locate).toHaveBeenCalledWith('brackenmoor');
  });
});

describe('uninstall wording', () => {
  it.each([
    [{ phase: 'downloading' }, /^This stops the installation and removes the files downloaded so far from \/home\/p\/Tarnwick Games\/Brackenmoor\. You can install/],
    [{ phase: 'paused', pausedFrom: 'downloading' }, /^This stops the installation/],
    [{ phase: 'paused', pausedFrom: 'updating' }, /^This stops the update, then deletes the game's folder and everything in it: \/home/],
    [{ phase: 'verifying' }, /^This stops the update, then deletes/],
    [{ phase: 'installed', installPath: undefined }, /^This deletes the game's folder and everything in it\. Your account and friends are not affected\./],
  ] as Array<[Partial<InstallState>, RegExp]>)('%j', (patch, text) => {
    signedIn({ install: { brackenmoor: st(patch) } });
    render(<UninstallDialog installKey="brackenmoor" close={() => {}} />);
    expect(screen.getByRole('heading').textContent).toBe('Uninstall Brackenmoor?');
    expect(screen.getByText((_c, el) => el?.tagName === 'P' && text.test(el.textContent ?? ''))).toBeTruthy();
  });
});

describe('feedback', () => {
  it('sends nothing blank, stops at 5000 characters, and reads the bug hint for this system', async () => {
    signedIn();
    render(<FeedbackDialog kind="bug" close={() => {}} />);
    const box = screen.getByRole('textbox');
    fireEvent.change(box, { target: { value: '     ' } });
    expect(screen.getByRole('button', { name: 'Send' })).toHaveProperty('disabled', true);
    expect(box.getAttribute('maxLength')).toBe('5000');
    fireEvent.change(box, { target: { value: 'x'.repeat(5000) } });
    expect(screen.getByText('5000 / 5000')).toBeTruthy();
    expect(screen.getByText('The app version and your system version are added automatically.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Send' }));
    expect(screen.getByRole('button', { name: 'Sending...' })).toHaveProperty('disabled', true);
    expect(await screen.findByText(/Thanks, we got it\./)).toBeTruthy();
  });
});

describe('updates dialog', () => {
  afterEach(() => setSelfUpdateAccess(null));

  const access = (ready: string | null, check: SelfUpdateAccess['manualCheck']): SelfUpdateAccess => ({
    useReady: () => ready,
    manualCheck: check,
    install: vi.fn(async () => {}),
    version: async () => '0.3.27',
  });

  it('offers Restart at once while a version is downloaded', async () => {
    const a = access('0.3.28', async () => ({ kind: 'uptodate' }));
    setSelfUpdateAccess(a);
    render(<UpdatesDialog />);
    expect(screen.getByText('Version 0.3.28 is downloaded. Restart Tarnwick to use it.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Restart' }));
    expect(a.install).toHaveBeenCalledWith('click');
    expect(await screen.findByText('0.3.27')).toBeTruthy();
  });

  it.each([
    [{ kind: 'uptodate' as const }, 'Tarnwick is up to date.'],
    [{ kind: 'error' as const }, 'Could not reach the update server. Try again later.'],
    [{ kind: 'unavailable' as const }, 'Checking for updates works in the installed app.'],
    [{ kind: 'ready' as const, version: '0.4.0' }, 'Version 0.4.0 is downloaded. Restart Tarnwick to use it.'],
  ])('a check answering %j reads %j', async (answer, line) => {
    let finish: (v: typeof answer) => void = () => {};
    setSelfUpdateAccess(access(null, () => new Promise((ok) => (finish = ok))));
    render(<UpdatesDialog />);
    expect(screen.getByText('Updates install by themselves while Tarnwick is idle, and when it starts.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Check for Updates' }));
    expect(screen.getByText('Checking for updates...')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Check for Updates' })).toHaveProperty('disabled', true);
    await act(async () => finish(answer));
    expect(screen.getByText((_c, el) => el?.tagName === 'P' && el.textContent?.trim() === line)).toBeTruthy();
  });
});

describe('game action area', () => {
  const area = (record = GAME) => render(<GameActionArea record={record} region="Europe" picker={null} />);

  it('gates an unverified account: Play disabled with the reason, repair and checks disabled with the e-mail text', () => {
    signedIn({ me: { ...ME, emailVerified: false } });
    area();
    const play = screen.getByRole('button', { name: 'Play' });
    expect(play).toHaveProperty('disabled', true);
    expect(play.title).toBe('Confirm your email to play and download games');
    expect(screen.getByText('Confirm your email to play and download games', { selector: '.reason-line' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Options' }));
    const menu = screen.getByRole('menu', { name: 'Options' });
    for (const name of ['Scan and Repair', 'Check for Updates']) {
      const item = within(menu).getByRole('menuitem', { name });
      expect(item.getAttribute('aria-disabled')).toBe('true');
      expect(item.title).toBe('Confirm your email to play and download games');
    }
  });

  it('counts down the check throttle and enables the check when it ends', () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval', 'Date'] });
    try {
      vi.setSystemTime(1_000_000);
      signedIn({ checkStatus: { brackenmoor: { status: 'uptodate', at: 1_000_000 } } });
      area();
      fireEvent.click(screen.getByRole('button', { name: 'Options' }));
      expect(screen.getByRole('menuitem', { name: 'Check for Updates (1:00)' }).getAttribute('aria-disabled')).toBe('true');
      act(() => vi.advanceTimersByTime(1000));
      expect(screen.getByRole('menuitem', { name: 'Check for Updates (0:59)' })).toBeTruthy();
      act(() => vi.advanceTimersByTime(59_000));
      expect(screen.getByRole('menuitem', { name: 'Check for Updates' }).getAttribute('aria-disabled')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('repairs at once once the dialog was dismissed, and offers no shortcut on a version line', () => {
    signedIn({ install: { brackenmoor: st(), 'brackenmoor.beta': st() } });
    const repair = vi.fn();
    act(() => LauncherStore.setState({ repair }));
    prefsStore.getState().set({ dismissed: ['repair'] });
    area();
    fireEvent.click(screen.getByRole('button', { name: 'Options' }));
    fireEvent.click(screen.getByRole('menuitem', { name: 'Scan and Repair' }));
    expect(repair).toHaveBeenCalledWith('brackenmoor');
    expect(DialogStore.getState().open).toBeNull();
    cleanup();
    area({ ...GAME, id: 'brackenmoor.beta', name: 'Beta' });
    fireEvent.click(screen.getByRole('button', { name: 'Options' }));
    expect(screen.queryByRole('menuitem', { name: 'Create Desktop Shortcut' })).toBeNull();
    expect(screen.getByRole('menuitem', { name: 'Show in File Manager' })).toBeTruthy();
  });

  it('opens the install dialog named by its heading from Install', async () => {
    setFolderAccess(scriptedFolders());
    signedIn({ install: { brackenmoor: st({ phase: 'not_installed', installPath: undefined, version: undefined }) } });
    render(
      <>
        <GameActionArea record={GAME} region="Europe" picker={null} />
        <DialogHost />
      </>,
    );
    expect(screen.getByText('Already installed?', { exact: false })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Install' }));
    expect(screen.getByRole('dialog', { name: 'Brackenmoor Installation' })).toBeTruthy();
  });
});

describe('top bar, favourites and downloads', () => {
  it('enables Forward after going to GAMES and back', () => {
    signedIn();
    render(<TopBar />);
    expect(screen.getByRole('button', { name: 'Back' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: 'GAMES' }));
    fireEvent.click(screen.getByRole('button', { name: 'Back' }));
    expect(screen.getByRole('button', { name: 'Forward' })).toHaveProperty('disabled', false);
    expect(LauncherStore.getState().tab).toBe('game');
  });

  it("rings a favourite whose version line downloads, and names the ring's state", () => {
    signedIn({ install: { brackenmoor: st(), 'cf1.beta': st({ phase: 'downloading', stage: 'transfer', progress: 0.42 }), cf1: st({ phase: 'update_available' }) } });
    render(<FavoritesBar />);
    expect(screen.getByRole('button', { name: 'Cairnfall 1, Installing 42%' }).title).toBe('');
    expect(screen.getByRole('button', { name: 'Brackenmoor' }).title).toBe('Brackenmoor');
  });

  it('a hover card whose game stopped being busy under the pointer does not come back once the pointer left', () => {
    vi.useFakeTimers();
    try {
      const busy = { brackenmoor: st({ phase: 'downloading', stage: 'transfer', progress: 0.42 }) };
      signedIn({ install: busy });
      render(<FavoritesBar />);
      const slot = screen.getByRole('button', { name: 'Brackenmoor, Installing 42%' }).parentElement!;
      fireEvent.mouseEnter(slot);
      act(() => void vi.advanceTimersByTime(300));
      expect(screen.getByRole('tooltip')).toBeTruthy();
      act(() => LauncherStore.setState({ install: { brackenmoor: st() } }));
      fireEvent.mouseLeave(slot);
      act(() => void vi.advanceTimersByTime(300));
      act(() => LauncherStore.setState({ install: busy }));
      act(() => void vi.advanceTimersByTime(300));
      expect(screen.queryByRole('tooltip')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it('offers no queue action while every row waits for a game, and shows nothing without rows', () => {
    signedIn({ install: { brackenmoor: st({ phase: 'paused', pausedBy: 'game', progress: 0.3 }) } });
    const { unmount } = render(<DownloadManager />);
    fireEvent.click(screen.getByRole('button', { name: 'Download Manager, 1 in queue' }));
    expect(screen.getByText('IN QUEUE')).toBeTruthy();
    expect(screen.queryByRole('button', { name: /all$/ })).toBeNull();
    expect(screen.getByText('Carries on when you close the game')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Resume' })).toHaveProperty('disabled', true);
    unmount();
    signedIn({ install: { brackenmoor: st() } });
    render(<DownloadManager />);
    expect(screen.queryByRole('button', { name: /Download Manager/ })).toBeNull();
  });
});

describe('game backdrop', () => {
  it('asks for its layers’ pictures once the window has drawn a frame, and fades the shown one in then', async () => {
    signedIn();
    const { container } = render(<GameBackdrop />);
    const layers = () => [...container.querySelectorAll<HTMLElement>('.backdrop-art')];
    expect(layers().length).toBe(2);
    expect(layers().map((l) => l.style.backgroundImage)).toEqual(['', '']);
    await act(() => new Promise((done) => requestAnimationFrame(() => done(undefined))));
    expect(layers().every((l) => l.style.backgroundImage.startsWith('url('))).toBe(true);
    expect(layers().map((l) => l.classList.contains('on'))).toEqual([true, false]);
  });
});
