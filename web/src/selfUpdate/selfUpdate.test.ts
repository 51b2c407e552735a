import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { build, files } from '../testing/scriptedBackend';
import { gamesWorld, settle } from '../testing/gamesWorld';
import { buildFingerprint } from '../games/rules/builds';
import type { InstallPhase } from '../games/types';
import { AFTER_UPDATE_KEY } from './afterUpdate';
import { applyDecision, isManualTrigger, isUpdateBusy } from './rules';
import { createSelfUpdate, type SelfUpdateHost } from './selfUpdate';
import { createSelfUpdateStore } from './store';

vi.mock('../shell/env', () => ({ inShell: true, requireShell: () => window.__TW_SHELL__! }));

const ROOT = '/home/player/Tarnwick Games';
const MIN = 60_000;

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

/** A host whose answers the test gives; each call waits until answered. */
class UpdateHost implements SelfUpdateHost {
  calls: string[] = [];
  private waiting = new Map<string, Array<{ ok: (v: unknown) => void; fail: (e: unknown) => void }>>();
  private call<T>(name: string): Promise<T> {
    this.calls.push(name);
    return new Promise<T>((ok, fail) => {
      const list = this.waiting.get(name) ?? [];
      list.push({ ok: ok as (v: unknown) => void, fail });
      this.waiting.set(name, list);
    });
  }
  check = (secs: number) => this.call<string | null>(`check ${secs}`);
  download = () => this.call<void>('download');
  install = (manual: boolean) => this.call<boolean>(`install ${manual}`);
  version = () => Promise.resolve('0.3.40');
  /** Answers the oldest open call whose name starts with `name`. */
  answer(name: string, value?: unknown) {
    this.take(name).ok(value);
  }
  fail(name: string, error: unknown) {
    this.take(name).fail(error);
  }
  count(name: string) {
    return this.calls.filter((c) => c.startsWith(name)).length;
  }
  private take(name: string) {
    for (const [key, list] of this.waiting) {
      if (key.startsWith(name) && list.length > 0) return list.shift()!;
    }
    throw new Error(`no open call ${name} (calls: ${this.calls.join(', ')})`);
  }
}

function setup(options: { inShell?: boolean; ready?: string | null } = {}) {
  const w = gamesWorld();
  w.server.builds.set('brackenmoor', build('brackenmoor', '2.14.0'));
  w.server.builds.set('cf1', build('cf1', '1.0.4'));
  const host = new UpdateHost();
  const store = createSelfUpdateStore(options.ready ?? null);
  const events = new EventTarget();
  const exited: Array<() => void> = [];
  const log = vi.fn();
  const su = createSelfUpdate({
    inShell: options.inShell ?? true,
    host,
    store,
    launcher: w.games.launcher,
    setInstallFolder: (key, dir) => w.games.ctx.installs.patch(key, { installPath: dir }),
    storage: () => localStorage,
    events: events as unknown as Window,
    focused: () => w.page.focused,
    onGameExited: (listener) => exited.push(listener),
    now: () => Date.now(),
    log,
  });
  const start = () =>
    w.games.runStartSequence({
      selfUpdate: { startupSelfUpdate: su.startupSelfUpdate, restoreAfterUpdate: su.restoreAfterUpdate, startSelfUpdateLoop: su.startSelfUpdateLoop },
      showSplash: (v) => splash.push(v),
    });
  const splash: string[] = [];
  const logged = () => log.mock.calls.map((c) => String(c[0]));
  const stored = () => {
    const text = localStorage.getItem(AFTER_UPDATE_KEY);
    return text === null ? null : JSON.parse(text);
  };
  return { w, host, store, events, exited, log, logged, su, start, splash, stored };
}

type World = ReturnType<typeof setup>;

/** The start sequence when the start-up check finds nothing. */
async function startPlain(t: World) {
  const started = t.start();
  await settle();
  t.host.answer('check 4', null);
  await started;
  await settle();
}

