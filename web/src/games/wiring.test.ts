import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { build, files } from '../testing/scriptedBackend';
import { gamesWorld, settle } from '../testing/gamesWorld';
import { buildFingerprint } from './rules/builds';
import { newPlayErrors, trayPlayDecision } from './wiring';

vi.mock('../shell/env', () => ({ inShell: true, requireShell: () => window.__TW_SHELL__! }));

const ROOT = '/home/player/Tarnwick Games';

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

function world(setup?: (w: ReturnType<typeof gamesWorld>) => void) {
  const w = gamesWorld();
  w.server.builds.set('brackenmoor', build('brackenmoor', '2.14.0'));
  w.server.builds.set('cf1', build('cf1', '1.0.4'));
  w.records.writeInstall('cf1', { dir: `${ROOT}/cf1`, version: '1.0.4', build: buildFingerprint(files('1.0.4')), channel: 'live' });
  setup?.(w);
  return w;
}

const checks = (w: ReturnType<typeof gamesWorld>) => w.server.calls.filter((c) => c.startsWith('currentBuild')).length;
const channelReads = (w: ReturnType<typeof gamesWorld>) => w.server.calls.filter((c) => c.startsWith('channels')).length;

describe('start sequence', () => {
  it('after a resumed sign-in: checks at 4 s, staging at 2 s, the automatic pass at 20 s and every 30 min', async () => {
    const w = world();
    await w.games.runStartSequence();
    await settle();
    await vi.advanceTimersByTimeAsync(1999);
    expect(channelReads(w)).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(channelReads(w)).toBeGreaterThan(0);
    expect(checks(w)).toBe(0);
    await vi.advanceTimersByTimeAsync(2000);
    await settle();
    expect(checks(w)).toBe(1);
    await vi.advanceTimersByTimeAsync(20_000);
    await settle();
    // The check of 4 s ago is younger than the throttle: the pass finds it fresh.
    expect(checks(w)).toBe(1);
    await vi.advanceTimersByTimeAsync(30 * 60_000);
    await settle();
    expect(checks(w)).toBe(2);
  });

  it('a first-time user who signs in from the sign-in screen gets the same checks and staging', async () => {
    const w = world((w) => (w.deps.auth.resume = vi.fn(async () => false)));
    await w.games.runStartSequence();
    expect(w.L().auth).toBe('signedOut');
    await w.L().signIn();
    await settle();
    await vi.advanceTimersByTimeAsync(4000);
    await settle();
    expect(channelReads(w)).toBeGreaterThan(0);
    expect(checks(w)).toBe(1);
  });

  it('each later sign-in starts the staging again, 2 s after it', async () => {
    const w = world();
    await w.games.runStartSequence();
    await vi.advanceTimersByTimeAsync(5000);
    await settle();
    w.L().signOut();
    const before = channelReads(w);
    await w.L().signIn();
    await settle();
    await vi.advanceTimersByTimeAsync(1999);
    expect(channelReads(w)).toBe(before);
    await vi.advanceTimersByTimeAsync(1);
    await settle();
    expect(channelReads(w)).toBeGreaterThan(before);
    // Its minute timer runs again too.
    const started = channelReads(w);
    await vi.advanceTimersByTimeAsync(60_000);
    await settle();
    expect(channelReads(w)).toBeGreaterThan(started);
  });

  it('with automatic updates "never" no pass checks anything; the 4 s check still runs', async () => {
    const w = world((w) => w.prefs.getState().set({ autoUpdate: 'never' }));
    await w.games.runStartSequence();
    await vi.advanceTimersByTimeAsync(4000);
    await settle();
    expect(checks(w)).toBe(1);
    await vi.advanceTimersByTimeAsync(2 * 30 * 60_000);
    await settle();
    expect(checks(w)).toBe(1);
  });

  it('the page start sends the shell settings with explicit false; a change sends explicit true', async () => {
    const w = world();
    await w.games.runStartSequence();
    await settle();
    w.prefs.getState().set({ startMinimized: false });
    await settle();
    expect(w.host.sent('set_autostart')).toEqual([
      { enabled: true, minimized: true, explicit: false },
      { enabled: true, minimized: false, explicit: true },
    ]);
  });

  it('keeps the autostart refusal for the settings to show, and forgets it once applied', async () => {
    const w = world();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    w.host.answers.set('set_autostart', () => {
      throw 'autostart: cannot write ~/.config/autostart/tarnwick.desktop';
    });
    await w.games.runStartSequence();
    await settle();
    expect(w.L().autostartError).toBe('autostart: cannot write ~/.config/autostart/tarnwick.desktop');
    w.host.answers.delete('set_autostart');
    w.prefs.getState().set({ startWithWindows: false });
    await settle();
    expect(w.L().autostartError).toBeNull();
    warn.mockRestore();
  });

  it('the tray menu follows the sign-in', async () => {
    const w = world();
    await w.games.runStartSequence();
    await settle();
    w.L().signOut();
    await settle();
    expect(w.host.sent('set_tray_menu')).toEqual([
      { games: [], signedIn: false },
      { games: [{ id: 'brackenmoor', name: 'Brackenmoor' }, { id: 'cf1', name: 'Cairnfall 1' }], signedIn: true },
      { games: [], signedIn: false },
    ]);
  });
});

