import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { RealtimeSocket, type SocketLike } from './realtime';
import type { SocketFrame } from '../api/records';

class FakeSocket implements SocketLike {
  readyState = 0;
  onopen: ((ev: unknown) => void) | null = null;
  onmessage: ((ev: { data: unknown }) => void) | null = null;
  onclose: ((ev: { code: number }) => void) | null = null;
  sent: unknown[] = [];
  closedWith: number | null = null;
  send(data: string) {
    this.sent.push(JSON.parse(data));
  }
  close(code?: number) {
    this.closedWith = code ?? null;
    this.readyState = 3;
  }
  open() {
    this.readyState = 1;
    this.onopen?.({});
  }
  frame(f: unknown) {
    this.onmessage?.({ data: typeof f === 'string' ? f : JSON.stringify(f) });
  }
  drop(code: number) {
    this.readyState = 3;
    this.onclose?.({ code });
  }
}

const NOW = 1_700_000_000_000;

function harness(token: string | null = 'tok') {
  const sockets: FakeSocket[] = [];
  let current = token;
  const refresh = vi.fn(async () => {
    current = 'fresh';
    return true;
  });
  const rt = new RealtimeSocket({
    url: 'ws://games/ws',
    accessToken: () => current,
    refreshAccessToken: refresh,
    openSocket: () => {
      const s = new FakeSocket();
      sockets.push(s);
      return s;
    },
    now: () => Date.now(),
  });
  return { rt, sockets, refresh, last: () => sockets[sockets.length - 1] };
}

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(NOW);
});
afterEach(() => vi.useRealTimers());

describe('RealtimeSocket', () => {
  it('opens on the first subscribe and authenticates in its first frame', () => {
    const h = harness();
    h.rt.subscribe(() => {});
    h.last().open();
    expect(h.last().sent).toEqual([{ type: 'auth', token: 'tok' }]);
    expect(h.rt.send({ type: 'typing', dmPeerId: 'u' })).toBe(true);
  });

  it('without an access token opens nothing, and send answers false', () => {
    const h = harness(null);
    h.rt.subscribe(() => {});
    expect(h.sockets).toHaveLength(0);
    expect(h.rt.send({ type: 'ping' })).toBe(false);
  });

  it.each([
    ['30 s ahead', 30, 5_000],
    ['10 minutes ahead', 600, 540_000],
  ])('a ready expiring %s re-authenticates after %i ms', async (_what, ahead, delay) => {
    const h = harness();
    h.rt.subscribe(() => {});
    h.last().open();
    h.last().frame({ type: 'ready', userId: 'u', expiresAt: NOW / 1000 + ahead });
    await vi.advanceTimersByTimeAsync(delay - 1);
    expect(h.refresh).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(h.refresh).toHaveBeenCalledTimes(1);
    expect(h.last().sent).toEqual([
      { type: 'auth', token: 'tok' },
      { type: 'auth', token: 'fresh' },
    ]);
  });

  it('a ready expiring beyond what a timer holds does not re-authenticate at once', async () => {
    const h = harness();
    h.rt.subscribe(() => {});
    h.last().open();
    h.last().frame({ type: 'ready', userId: 'u', expiresAt: NOW / 1000 + 1e9 });
    await vi.advanceTimersByTimeAsync(600_000);
    expect(h.refresh).not.toHaveBeenCalled();
  });

  it('backs off 2, 4, 8 s on repeated drops and a ready resets it; the first ready after a drop is resumed', async () => {
    const h = harness();
    const frames: SocketFrame[] = [];
    h.rt.subscribe((f) => frames.push(f));
    h.last().open();
    h.last().frame({ type: 'ready', userId: 'u', expiresAt: NOW / 1000 + 900 });
    expect(frames[0]).not.toHaveProperty('resumed');

    const reconnectAfter = async (ms: number) => {
      const count = h.sockets.length;
      h.last().drop(1006);
      await vi.advanceTimersByTimeAsync(ms - 1);
      expect(h.sockets).toHaveLength(count);
      await vi.advanceTimersByTimeAsync(1);
      expect(h.sockets).toHaveLength(count + 1);
    };
    await reconnectAfter(2000);
    await reconnectAfter(4000);
    await reconnectAfter(8000);
    h.last().open();
    h.last().frame({ type: 'ready', userId: 'u', expiresAt: NOW / 1000 + 900 });
    expect(frames[1]).toMatchObject({ type: 'ready', resumed: true });
    await reconnectAfter(2000);
  });

  it('4401 refreshes the token before reconnecting; 4429 stays down until the listeners come back', async () => {
    const h = harness();
    const off = h.rt.subscribe(() => {});
    h.last().open();
    h.last().drop(4401);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.refresh).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(2000);
    h.last().open();
    expect(h.last().sent).toEqual([{ type: 'auth', token: 'fresh' }]);

    h.last().drop(4429);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(h.sockets).toHaveLength(2);
    off();
    h.rt.subscribe(() => {});
    expect(h.sockets).toHaveLength(3);
  });

  it('the last unsubscribe closes with 1000 and no reconnection follows', async () => {
    const h = harness();
    const off = h.rt.subscribe(() => {});
    h.last().open();
    off();
    expect(h.last().closedWith).toBe(1000);
    h.last().drop(1000);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(h.sockets).toHaveLength(1);
  });

  it('drops unparsable and untyped frames, and a listener may leave while it is called', () => {
    const h = harness();
    const seen: string[] = [];
    const offA = h.rt.subscribe((f) => {
      seen.push('a:' + f.type);
      offA();
    });
    h.rt.subscribe((f) => seen.push('b:' + f.type));
    h.last().open();
    h.last().frame('not json');
    h.last().frame({ type: 7 });
    h.last().frame([1]);
    h.last().frame({ type: 'typing', userId: 'u' });
    h.last().frame({ type: 'presence', userId: 'u' });
    expect(seen).toEqual(['a:typing', 'b:typing', 'b:presence']);
  });

  it('ignores the close of a socket that is no longer current', async () => {
    const h = harness();
    const off = h.rt.subscribe(() => {});
    const first = h.last();
    first.open();
    off();
    h.rt.subscribe(() => {});
    first.drop(1006);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.sockets).toHaveLength(2);
  });
});
