import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { vi } from 'vitest';
import type { ApiError } from '../api/errors';
import type { SocketFrame } from '../api/records';
import { describeBackendContract, type BackendHarness } from '../testing/backendContract';
import { PREVIEW_FIXTURES } from '../testing/previewFixtures';
import { PreviewBackend } from './backend';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
});
afterEach(() => vi.useRealTimers());

/** Runs an operation to its answer under fake timers; answers the value or the ApiError. */
async function settle<T>(p: Promise<T>, ms = 10_000): Promise<T | ApiError> {
  const out = p.catch((e: unknown) => e as ApiError);
  await vi.advanceTimersByTimeAsync(ms);
  return out;
}

let current: PreviewBackend;

const memory: BackendHarness = {
  async start(options = {}) {
    current = new PreviewBackend({
      search: options.search ?? '',
      setup: options.fixture ? PREVIEW_FIXTURES[options.fixture] : undefined,
    });
    return current;
  },
  async as(userId) {
    const seat = current.seat(userId);
    if (!seat) throw new Error(`nobody can sign in as ${userId}`);
    return seat;
  },
  settle,
  async within(ms, check) {
    await vi.advanceTimersByTimeAsync(ms);
    return check();
  },
  async pause(ms) {
    await vi.advanceTimersByTimeAsync(ms);
  },
  async skipClock(ms) {
    vi.advanceTimersByTime(ms);
  },
  async expectDelay(call, ms) {
    let done = false;
    void call().then(
      () => (done = true),
      () => (done = true),
    );
    await vi.advanceTimersByTimeAsync(ms - 1);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
  },
  async listen(b) {
    const frames: SocketFrame[] = [];
    b.subscribe((f) => frames.push(f));
    await vi.advanceTimersByTimeAsync(50);
    return frames;
  },
  // Bundled with the page: no address outside its own origin.
  picturePattern: /^\/(?!\/)/,
  now: () => Date.now(),
};

describeBackendContract('preview', memory);

describe('the preview on its own', () => {
  it('greets a subscriber with ready 50 ms later', async () => {
    const b = new PreviewBackend({ search: '' });
    const frames: SocketFrame[] = [];
    b.subscribe((f) => frames.push(f));
    await vi.advanceTimersByTimeAsync(49);
    expect(frames).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(frames[0]).toEqual({ type: 'ready', userId: 'u-self', expiresAt: 1_700_000_000 + 900 });
  });

  it('only the sample players can sign in; strangers added by a fixture cannot', () => {
    const b = new PreviewBackend({ search: '', setup: PREVIEW_FIXTURES['full-outgoing'] });
    expect(b.seatedPlayers().map((p) => p.userId)).toEqual(['u-self', ...[...b.state.players.keys()].filter((id) => !id.startsWith('asked-'))]);
    expect(b.seat('asked-3')).toBeUndefined();
    expect(b.seat('u-heron')?.state.incoming).toMatchObject([{ userId: 'u-self' }]);
  });
});