/** Signed in, with the background check's package downloaded and ready. */
async function readyAfterBackgroundCheck(t: World) {
  void t.su.checkSelfUpdate();
  t.host.answer('check 15', '0.3.28');
  await settle();
  t.host.answer('download');
  await settle();
  expect(t.store.getState().ready).toBe('0.3.28');
}

describe('the rules', () => {
  it('applyDecision: busy always waits; away or idle for 2 min applies', () => {
    const table: Array<[{ busy: boolean; focused: boolean; idleMs: number }, 'pill' | 'apply']> = [
      [{ busy: true, focused: false, idleMs: 10 * MIN }, 'pill'],
      [{ busy: false, focused: false, idleMs: 0 }, 'apply'],
      [{ busy: false, focused: true, idleMs: 2 * MIN - 1 }, 'pill'],
      [{ busy: false, focused: true, idleMs: 2 * MIN }, 'apply'],
    ];
    for (const [input, decision] of table) expect(applyDecision(input), JSON.stringify(input)).toBe(decision);
  });

  it('isUpdateBusy: the five busy phases, not a paused or moving key; extra counts alone', () => {
    const busy: InstallPhase[] = ['downloading', 'updating', 'verifying', 'launching', 'playing'];
    const idle: InstallPhase[] = ['paused', 'moving', 'installed', 'not_installed', 'update_available', 'uninstalling'];
    for (const p of busy) expect(isUpdateBusy(['installed', p]), p).toBe(true);
    for (const p of idle) expect(isUpdateBusy([p]), p).toBe(false);
    expect(isUpdateBusy([], true)).toBe(true);
    expect([isManualTrigger('startup'), isManualTrigger('click'), isManualTrigger('auto')]).toEqual([true, true, false]);
  });
});

describe('the update at start', () => {
  it('a found update shows the splash, downloads and installs as a manual install, before sign-in and without the after-update state', async () => {
    const t = setup();
    const started = t.start();
    await settle();
    expect(t.host.calls).toEqual(['check 4']);
    t.host.answer('check', '0.3.28');
    await settle();
    expect(t.splash).toEqual(['0.3.28']);
    t.host.answer('download');
    await settle();
    expect(t.host.calls).toEqual(['check 4', 'download', 'install true']);
    expect(t.stored()).toBeNull();
    expect(t.w.deps.auth.resume).not.toHaveBeenCalled();
    // An install that ends the process never answers; one that a game holds back lets the start go on.
    t.host.answer('install', false);
    await started;
    expect(t.w.deps.auth.resume).toHaveBeenCalled();
    expect(t.store.getState().ready).toBe('0.3.28');
  });

  it('the stored-session question goes out with the check, and its answer waits for the check: the sign-in screen comes only after it', async () => {
    const t = setup();
    const stored: Array<(has: boolean) => void> = [];
    const asked = vi.fn(() => new Promise<boolean>((ok) => stored.push(ok)));
    t.w.deps.auth.storedSession = asked;
    t.w.deps.auth.resume = vi.fn(async (answer?: Promise<boolean>) => (await answer) === true);
    const started = t.start();
    await settle();
    expect(t.host.calls).toEqual(['check 4']);
    expect(asked).toHaveBeenCalledTimes(1);
    stored[0](false);
    await settle();
    expect(t.w.deps.auth.resume).not.toHaveBeenCalled();
    expect(t.w.L().auth).toBe('starting');
    t.host.answer('check', null);
    await started;
    // The answer asked ahead is the one the resume waits on: the host is not asked again.
    expect(t.w.deps.auth.resume).toHaveBeenCalledWith(asked.mock.results[0].value);
    expect(asked).toHaveBeenCalledTimes(1);
    expect(t.w.L().auth).toBe('signedOut');
  });

  it('no update, a check slower than 5 s and a failing check each go straight on to sign-in', async () => {
    const none = setup();
    const a = none.start();
    none.host.answer('check', null);
    await a;
    expect(none.splash).toEqual([]);

    const slow = setup();
    const b = slow.start();
    await vi.advanceTimersByTimeAsync(4999);
    expect(slow.w.deps.auth.resume).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await b;
    expect(slow.w.deps.auth.resume).toHaveBeenCalled();
    expect(slow.host.count('download')).toBe(0);

    const failing = setup();
    const c = failing.start();
    failing.host.fail('check', 'Could not fetch a valid release JSON from the remote');
    await c;
    expect(failing.logged()).toEqual(['startup update skipped:']);
  });

  it('a download that takes over 60 s lets sign-in go on; when it finishes it only sets ready, and the automatic install takes it', async () => {
    const t = setup();
    const started = t.start();
    t.host.answer('check', '0.3.28');
    await vi.advanceTimersByTimeAsync(59_999);
    expect(t.w.deps.auth.resume).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    await started;
    expect(t.w.deps.auth.resume).toHaveBeenCalled();
    t.w.page.focused = true;
    t.host.answer('download');
    await settle();
    expect(t.store.getState().ready).toBe('0.3.28');
    expect(t.host.count('install')).toBe(0);
    // Away from the window: the next 15 s test installs it, as an automatic one.
    t.w.page.focused = false;
    await vi.advanceTimersByTimeAsync(15_000);
    expect(t.host.calls.at(-1)).toBe('install false');
    expect(t.stored()).toMatchObject({ tab: 'game' });
  });

  it('outside the shell nothing is asked of the host and the version is the page\'s own', async () => {
    const t = setup({ inShell: false });
    await t.su.startupSelfUpdate(() => {});
    t.su.startSelfUpdateLoop();
    await vi.advanceTimersByTimeAsync(20 * MIN);
    expect(t.host.calls).toEqual([]);
    expect(await t.su.manualUpdateCheck()).toEqual({ kind: 'unavailable' });
    expect(await t.su.launcherVersion()).toBe('0.3.27');
    expect(await setup().su.launcherVersion()).toBe('0.3.40');
  });
});