describe('play requests', () => {
  it('a tray play request for a game being verified waits for the verify, then plays', async () => {
    const w = world();
    await w.games.runStartSequence();
    await settle();
    w.games.ctx.installs.patch('cf1', { phase: 'verifying' });
    w.host.fire('tray-play-game', 'cf1');
    await vi.advanceTimersByTimeAsync(10_000);
    expect(w.host.sent('game_launch')).toEqual([]);
    w.games.ctx.installs.patch('cf1', { phase: 'installed' });
    await settle();
    expect(w.host.sent('game_launch')).toHaveLength(1);
  });

  it('after 30 s of verifying the tray request only opens the game page', async () => {
    const w = world();
    await w.games.runStartSequence();
    await settle();
    w.games.ctx.installs.patch('cf1', { phase: 'verifying' });
    w.L().navigate('home');
    w.host.fire('tray-play-game', 'cf1');
    await vi.advanceTimersByTimeAsync(30_000);
    await settle();
    expect(w.host.sent('game_launch')).toEqual([]);
    expect(w.L()).toMatchObject({ tab: 'game', gameId: 'cf1' });
  });

  it('a tray play request while the game runs only toasts', async () => {
    const w = world();
    await w.games.runStartSequence();
    await settle();
    w.games.ctx.installs.patch('cf1', { phase: 'playing' });
    w.host.fire('tray-play-game', 'cf1');
    await settle();
    expect(w.host.sent('notify')).toEqual([
      { title: 'Cairnfall 1 is already running', body: 'Close it first to start it again.', link: 'tarnwick://game/cf1' },
    ]);
    expect(w.host.shell.ops).toEqual([]);
  });

  it('a play request for a game not yet in the map waits up to 60 x 500 ms', async () => {
    const w = world();
    await w.games.runStartSequence();
    await settle();
    const request = w.games.wiring.handlePlayRequest('later');
    await vi.advanceTimersByTimeAsync(29_000);
    w.games.launcher.setState({ install: { ...w.L().install, later: { phase: 'update_available', progress: 0, speed: 0, totalBytes: 0 } } });
    await vi.advanceTimersByTimeAsync(500);
    await request;
    expect(w.L().gameId).toBe('later');
  });

  it('play errors are toasted only for games started here, and only while the window is away', async () => {
    const w = world();
    await w.games.runStartSequence();
    await settle();
    w.page.focused = false;
    w.games.launcher.setState({ playError: { brackenmoor: 'never launched' } });
    void w.L().primaryAction('cf1');
    await settle();
    w.host.job('game_launch').fail('This game is already running.');
    await settle();
    expect(w.host.sent('notify')).toEqual([{ title: 'Cairnfall 1', body: 'This game is already running.', link: 'tarnwick://game/cf1' }]);
  });

  it('decides tray requests and new play errors by the rules', () => {
    expect([trayPlayDecision(false, 'installed'), trayPlayDecision(true, 'installed', true), trayPlayDecision(true, 'playing', true)]).toEqual([
      'open',
      'unverified',
      'running',
    ]);
    expect(newPlayErrors({ a: 'x' }, { a: 'x', b: 'y', c: '' }, false, new Set(['a', 'b', 'c']))).toEqual(['b']);
    expect(newPlayErrors({}, { a: 'x' }, true, new Set(['a']))).toEqual([]);
  });
});

describe('deep links', () => {
  it('a game link that arrives while signed out opens 600 ms after the next sign-in', async () => {
    const w = world((w) => (w.deps.auth.resume = vi.fn(async () => false)));
    await w.games.runStartSequence();
    w.host.fire('deep-link', 'tarnwick://game/cf1');
    await settle();
    await w.L().signIn();
    w.L().navigate('home');
    await vi.advanceTimersByTimeAsync(599);
    expect(w.L().tab).toBe('home');
    await vi.advanceTimersByTimeAsync(1);
    expect(w.L()).toMatchObject({ tab: 'game', gameId: 'cf1' });
  });
});

describe('scan for games', () => {
  it('names what it found, or says what is already there', async () => {
    const w = world();
    w.host.answers.set('find_legacy_brackenmoor', { installPath: '/home/player/Games/Brackenmoor', version: '2.13.0' });
    await w.L().resume();
    await settle();
    // The session's own look already took Brackenmoor over; a scan finds nothing new.
    expect(w.entry('brackenmoor')).toMatchObject({ phase: 'update_available', installPath: '/home/player/Games/Brackenmoor' });
    expect(await w.games.wiring.scanForGames()).toBe('No new games found. Your installed games are already in the list.');
  });
});
