import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/errors';
import { build, files } from '../testing/scriptedBackend';
import { gamesWorld, settle } from '../testing/gamesWorld';
import { buildFingerprint } from './rules/builds';

vi.mock('../shell/env', () => ({ inShell: true, requireShell: () => window.__TW_SHELL__! }));

const ROOT = '/home/player/Tarnwick Games';
const NOW = Date.parse('2025-03-10T12:00:00Z');
const LATER = '2025-03-12T12:00:00Z';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

/** Brackenmoor 2.14.0 installed, a pre-release 2.16.0 on the pre channel, the user on "pre". */
async function staging(goLiveAt: string | null = LATER, setup?: (w: ReturnType<typeof gamesWorld>) => void) {
  const w = gamesWorld();
  w.server.gameList = [{ ...(await import('../testing/scriptedBackend')).gameInfo('brackenmoor', '2.14.0') }];
  w.server.builds.set('brackenmoor', build('brackenmoor', '2.14.0'));
  w.server.manifests.set('brackenmoor@2.14.0', build('brackenmoor', '2.14.0'));
  w.server.manifests.set('brackenmoor@2.16.0', build('brackenmoor', '2.16.0'));
  w.server.preRelease('brackenmoor', '2.16.0', goLiveAt);
  w.records.writeInstall('brackenmoor', { dir: `${ROOT}/Brackenmoor`, version: '2.14.0', build: buildFingerprint(files('2.14.0')), channel: 'live' });
  w.prefs.getState().setGame('brackenmoor', { channel: 'pre' });
  setup?.(w);
  await w.L().resume();
  await settle();
  return w;
}