describe('the background loop and the automatic install', () => {
  it('with the window focused and recent input the update waits; 2 min without input, or a blur, installs it', async () => {
    const t = setup();
    await startPlain(t);
    t.w.page.focused = true;
    await readyAfterBackgroundCheck(t);
    expect(t.host.count('install')).toBe(0);
    await vi.advanceTimersByTimeAsync(MIN);
    t.events.dispatchEvent(new Event('keydown'));
    await vi.advanceTimersByTimeAsync(MIN + 50_000);
    expect(t.host.count('install')).toBe(0);
    await vi.advanceTimersByTimeAsync(15_000);
    expect(t.host.calls.at(-1)).toBe('install false');
    t.host.answer('install', false);
    await settle();
    expect(t.logged()).toContain('update waiting: a game is running');

    const blur = setup();
    await startPlain(blur);
    await readyAfterBackgroundCheck(blur);
    blur.events.dispatchEvent(new Event('mousemove'));
    blur.w.page.focused = false;
    blur.events.dispatchEvent(new Event('blur'));
    expect(blur.host.count('install')).toBe(1);
  });

  it('a key downloading, updating, verifying, launching or playing holds it back; a paused download does not', async () => {
    for (const [phase, held] of [
      ['downloading', true],
      ['verifying', true],
      ['playing', true],
      ['paused', false],
    ] as const) {
      const t = setup();
      await startPlain(t);
      await readyAfterBackgroundCheck(t);
      t.w.games.ctx.installs.patch('brackenmoor', { phase });
      t.w.page.focused = false;
      t.su.autoApplyUpdate();
      expect(t.host.count('install'), phase).toBe(held ? 0 : 1);
    }
  });

  it('checks every 10 min, on focus only 2 min after the last check began, and 5 s after a game exits', async () => {
    const t = setup();
    await startPlain(t);
    const checks = () => t.host.count('check 15');
    t.events.dispatchEvent(new Event('focus'));
    expect(checks()).toBe(1);
    t.host.answer('check 15', null);
    await settle();
    await vi.advanceTimersByTimeAsync(MIN);
    t.events.dispatchEvent(new Event('focus'));
    expect(checks()).toBe(1);
    await vi.advanceTimersByTimeAsync(MIN + 1);
    t.events.dispatchEvent(new Event('focus'));
    expect(checks()).toBe(2);
    t.host.answer('check 15', null);
    await settle();
    await vi.advanceTimersByTimeAsync(10 * MIN - 2 * MIN - 1);
    expect(checks()).toBe(3);
    t.host.answer('check 15', null);
    await settle();
    t.exited.forEach((listener) => listener());
    await vi.advanceTimersByTimeAsync(4999);
    expect(checks()).toBe(3);
    await vi.advanceTimersByTimeAsync(1);
    expect(checks()).toBe(4);
    // One check at a time: a focus while it runs starts none.
    await vi.advanceTimersByTimeAsync(3 * MIN);
    t.events.dispatchEvent(new Event('focus'));
    expect(checks()).toBe(4);
  });

  it('a failed background check or download is only written to the console', async () => {
    const t = setup();
    void t.su.checkSelfUpdate();
    t.host.answer('check', '0.3.28');
    await settle();
    t.host.fail('download', 'Download request failed with status: 500');
    await settle();
    expect(t.logged()).toEqual(['background update skipped:']);
    expect(t.store.getState().ready).toBeNull();
  });
});

