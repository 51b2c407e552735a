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

describe('the preview for the main window', () => {
  it('answers the build before the live one, sharing all but two files, so an update has a size', async () => {
    const b = new PreviewBackend({ search: '' });
    const live = (await settle(b.currentBuild('brackenmoor'))) as Awaited<ReturnType<PreviewBackend['currentBuild']>>;
    const before = (await settle(b.manifest('brackenmoor', '2.13.0'))) as typeof live;
    expect(before.version).toBe('2.13.0');
    expect(before.files.map((f) => f.path)).toEqual(live.files.map((f) => f.path));
    const changed = before.files.filter((f, i) => f.sha256 !== live.files[i].sha256);
    expect(changed.map((f) => f.path)).toEqual(['Brackenmoor.exe', 'Content/Paks/pak3.pak']);
    expect(await settle(b.manifest('brackenmoor', '2.12.0'))).toMatchObject({ status: 404, code: 'no_build' });
  });

  it.each<[string, (b: PreviewBackend) => Promise<unknown>]>([
    ['currentBuild', (b) => b.currentBuild('brackenmoor')],
    ['manifest', (b) => b.manifest('brackenmoor', '2.14.0')],
    ['ticket', (b) => b.ticket('brackenmoor')],
  ])('"offline": %s fails with the network text', async (_name, call) => {
    const b = new PreviewBackend({ search: '?offline' });
    expect(await settle(call(b))).toMatchObject({ status: 0, code: 'network', message: 'Could not reach Tarnwick. Check your internet connection.' });
  });

  it('"ashfall" opens the third game, with its sample news under "news"', async () => {
    const b = new PreviewBackend({ search: '?ashfall&news' });
    const games = (await settle(b.games())) as Awaited<ReturnType<PreviewBackend['games']>>;
    expect(games.find((g) => g.id === 'ashfall')).toMatchObject({ access: true, news: [{}, {}, {}] });
  });
});