describe('staging', () => {
  it('stages the next version for a user on the pre channel, with its progress, then waits for go-live', async () => {
    const w = await staging();
    w.S().start();
    await settle();
    const job = w.host.job('game_stage');
    expect(job.args).toMatchObject({ game: 'brackenmoor', version: '2.16.0', dir: `${ROOT}/Brackenmoor`, files: files('2.16.0'), known: files('2.14.0'), limitKbps: null });
    w.host.fire('stage-progress', { game: 'brackenmoor', version: '2.16.0', done: 250, total: 500, speed: 99 });
    expect(w.S().stage.brackenmoor).toMatchObject({ phase: 'downloading', progress: 0.5, speed: 99, totalBytes: 500 });
    job.answer();
    await settle();
    expect(w.S().stage.brackenmoor).toMatchObject({ phase: 'ready', progress: 1 });
    expect(w.records.readStaged()).toEqual({ brackenmoor: '2.16.0' });
  });

  it('a user on the test channel never stages, even with the pre policy', async () => {
    const w = await staging(LATER, (w) => {
      w.prefs.getState().setGame('brackenmoor', { channel: 'test' });
      w.prefs.getState().set({ autoUpdate: 'recentPre' });
    });
    await w.S().tick();
    expect(w.host.sent('game_stage')).toEqual([]);
  });

  it('a staged release that went live is applied and becomes the installed build', async () => {
    const w = await staging('2025-03-10T11:00:00Z', (w) => w.records.writeStaged('brackenmoor', '2.16.0'));
    const tick = w.S().tick();
    await settle();
    w.host.job('game_apply_staged').answer(1234);
    await tick;
    expect(w.entry('brackenmoor')).toMatchObject({ phase: 'installed', version: '2.16.0', channel: 'live' });
    expect(w.records.readInstalls().brackenmoor).toMatchObject({ version: '2.16.0', build: buildFingerprint(files('2.16.0')) });
    expect(w.records.readStaged()).toEqual({});
    expect(w.S().stage.brackenmoor).toBeUndefined();
  });

  it('an apply whose quick check finds missing files turns into an update to that version, started at once', async () => {
    const w = await staging('2025-03-10T11:00:00Z', (w) => w.records.writeStaged('brackenmoor', '2.16.0'));
    w.host.quick.set('brackenmoor', { bad: 1, bytes: 300 });
    w.server.builds.set('brackenmoor', build('brackenmoor', '2.16.0'));
    const tick = w.S().tick();
    await settle();
    w.host.job('game_apply_staged').answer(0);
    await tick;
    await settle();
    expect(w.entry('brackenmoor')).toMatchObject({ phase: 'updating', version: '2.16.0' });
    expect(w.host.running('game_install', 'brackenmoor')).toHaveLength(1);
  });

  it('the host refusing a staged file drops the staged mark, so the next pass does not apply without it', async () => {
    const w = await staging('2025-03-10T11:00:00Z', (w) => w.records.writeStaged('brackenmoor', '2.16.0'));
    const tick = w.S().tick();
    await settle();
    w.host.job('game_apply_staged').fail('Content/pak0.pak failed its integrity check; it will be downloaded again.');
    await tick;
    expect(w.S().stage.brackenmoor).toMatchObject({ phase: 'error', error: 'Content/pak0.pak failed its integrity check; it will be downloaded again.' });
    expect(w.records.readStaged()).toEqual({});
    await w.S().tick();
    expect(w.host.sent('game_apply_staged')).toHaveLength(1);
  });

  it('a download interrupted by a launch shows paused by the game and resumes after the exit', async () => {
    const w = await staging();
    w.S().start();
    await settle();
    void w.L().primaryAction('brackenmoor');
    await settle();
    expect(w.sentPause()).toEqual([{ game: 'brackenmoor' }]);
    w.host.job('game_launch').answer([]);
    await settle();
    expect(w.S().stage.brackenmoor).toMatchObject({ phase: 'paused', pausedBy: 'game' });
    w.host.fire('game-exited', { game: 'brackenmoor', code: 0 });
    await settle();
    expect(w.host.running('game_stage', 'brackenmoor')).toHaveLength(1);
  });

  it('a download the launch paused resumes after a failed start, though the host says "paused" only later', async () => {
    const w = await staging();
    w.S().start();
    await settle();
    const download = w.host.job('game_stage');
    w.host.shell.commands.game_stage_pause = () => null;
    w.server.ticketAnswer = new ApiError(503, 'http_503', 'Request failed (503).');
    await w.L().primaryAction('brackenmoor');
    await settle();
    expect(w.sentPause()).toEqual([{ game: 'brackenmoor' }]);
    download.fail('paused');
    await settle();
    expect(w.host.running('game_stage', 'brackenmoor')).toHaveLength(1);
    expect(w.S().stage.brackenmoor).toMatchObject({ phase: 'downloading', pausedBy: undefined });
  });

  it('a download paused by the user stays paused when a game ends', async () => {
    const w = await staging();
    w.S().start();
    await settle();
    w.S().pause('brackenmoor');
    await settle();
    expect(w.S().stage.brackenmoor).toMatchObject({ phase: 'paused', pausedBy: 'user' });
    void w.L().primaryAction('brackenmoor');
    await settle();
    w.host.job('game_launch').answer([]);
    await settle();
    w.host.fire('game-exited', { game: 'brackenmoor', code: 0 });
    await settle();
    expect(w.host.sent('game_stage')).toHaveLength(1);
  });

  it.each([
    ['live', 'test', true],
    ['live', 'pre', false],
  ])('switching the channel from %s to %s forces an update check: %s', async (from, to, checks) => {
    const w = await staging(LATER, (w) => w.prefs.getState().setGame('brackenmoor', { channel: from as 'live' }));
    w.server.builds.set('brackenmoor?test', build('brackenmoor', '2.15.0-test.3'));
    const before = w.server.calls.filter((c) => c.startsWith('currentBuild')).length;
    const done = w.S().setChoice('brackenmoor', to as 'test');
    await vi.advanceTimersByTimeAsync(900);
    await settle();
    w.host.running('game_stage').forEach((j) => j.answer());
    await done;
    expect(w.server.calls.filter((c) => c.startsWith('currentBuild')).length > before).toBe(checks);
  });

  it('a "release_changed" frame refreshes that game and decides again', async () => {
    const w = await staging(LATER, (w) => w.prefs.getState().setGame('brackenmoor', { channel: 'live' }));
    w.S().start();
    await settle();
    expect(w.host.sent('game_stage')).toEqual([]);
    w.prefs.getState().setGame('brackenmoor', { channel: 'pre' });
    for (const l of w.server.listeners) l({ type: 'release_changed', release: { game: 'brackenmoor' } });
    await settle();
    expect(w.host.sent('game_stage')).toHaveLength(1);
  });

  it('what a download or a pass brings after sign-out changes nothing, nor shows at the next sign-in', async () => {
    const w = await staging();
    w.S().start();
    await settle();
    const download = w.host.job('game_stage');
    let answerChannels: (() => void) | null = null;
    const record = w.server.channelRecords.get('brackenmoor')!;
    w.server.channelRecords.set('brackenmoor', () => new Promise((ok) => (answerChannels = () => ok(record as never))));
    const pass = w.S().tick();
    await settle();
    w.L().signOut();
    download.answer();
    answerChannels!();
    await pass;
    await settle();
    expect([w.S().stage, w.S().data]).toEqual([{}, {}]);
    expect(w.records.readStaged()).toEqual({});
    expect(w.host.sent('game_stage')).toHaveLength(1);
    await w.L().resume();
    await settle();
    expect(w.S().stage).toEqual({});
  });
});