describe('the updates dialog check', () => {
  it('answers the ready version, up to date, or an error', async () => {
    expect(await setup({ ready: '0.3.28' }).su.manualUpdateCheck()).toEqual({ kind: 'ready', version: '0.3.28' });

    const none = setup();
    const a = none.su.manualUpdateCheck();
    none.host.answer('check 15', null);
    expect(await a).toEqual({ kind: 'uptodate' });

    const found = setup();
    const b = found.su.manualUpdateCheck();
    found.host.answer('check 15', '0.3.28');
    await settle();
    found.host.answer('download');
    expect(await b).toEqual({ kind: 'ready', version: '0.3.28' });
    expect(found.store.getState().ready).toBe('0.3.28');

    const failing = setup();
    const c = failing.su.manualUpdateCheck();
    failing.host.fail('check 15', 'timed out');
    expect(await c).toEqual({ kind: 'error' });
    expect(failing.logged()).toEqual(['update check failed:']);
  });

  it('while a background check runs it waits 1.5 s once and then checks itself', async () => {
    const t = setup();
    void t.su.checkSelfUpdate();
    const answer = t.su.manualUpdateCheck();
    await vi.advanceTimersByTimeAsync(1499);
    expect(t.host.count('check 15')).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(t.host.count('check 15')).toBe(2);
    t.host.answer('check 15', null);
    t.host.answer('check 15', null);
    expect(await answer).toEqual({ kind: 'uptodate' });
  });
});

