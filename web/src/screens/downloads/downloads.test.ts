import { describe, expect, it } from 'vitest';
import type { InstallState } from '../../games/types';
import { busyKeyOfGame, channelLabel, downloadShortStatus, downloadStatusText, rowView, timeLeftText } from './rowView';
import { smoothOne, smoothSpeeds } from './speeds';

const MB = 1_000_000;
const state = (patch: Partial<InstallState>): InstallState => ({
  phase: 'downloading',
  progress: 0.5,
  speed: 0,
  totalBytes: 10_000 * MB,
  stage: 'transfer',
  ...patch,
});

describe('speed smoothing', () => {
  it('follows the reported speed with a 3 s time constant', () => {
    const first = smoothOne(undefined, state({ speed: 10 * MB }), 1000);
    expect(first.speed).toBe(10 * MB);
    const second = smoothOne(first, state({ speed: 20 * MB, progress: 0.5005 }), 1500);
    // k = 1 - e^(-1/6)
    expect(second.speed / MB).toBeCloseTo(11.535, 3);
  });

  it.each([
    // 0.0001 of 10 GB came in during the second: 1 MB/s measured against 2 MB/s before.
    ['no reported speed but more bytes done: the bytes per second since before', { speed: 0, progress: 0.5001 }, 2 * MB - (1 - Math.exp(-1 / 3)) * MB],
    ['neither: the previous speed is held', { speed: 0, progress: 0.5 }, 2 * MB],
    ['a speed that is no number: as none', { speed: Number.NaN, progress: 0.5 }, 2 * MB],
  ])('%s', (_what, patch, expected) => {
    const p = { speed: 2 * MB, done: 0.5 * 10_000 * MB, at: 0 };
    const next = smoothOne(p, state(patch), 1000);
    expect(next.speed).toBeCloseTo(expected, 3);
    expect(next.at).toBe(1000);
  });

  it('an event at the same moment keeps the speed and its time; a paused or checking key reads 0', () => {
    const p = { speed: 5 * MB, done: 0, at: 2000 };
    expect(smoothOne(p, state({ speed: 9 * MB }), 2000)).toEqual({ speed: 5 * MB, done: 0.5 * 10_000 * MB, at: 2000 });
    expect(smoothOne(p, state({ phase: 'paused', speed: 9 * MB }), 3000).speed).toBe(0);
    expect(smoothOne(p, state({ stage: 'verifying', speed: 9 * MB }), 3000).speed).toBe(0);
  });

  it('a stopped entry restarts from the reported speed', () => {
    const stopped = smoothOne(undefined, state({ phase: 'paused' }), 0);
    expect(smoothOne(stopped, state({ speed: 7 * MB }), 500).speed).toBe(7 * MB);
  });

  it('keeps only the keys that are busy now', () => {
    const install = { a: state({ speed: MB }), b: state({ phase: 'installed' }), c: state({ phase: 'verifying' }) };
    const map = smoothSpeeds({ gone: { speed: 1, done: 0, at: 0 } }, install, 10);
    expect(Object.keys(map)).toEqual(['a', 'c']);
  });
});

describe('time left', () => {
  it.each([
    [3725, 1, '1h 2m left'],
    [65, 1, '1m 5s left'],
    [0.4, 1, '1s left'],
    [59, 1, '59s left'],
    [356_400, 1, '99h 0m left'],
    [356_401, 1, null],
    [1e9, 1000, null],
    [0, 1, null],
    [100, 0, null],
    [Number.POSITIVE_INFINITY, 1, null],
  ])('%s bytes at %s B/s: %s', (remaining, speed, text) => {
    expect(timeLeftText(remaining, speed)).toBe(text);
  });
});

describe('row view', () => {
  it.each([
    [0.999999, '99%'],
    [0.29, '29%'],
    [1.2, '100%'],
    [Number.NaN, '0%'],
  ])('progress %s reads %s', (progress, pct) => {
    expect(rowView(state({ progress }), undefined).pct).toBe(pct);
  });

  it('uses the smoothed speed while transferring, and shows the same amount on both tiles', () => {
    const v = rowView(state({ progress: 0.25, totalBytes: 8e9, speed: 1 }), 2 * 1024 * 1024);
    expect(v).toMatchObject({ active: true, speed: 2 * 1024 * 1024, eta: '47m 42s left' });
    expect(v.download).toEqual({ amount: '2.00 / 8.00 GB', speed: '2.00 MB/s' });
    expect(v.disk).toEqual(v.download);
  });

  it.each([
    [{ phase: 'paused', pausedBy: 'game' }, 'Paused while you play', 'Paused', { paused: true, waiting: true, active: false }],
    [{ phase: 'paused', pausedBy: 'user' }, 'Paused', 'Paused', { paused: true, waiting: false }],
    [{ phase: 'verifying' }, 'Checking files', 'Checking', { checking: true, active: false, eta: null }],
    [{ stage: 'verifying' }, 'Initializing', 'Checking', { checking: true, active: false }],
    [{ phase: 'updating' }, 'Updating', 'Updating', { active: true }],
    [{}, 'Installing', 'Installing', { active: true }],
  ] as const)('%j: %s / %s', (patch, status, short, flags) => {
    const s = state(patch as Partial<InstallState>);
    expect(downloadStatusText(s)).toBe(status);
    expect(downloadShortStatus(s)).toBe(short);
    expect(rowView(s, 5 * MB)).toMatchObject({ status, ...flags });
  });

  it.each([
    [null, undefined, 'Live'],
    ['live', undefined, 'Live'],
    ['pre', undefined, 'Live'],
    ['test', undefined, 'Test'],
    ['beta', undefined, 'Beta'],
    ['beta', 'Closed Beta', 'Closed Beta'],
  ])('channel %s (line %s) is labelled %s', (channel, line, label) => {
    expect(channelLabel(channel, line)).toBe(label);
  });

  it("a game's busy key is its own, else its first busy line", () => {
    const install = { cf1: state({ phase: 'installed' }), 'cf1.beta': state({}), 'cf10': state({}) };
    expect(busyKeyOfGame('cf1', install)).toBe('cf1.beta');
    expect(busyKeyOfGame('cf10', install)).toBe('cf10');
    expect(busyKeyOfGame('brackenmoor', install)).toBeNull();
  });
});
