import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { VersionLine } from '../api/records';
import { build } from '../testing/scriptedBackend';
import { gamesWorld, settle } from '../testing/gamesWorld';

// Outside the shell: nothing reaches a host, runs are simulated and the address picks demo states.
beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

async function preview(search: string, setup?: (w: ReturnType<typeof gamesWorld>) => void) {
  const w = gamesWorld({ inShell: false, search });
  w.server.builds.set('brackenmoor', build('brackenmoor', '2.14.0'));
  w.server.builds.set('cf1', build('cf1', '1.0.4'));
  setup?.(w);
  await w.games.runStartSequence();
  await w.L().signIn();
  await settle();
  return w;
}

describe('preview mode', () => {
  it('an install runs to installed through the simulated steps, with nothing sent to a host', async () => {
    const w = await preview('?game=brackenmoor');
    expect(w.L().settings.installDir).toBe('/home/player/Tarnwick Games');
    await w.L().primaryAction('brackenmoor');
    await settle();
    expect(w.entry('brackenmoor')).toMatchObject({ phase: 'downloading', stage: 'verifying' });
    await vi.advanceTimersByTimeAsync(11 * 500);
    expect(w.entry('brackenmoor')).toMatchObject({ phase: 'downloading', stage: 'transfer' });
    expect(w.entry('brackenmoor').speed).toBeGreaterThanOrEqual(5_200_000);
    await vi.advanceTimersByTimeAsync(170 * 500);
    expect(w.entry('brackenmoor')).toMatchObject({ phase: 'installed', version: '2.14.0', installPath: '/home/player/Tarnwick Games/Brackenmoor' });
    expect(w.host.shell.calls).toEqual([]);
  });

  it.each([
    ['?state=downloading&stage=verifying', { phase: 'downloading', stage: 'verifying' }],
    ['?state=updating', { phase: 'updating', stage: 'transfer', version: '2.13.0' }],
    ['?state=paused&by=game', { phase: 'paused', pausedBy: 'game' }],
    ['?state=update_available', { phase: 'update_available', version: '2.13.0' }],
    ['?state=uninstalling', { phase: 'uninstalling' }],
    ['?game=cf1&state=playing', { phase: 'playing' }],
  ])('%s puts the shown game in its state', async (search, expected) => {
    const w = await preview('&freeze'.replace('&', search.startsWith('?') ? search + '&' : '?'));
    const key = search.includes('game=cf1') ? 'cf1' : 'brackenmoor';
    expect(w.entry(key)).toMatchObject(expected);
    await vi.advanceTimersByTimeAsync(30_000);
    expect(w.entry(key)).toMatchObject(expected);
  });

  it('an uninstall ends after 3.5 s, unless the address holds it', async () => {
    let w = await preview('?state=installed');
    void w.L().uninstall('brackenmoor');
    await vi.advanceTimersByTimeAsync(3500);
    expect(w.entry('brackenmoor').phase).toBe('not_installed');
    w = await preview('?state=installed&holduninstall');
    void w.L().uninstall('brackenmoor');
    await vi.advanceTimersByTimeAsync(60_000);
    expect(w.entry('brackenmoor').phase).toBe('uninstalling');
  });

  it('"version" selects the shown game\'s line; "tab" the start tab', async () => {
    const beta: VersionLine = {
      id: 'beta', name: 'Closed Beta', group: 'beta', channel: 'beta', allowed: true, version: '0.9.1',
      release: null, releasedOn: null, playable: false, kind: 'beta', buildString: null,
    };
    const w = await preview('?game=cf1&version=beta&tab=home&freeze', (w) => w.server.versionLines.set('cf1', [beta]));
    expect(w.L().selectedLine.cf1).toBe('beta');
    expect(w.entry('cf1.beta')).toMatchObject({ phase: 'not_installed' });
    expect(w.L()).toMatchObject({ tab: 'home', gameId: 'cf1' });
  });

  it.each([
    ['downloading', { phase: 'downloading' }],
    ['paused&by=game', { phase: 'paused', pausedBy: 'game' }],
    ['waiting', { phase: 'ready' }],
    ['applying', { phase: 'applying' }],
    ['error', { phase: 'error', error: 'Not enough free space on the drive.' }],
  ])('pre=%s puts the shown game\'s pre-release in its state', async (pre, expected) => {
    const w = await preview(`?game=brackenmoor&freeze&pre=${pre}`, (w) => w.server.preRelease('brackenmoor', '2.16.0', '2999-01-01T00:00:00Z'));
    expect(w.entry('brackenmoor').phase).toBe('installed');
    await vi.advanceTimersByTimeAsync(2000);
    await settle();
    expect(w.S().stage.brackenmoor).toMatchObject(expected);
  });

  it('a simulated pre-release download becomes staged', async () => {
    const w = await preview('?game=brackenmoor&pre=downloading', (w) => w.server.preRelease('brackenmoor', '2.16.0', '2999-01-01T00:00:00Z'));
    await vi.advanceTimersByTimeAsync(2000 + 10 * 400);
    await settle();
    expect(w.S().stage.brackenmoor).toMatchObject({ phase: 'ready', progress: 1 });
    expect(w.records.readStaged()).toEqual({ brackenmoor: '2.16.0' });
  });

  it.each([
    ['?import&freeze', 'verifying', undefined],
    ['?import=warning&freeze', 'not_installed', 'Your old Brackenmoor folder was not found (/home/player/Games/Brackenmoor).'],
    ['?found=old&freeze', 'update_available', undefined],
    ['?found&freeze', 'verifying', undefined],
  ])('%s takes over the old partner launcher\'s install', async (search, phase, error) => {
    const w = await preview(search);
    expect(w.entry('brackenmoor').phase).toBe(phase);
    expect(w.L().playError.brackenmoor).toBe(error);
  });
});