describe('the install and the after-update state', () => {
  it('saves the tab, game and running installs with their folders; a refused or failed install removes it', async () => {
    const t = setup();
    await startPlain(t);
    t.w.L().navigate('games', 'cf1');
    await t.w.L().primaryAction('brackenmoor');
    await settle();
    void t.su.installSelfUpdate('click');
    expect(t.host.calls.at(-1)).toBe('install true');
    expect(t.stored()).toEqual({
      tab: 'games',
      gameId: 'cf1',
      running: [{ id: 'brackenmoor', phase: 'downloading', dir: `${ROOT}/Brackenmoor` }],
      at: Date.now(),
    });
    t.host.answer('install', false);
    await settle();
    expect(t.stored()).toBeNull();

    void t.su.installSelfUpdate('auto');
    expect(t.host.calls.at(-1)).toBe('install false');
    t.host.fail('install', 'update install failed: no room');
    await settle();
    expect(t.stored()).toBeNull();
    expect(t.logged()).toEqual(['update waiting: a game is running', 'update install failed, keeping this version:']);
  });

  type Restore = { name: string; age: number; state?: unknown; text?: string; restored: boolean; check?: (t: World) => void };
  const installedCf1 = (t: World) =>
    t.w.records.writeInstall('cf1', { dir: `${ROOT}/cf1`, version: '1.0.4', build: buildFingerprint(files('1.0.4')), channel: 'live' });
  const olderCf1 = (t: World) =>
    t.w.records.writeInstall('cf1', { dir: `${ROOT}/cf1`, version: '1.0.3', build: buildFingerprint(files('1.0.3')), channel: 'live' });

  it.each<Restore>([
    { name: 'at exactly 10 min', age: 10 * MIN, state: { tab: 'games', gameId: 'cf1', running: [] }, restored: true },
    { name: 'older than 10 min', age: 10 * MIN + 1, state: { tab: 'games', gameId: 'cf1', running: [] }, restored: false },
    { name: 'without a time', age: 0, state: { tab: 'games', gameId: 'cf1', running: [], at: null }, restored: false },
    { name: 'unreadable', age: 0, text: '{"tab":', restored: false },
    { name: 'a game no longer accessible', age: 0, state: { tab: 'home', gameId: 'gone', running: [] }, restored: true },
  ])('a stored state $name', async ({ age, state, text, restored }) => {
    const t = setup();
    const at = Date.now() - age;
    localStorage.setItem(AFTER_UPDATE_KEY, text ?? JSON.stringify({ at, ...(state as object) }));
    await startPlain(t);
    expect(localStorage.getItem(AFTER_UPDATE_KEY)).toBeNull();
    const place = { tab: t.w.L().tab, gameId: t.w.L().gameId };
    const gameId = (state as { gameId?: string } | undefined)?.gameId;
    if (restored && gameId === 'cf1') expect(place).toEqual({ tab: 'games', gameId: 'cf1' });
    else if (restored) expect(place).toEqual({ tab: 'home', gameId: 'brackenmoor' });
    else expect(place.tab).toBe('game');
    expect(t.w.L().history).toEqual([]);
  });

  it.each<{ name: string; running: { id: string; phase: string; dir?: string }; before?: (t: World) => void; job: object | null; phase?: InstallPhase }>([
    { name: 'a verify of a game now installed runs again', running: { id: 'cf1', phase: 'verifying' }, before: installedCf1, job: { game: 'cf1', dir: `${ROOT}/cf1` }, phase: 'verifying' },
    { name: 'a verify of a game not installed does not', running: { id: 'cf1', phase: 'verifying' }, job: null },
    {
      name: 'a first install goes on in its own folder, not the default one',
      running: { id: 'brackenmoor', phase: 'downloading', dir: '/mnt/big/Brackenmoor' },
      job: { game: 'brackenmoor', dir: '/mnt/big/Brackenmoor' },
      phase: 'downloading',
    },
    {
      name: 'a first install without a folder goes on in the default one',
      running: { id: 'brackenmoor', phase: 'downloading' },
      job: { game: 'brackenmoor', dir: `${ROOT}/Brackenmoor` },
      phase: 'downloading',
    },
    { name: 'an update of a game that still has one goes on', running: { id: 'cf1', phase: 'updating' }, before: olderCf1, job: { game: 'cf1', dir: `${ROOT}/cf1`, version: '1.0.4' }, phase: 'updating' },
    { name: 'an update of a game now current does not', running: { id: 'cf1', phase: 'updating' }, before: installedCf1, job: null },
    { name: 'a key that has no record any more', running: { id: 'nosuchgame', phase: 'downloading' }, job: null },
  ])('restore: $name', async ({ running, before, job, phase }) => {
    const t = setup();
    before?.(t);
    localStorage.setItem(AFTER_UPDATE_KEY, JSON.stringify({ tab: 'game', gameId: 'cf1', running: [running], at: Date.now() - 5 * MIN }));
    await startPlain(t);
    await settle();
    const jobs = t.w.host.jobs.filter((j) => j.cmd === 'game_install');
    if (job === null) expect(jobs).toEqual([]);
    else {
      expect(jobs).toHaveLength(1);
      expect(jobs[0].args).toMatchObject(job);
      expect(t.w.entry(running.id).phase).toBe(phase);
    }
  });
});
