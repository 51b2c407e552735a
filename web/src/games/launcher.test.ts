import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/errors';
import { ACCOUNT, build, files, gameInfo } from '../testing/scriptedBackend';
import { gamesWorld, settle } from '../testing/gamesWorld';
import { createPrefsStore } from '../prefs/store';
import { buildFingerprint } from './rules/builds';
import { EMAIL_GATE_TEXT } from './rules/emailGate';

vi.mock('../shell/env', () => ({ inShell: true, requireShell: () => window.__TW_SHELL__! }));

const ROOT = '/home/player/Tarnwick Games';

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

/** A signed-in world whose games are Brackenmoor 2.14.0 and Cairnfall 1 1.0.4. */
async function signedIn(setup?: (w: ReturnType<typeof gamesWorld>) => void) {
  const w = gamesWorld();
  w.server.builds.set('brackenmoor', build('brackenmoor', '2.14.0'));
  w.server.builds.set('cf1', build('cf1', '1.0.4'));
  setup?.(w);
  await w.L().resume();
  await settle();
  return w;
}

function installed(w: ReturnType<typeof gamesWorld>, key: string, version: string, list = files(version)) {
  w.records.writeInstall(key, { dir: `${ROOT}/${key}`, version, build: buildFingerprint(list), channel: 'live' });
}

describe('install runner', () => {
  it('installs into the default folder, follows the progress and records the build', async () => {
    const w = await signedIn();
    expect(w.L().settings.installDir).toBe(ROOT);
    await w.L().primaryAction('brackenmoor');
    await settle();
    const job = w.host.job('game_install', 'brackenmoor');
    expect(job.args).toMatchObject({ version: '2.14.0', dir: `${ROOT}/Brackenmoor`, limitKbps: null, verifyOnly: false });
    expect(w.entry('brackenmoor')).toMatchObject({ phase: 'downloading', stage: 'verifying', installPath: `${ROOT}/Brackenmoor` });
    w.host.progress('brackenmoor', 'downloading', 150, 300, 2048);
    expect(w.entry('brackenmoor')).toMatchObject({ phase: 'downloading', stage: 'transfer', progress: 0.5, speed: 2048, totalBytes: 300 });
    job.answer();
    await settle();
    // The host's answer can overtake its last progress event: the late event changes nothing.
    w.host.progress('brackenmoor', 'downloading', 300, 300, 2048);
    expect(w.entry('brackenmoor')).toMatchObject({ phase: 'installed', version: '2.14.0', installPath: `${ROOT}/Brackenmoor`, progress: 0 });
    expect(w.records.readInstalls().brackenmoor).toEqual({
      dir: `${ROOT}/Brackenmoor`,
      version: '2.14.0',
      build: buildFingerprint(files('2.14.0')),
      channel: 'live',
    });
    expect(w.host.sent('notify')).toEqual([
      { title: 'Brackenmoor is ready', body: 'The installation finished. You can play now.', link: 'tarnwick://game/brackenmoor' },
    ]);
  });

  it('runs once per key whoever asks: a second press meets the first run, not the host refusal', async () => {
    const w = await signedIn();
    void w.L().primaryAction('brackenmoor');
    void w.L().primaryAction('brackenmoor');
    void w.games.ctx.installs.runInstall('brackenmoor', 'downloading');
    await settle();
    expect(w.host.sent('game_install')).toHaveLength(1);
    expect(w.L().playError).toEqual({});
  });

  it('with no folder known and no install root, refuses instead of joining onto the top folder', async () => {
    const w = await signedIn((w) => w.host.answers.set('default_install_root', null));
    expect(w.L().settings.installDir).toBe('');
    await w.L().primaryAction('brackenmoor');
    await settle();
    expect(w.host.sent('game_install')).toEqual([]);
    expect(w.L().playError.brackenmoor).toBe('Could not find your install folder. Choose one in Settings, Downloads.');
    expect(w.entry('brackenmoor').phase).toBe('not_installed');
  });

  it.each([
    ['answers no root', () => null],
    ['fails the call', () => Promise.reject(new Error('no home folder'))],
  ])('a stored install folder counts when the host %s', async (_what, answer) => {
    const saved = JSON.stringify({ installDir: '/data/Games' });
    const w = gamesWorld({ prefs: createPrefsStore(() => ({ getItem: () => saved, setItem: () => {} })) });
    w.server.builds.set('brackenmoor', build('brackenmoor', '2.14.0'));
    w.host.answers.set('default_install_root', answer);
    await w.L().resume();
    await settle();
    expect(w.L().settings.installDir).toBe('/data/Games');
    await w.L().primaryAction('brackenmoor');
    await settle();
    expect(w.host.job('game_install', 'brackenmoor').args).toMatchObject({ dir: '/data/Games/Brackenmoor' });
    expect(w.L().playError).toEqual({});
  });

  it('pause: the host ends the run with "paused", the key shows who paused it, resume runs again', async () => {
    const w = await signedIn();
    void w.L().primaryAction('brackenmoor');
    await settle();
    w.host.progress('brackenmoor', 'downloading', 10, 100);
    w.L().togglePause('brackenmoor');
    await settle();
    expect(w.entry('brackenmoor')).toMatchObject({ phase: 'paused', pausedBy: 'user', pausedFrom: 'downloading' });
    expect(w.deps.reportError).not.toHaveBeenCalled();
    expect(w.L().playError).toEqual({});
    w.L().togglePause('brackenmoor');
    await settle();
    expect(w.host.running('game_install', 'brackenmoor')).toHaveLength(1);
    expect(w.entry('brackenmoor').phase).toBe('downloading');
  });

  it.each([
    ['an install', null, 'The installation finished. You can play now.'],
    ['an update', '2.13.0', 'The update finished.'],
  ])('%s that ends in a hidden window, which draws no frame, makes the shortcut and toasts at once', async (_what, oldVersion, body) => {
    // A minimised window, or one closed to the tray, never runs a frame callback.
    const frame = vi.fn();
    vi.stubGlobal('requestAnimationFrame', frame);
    try {
      const w = await signedIn((w) => {
        if (oldVersion) installed(w, 'brackenmoor', oldVersion);
      });
      if (oldVersion) await w.L().primaryAction('brackenmoor');
      else w.L().startInstall('brackenmoor', { dir: `${ROOT}/Brackenmoor`, autoUpdate: true, shortcut: true });
      await settle();
      w.host.job('game_install', 'brackenmoor').answer();
      await settle();
      expect(w.entry('brackenmoor').phase).toBe('installed');
      expect(w.records.readInstalls().brackenmoor).toMatchObject({ version: '2.14.0' });
      expect(w.host.sent('create_desktop_shortcut')).toEqual(oldVersion ? [] : [{ game: 'brackenmoor' }]);
      expect(w.host.sent('notify')).toEqual([{ title: 'Brackenmoor is ready', body, link: 'tarnwick://game/brackenmoor' }]);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  it.each([
    ['answered', () => Promise.resolve(build('brackenmoor', '2.15.0')), { phase: 'downloading', version: '2.15.0', error: undefined }],
    ['failed', () => Promise.reject(new ApiError(503, 'unavailable', 'The games server is busy.')), { phase: 'not_installed', version: undefined, error: 'The games server is busy.' }],
  ])('a start whose build was asked ahead takes that lookup (%s) and asks the server no more', async (_what, ahead, outcome) => {
    const w = await signedIn();
    const lookups = () => w.server.calls.filter((c) => c.startsWith('currentBuild')).length;
    const before = lookups();
    w.L().startInstall('brackenmoor', { dir: `${ROOT}/Brackenmoor`, autoUpdate: true, shortcut: false, build: ahead() });
    await settle();
    expect(lookups()).toBe(before);
    expect(w.entry('brackenmoor').phase).toBe(outcome.phase);
    if (outcome.version) expect(w.host.job('game_install', 'brackenmoor').args).toMatchObject({ version: outcome.version });
    else expect(w.host.sent('game_install')).toEqual([]);
    expect(w.L().playError.brackenmoor).toBe(outcome.error);
  });

  it.each([
    ['a first install', null, 'not_installed', 'install'],
    ['an update', '2.13.0', 'update_available', 'update'],
  ])('a failed %s falls back and keeps the host text', async (_what, oldVersion, phase, what) => {
    const w = await signedIn((w) => {
      if (oldVersion) installed(w, 'brackenmoor', oldVersion);
    });
    await w.L().primaryAction('brackenmoor');
    await settle();
    w.host.job('game_install').fail('The Tarnwick download server is busy. Try again in a few minutes.');
    await settle();
    expect(w.entry('brackenmoor').phase).toBe(phase);
    expect(w.L().playError.brackenmoor).toBe('The Tarnwick download server is busy. Try again in a few minutes.');
    expect(w.deps.reportError).toHaveBeenCalledWith(what, 'The Tarnwick download server is busy. Try again in a few minutes.', 'brackenmoor');
  });

  it('Install while a game runs with pauseOnLaunch waits, without the host, until the game ends', async () => {
    const w = await signedIn((w) => installed(w, 'cf1', '1.0.4'));
    void w.L().primaryAction('cf1');
    await settle();
    w.host.job('game_launch').answer([]);
    await settle();
    expect(w.entry('cf1').phase).toBe('playing');
    w.L().startInstall('brackenmoor', { dir: `${ROOT}/Brackenmoor`, autoUpdate: true, shortcut: false });
    await settle();
    expect(w.entry('brackenmoor')).toMatchObject({ phase: 'paused', pausedBy: 'game', pausedFrom: 'downloading' });
    expect(w.host.sent('game_install')).toEqual([]);
    w.host.fire('game-exited', { game: 'cf1', code: 0 });
    await settle();
    expect(w.host.running('game_install', 'brackenmoor')).toHaveLength(1);
  });

  it('an uninstall of a paused download discards it and, never registered, does not uninstall', async () => {
    const w = await signedIn();
    void w.L().primaryAction('brackenmoor');
    await settle();
    w.L().pauseDownload('brackenmoor', 'user');
    await settle();
    const done = w.L().uninstall('brackenmoor');
    await settle();
    w.host.job('game_discard_install').answer();
    await done;
    expect(w.host.sent('game_uninstall')).toEqual([]);
    expect(w.entry('brackenmoor')).toMatchObject({ phase: 'not_installed', installPath: undefined });
  });

  it('while unverified a run is refused with the gate text; a refused verify runs once the e-mail is confirmed', async () => {
    const w = await signedIn((w) => {
      installed(w, 'cf1', '1.0.4');
      w.server.me = { ...(w.server.me as object), emailVerified: false } as never;
    });
    w.games.ctx.installs.patch('brackenmoor', { phase: 'not_installed' });
    void w.games.ctx.installs.runInstall('brackenmoor', 'downloading');
    w.L().repair('cf1');
    void w.games.ctx.installs.runInstall('cf1', 'verifying');
    await settle();
    expect(w.L().playError.brackenmoor).toBe(EMAIL_GATE_TEXT);
    expect(w.host.sent('game_install')).toEqual([]);
    w.games.launcher.setState({ me: { ...w.L().me!, emailVerified: true } });
    await settle();
    expect(w.host.running('game_install', 'cf1')).toHaveLength(1);
    expect(w.L().playError.brackenmoor).toBeUndefined();
  });
});

describe('update checks', () => {
  it('a build republished with the same files is current: the new fingerprint is saved, no update offered', async () => {
    const w = await signedIn((w) => {
      w.records.writeInstall('cf1', { dir: `${ROOT}/cf1`, version: '1.0.4', build: 'old-fingerprint', channel: 'live' });
    });
    const check = w.L().checkUpdates('cf1');
    await vi.advanceTimersByTimeAsync(900);
    await settle();
    expect(w.entry('cf1').phase).toBe('verifying');
    const verify = w.host.job('game_install', 'cf1');
    expect(verify.args).toMatchObject({ verifyOnly: true, limitKbps: null });
    verify.answer(0);
    await check;
    expect(w.entry('cf1').phase).toBe('installed');
    expect(w.records.readInstalls().cf1.build).toBe(buildFingerprint(files('1.0.4')));
    expect(w.L().checkStatus.cf1.status).toBe('uptodate');
  });

  it.each([['1.5'], ['12'], [null], [-1]])('a verify-only answer %j that is no byte count fails the check', async (answer) => {
    const w = await signedIn((w) => {
      w.records.writeInstall('cf1', { dir: `${ROOT}/cf1`, version: '1.0.4', build: 'old-fingerprint', channel: 'live' });
    });
    const check = w.L().checkUpdates('cf1');
    await vi.advanceTimersByTimeAsync(900);
    await settle();
    w.host.job('game_install', 'cf1').answer(answer);
    await check;
    expect(w.records.readInstalls().cf1.build).toBe('old-fingerprint');
    expect(w.L().checkStatus.cf1.status).toBe('error');
    expect(w.entry('cf1').phase).toBe('installed');
  });

  it('a check racing Play never puts the key back to installed, nor runs its verify', async () => {
    const w = await signedIn((w) => {
      w.records.writeInstall('cf1', { dir: `${ROOT}/cf1`, version: '1.0.4', build: 'old-fingerprint', channel: 'live' });
    });
    const check = w.L().checkUpdates('cf1');
    void w.L().primaryAction('cf1');
    await settle();
    w.host.job('game_launch').answer([]);
    await vi.advanceTimersByTimeAsync(900);
    await check;
    expect(w.entry('cf1').phase).toBe('playing');
    expect(w.host.sent('game_install')).toEqual([]);
  });

  it('a stale verify-only answer does not overwrite the run that took the key', async () => {
    const w = await signedIn((w) => {
      w.records.writeInstall('cf1', { dir: `${ROOT}/cf1`, version: '1.0.4', build: 'old-fingerprint', channel: 'live' });
    });
    const check = w.L().checkUpdates('cf1');
    await vi.advanceTimersByTimeAsync(900);
    await settle();
    // An uninstall takes the key while the host verifies.
    const uninstall = w.L().uninstall('cf1');
    await settle();
    w.host.job('game_discard_install').answer();
    await settle();
    w.host.job('game_uninstall').answer();
    await uninstall;
    w.host.job('game_install', 'cf1').answer(0);
    await check;
    expect(w.entry('cf1').phase).toBe('not_installed');
    expect(w.records.readInstalls().cf1).toBeUndefined();
  });

  it('a new version counts what changed against the installed build and offers the update with its size', async () => {
    const w = await signedIn((w) => {
      installed(w, 'cf1', '1.0.3', files('1.0.3'));
      const next = [files('1.0.3')[0], { path: 'f1.pak', size: 200, sha256: 'new' }];
      w.server.builds.set('cf1', build('cf1', '1.0.4', next));
      w.server.manifests.set('cf1@1.0.3', build('cf1', '1.0.3', files('1.0.3')));
    });
    expect(w.entry('cf1').phase).toBe('update_available');
    const check = w.L().checkUpdates('cf1');
    await vi.advanceTimersByTimeAsync(900);
    await check;
    expect(w.entry('cf1')).toMatchObject({ phase: 'update_available', updateBytes: 200 });
    expect(w.host.sent('game_quick_check').pop()).toEqual({ game: 'cf1', files: [{ path: 'f0.pak', size: 100 }] });
    expect(w.L().checkStatus.cf1.status).toBe('update');
  });
});

describe('sessions', () => {
  it('a sign-out and sign-in during a download keeps the run, and the finished run knows its folder', async () => {
    const w = await signedIn();
    void w.L().primaryAction('brackenmoor');
    await settle();
    w.L().signOut();
    await w.L().resume();
    await settle();
    expect(w.entry('brackenmoor').phase).toBe('downloading');
    w.host.job('game_install').answer();
    await settle();
    expect(w.entry('brackenmoor')).toMatchObject({ phase: 'installed', installPath: `${ROOT}/Brackenmoor` });
    void w.L().primaryAction('brackenmoor');
    await settle();
    expect(w.host.running('game_launch', 'brackenmoor')).toHaveLength(1);
  });

  it('answers asked in an earlier signed-in period change nothing in the next player\'s', async () => {
    const w = await signedIn((w) => installed(w, 'cf1', '1.0.4'));
    const held: Array<() => void> = [];
    const later = <T,>(value: T) => () => new Promise<T>((ok) => held.push(() => ok(value)));
    w.server.me = later({ ...ACCOUNT, playerTag: 'Wren#2741', emailVerified: false });
    w.server.ticketAnswer = later({ ticket: 'T'.repeat(22), expiresIn: 120 });
    w.server.versionLines.set('cf1', [{ id: 'beta', name: 'Beta', allowed: true } as never]);
    const server = w.deps.api;
    let holdVersions = true;
    w.deps.api = () => {
      const b = server();
      const versions: typeof b.versions = async (game) => {
        const answer = await b.versions(game);
        if (holdVersions) await new Promise<void>((ok) => held.push(ok));
        return answer;
      };
      return { ...b, versions };
    };
    void w.L().refreshMe();
    void w.L().primaryAction('cf1');
    void w.L().loadVersions('cf1');
    await settle();
    w.L().signOut();
    const other = { ...ACCOUNT, userId: 'u-2', playerTag: 'Rook#1234' };
    w.server.me = other;
    w.server.ticketAnswer = { ticket: 'U'.repeat(22), expiresIn: 120 };
    w.server.versionLines.set('cf1', []);
    holdVersions = false;
    await w.L().resume();
    await settle();
    for (const answer of held) answer();
    await settle();
    expect(w.L().me).toEqual(other);
    expect(w.host.sent('game_launch')).toEqual([]);
    expect(w.entry('cf1').phase).toBe('installed');
    expect(w.L().versions.cf1).toEqual([]);
  });

  it('game ids from the server are ordinary keys, also "constructor" and "__proto__"', async () => {
    const w = await signedIn((w) => {
      w.server.gameList = [gameInfo('constructor', '1'), gameInfo('__proto__', '1')];
      w.server.builds.set('constructor', build('constructor', '1'));
      installed(w, '__proto__', '1', files('1'));
    });
    expect(Object.keys(w.L().install)).toEqual(['constructor', '__proto__']);
    expect(w.entry('__proto__')).toMatchObject({ phase: 'installed', version: '1' });
    await w.L().primaryAction('constructor');
    await settle();
    w.host.job('game_install', 'constructor').answer();
    await settle();
    expect(w.entry('constructor').phase).toBe('installed');
    expect(Object.getPrototypeOf(w.L().install)).toBe(Object.prototype);
  });

  it('a failed account or games read signs the page out with its text', async () => {
    const w = gamesWorld();
    w.server.gameList = new ApiError(500, 'http_500', 'Request failed (500).');
    await w.L().resume();
    expect(w.L()).toMatchObject({ auth: 'signedOut', loginError: 'Request failed (500).' });
  });

  it('an account read answering 401 signs out; a network failure does not', async () => {
    const w = await signedIn();
    w.server.me = new ApiError(0, 'network', 'Could not reach Tarnwick. Check your internet connection.');
    await w.L().refreshMe();
    expect(w.L().auth).toBe('signedIn');
    w.server.me = new ApiError(401, 'http_401', 'Request failed (401).');
    await w.L().refreshMe();
    expect(w.L().auth).toBe('signedOut');
    expect(w.deps.auth.signOut).toHaveBeenCalledTimes(1);
  });

  it('favourites: all accessible games without a stored list; a lost game drops out', async () => {
    let w = await signedIn();
    expect(w.L().favorites).toEqual(['brackenmoor', 'cf1']);
    localStorage.setItem('tw-favorites', JSON.stringify(['cf1', 'gone']));
    w = await signedIn();
    expect(w.L().favorites).toEqual(['cf1']);
  });

  it('navigation: no entry for the current place; back then navigate clears forward', async () => {
    const w = await signedIn();
    w.L().navigate('game');
    expect(w.L().history).toEqual([]);
    w.L().navigate('home');
    w.L().navigate('games');
    w.L().back();
    expect(w.L()).toMatchObject({ tab: 'home', future: [{ tab: 'games', gameId: 'brackenmoor' }] });
    w.L().navigate('game', 'cf1');
    expect(w.L().future).toEqual([]);
  });
});

describe('launch', () => {
  it.each([
    ['a start that fails', 'fail'],
    ['a game that exits at once', 'exit'],
  ])('a pause the launch asked for is undone after %s, though the host confirms it only later', async (_what, end) => {
    const w = await signedIn((w) => installed(w, 'cf1', '1.0.4'));
    void w.L().primaryAction('brackenmoor');
    await settle();
    const download = w.host.job('game_install', 'brackenmoor');
    // The host takes the pause now and ends the run with "paused" when it gets round to it.
    w.host.shell.commands.game_pause = () => null;
    if (end === 'fail') w.server.ticketAnswer = new ApiError(503, 'http_503', 'Request failed (503).');
    void w.L().primaryAction('cf1');
    await settle();
    expect(w.host.sent('game_pause')).toEqual([{ game: 'brackenmoor' }]);
    if (end === 'exit') {
      w.host.fire('game-exited', { game: 'cf1', code: 0 });
      w.host.job('game_launch').answer([]);
      await settle();
    }
    expect(w.entry('cf1').phase).toBe('installed');
    download.fail('paused');
    await settle();
    expect(w.host.running('game_install', 'brackenmoor')).toHaveLength(1);
    expect(w.entry('brackenmoor')).toMatchObject({ phase: 'downloading', pausedBy: undefined });
  });

  it('an exit that arrives before game_launch answers ends the launch in installed with its message', async () => {
    const w = await signedIn((w) => installed(w, 'cf1', '1.0.4'));
    void w.L().primaryAction('cf1');
    await settle();
    const launch = w.host.job('game_launch');
    expect(launch.args).toMatchObject({ game: 'cf1', ticket: 'T'.repeat(22), channel: 'live', gameVersion: '1.0.4', extraArgs: null });
    w.host.fire('game-exited', { game: 'cf1', code: 4 });
    launch.answer([]);
    await settle();
    expect(w.entry('cf1').phase).toBe('installed');
    expect(w.L().playError.cf1).toBe('Some game files are missing. Use Scan and Repair.');
  });

  it('Cairnfall 1 exiting with code 2 relaunches once; a second code 2 shows its text', async () => {
    const w = await signedIn((w) => installed(w, 'cf1', '1.0.4'));
    void w.L().primaryAction('cf1');
    await settle();
    w.host.job('game_launch').answer([]);
    await settle();
    w.host.fire('game-exited', { game: 'cf1', code: 2 });
    await settle();
    expect(w.host.sent('game_launch')).toHaveLength(2);
    w.host.job('game_launch').answer([]);
    await settle();
    w.host.fire('game-exited', { game: 'cf1', code: 2 });
    await settle();
    expect(w.host.sent('game_launch')).toHaveLength(2);
    expect(w.L().playError.cf1).toBe('The server did not accept the launch pass. Press Play again.');
  });

  it('a launch that closed Lanternhall while focused shows the notice for 8 s and no toast', async () => {
    const w = await signedIn((w) => installed(w, 'cf1', '1.0.4'));
    void w.L().primaryAction('cf1');
    await settle();
    w.host.job('game_launch').answer(['Lanternhall']);
    await settle();
    expect(w.L().notice.cf1).toBe('Closed Lanternhall before starting Cairnfall 1.');
    await vi.advanceTimersByTimeAsync(8000);
    expect(w.L().notice.cf1).toBeUndefined();
    expect(w.host.sent('notify')).toEqual([]);
  });

  it('a refused launch goes back to installed, is reported and shown', async () => {
    const w = await signedIn((w) => installed(w, 'cf1', '1.0.4'));
    void w.L().primaryAction('cf1');
    await settle();
    w.host.job('game_launch').fail('This game is already running.');
    await settle();
    expect(w.entry('cf1').phase).toBe('installed');
    expect(w.L().playError.cf1).toBe('This game is already running.');
    expect(w.deps.reportError).toHaveBeenCalledWith('play', 'This game is already running.', 'cf1');
  });
});
