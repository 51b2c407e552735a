// The main window's one websocket to the games server: authenticates in its first frame, renews
// the authentication before it ends, and reconnects with a growing delay.
import type { SocketFrame, SocketListener } from '../api/records';
import { timerDelay } from '../common/timerDelay';

export type { SocketFrame, SocketListener };

export interface SocketLike {
  readonly readyState: number;
  onopen: ((ev: unknown) => void) | null;
  onmessage: ((ev: { data: unknown }) => void) | null;
  onclose: ((ev: { code: number }) => void) | null;
  send(data: string): void;
  close(code?: number): void;
}

export interface RealtimeDeps {
  url: string;
  accessToken: () => string | null;
  refreshAccessToken: () => Promise<boolean>;
  openSocket: (url: string) => SocketLike;
  now?: () => number;
}

const OPEN = 1;
const FIRST_BACKOFF_MS = 2000;
const MAX_BACKOFF_MS = 60000;
/** The server refused for too many connections: stay down until the listeners come back. */
export const CLOSE_RATE_LIMITED = 4429;
/** The server refused the token: refresh it before trying again. */
export const CLOSE_UNAUTHORISED = 4401;

export class RealtimeSocket {
  private ws: SocketLike | null = null;
  private readonly listeners = new Set<SocketListener>();
  private backoff = FIRST_BACKOFF_MS;
  private reauth: ReturnType<typeof setTimeout> | null = null;
  private retry: ReturnType<typeof setTimeout> | null = null;
  private stopped = true;
  private wasDown = false;

  constructor(private readonly deps: RealtimeDeps) {}

  subscribe(listener: SocketListener): () => void {
    this.listeners.add(listener);
    if (this.stopped) {
      this.stopped = false;
      this.connect();
    }
    return () => {
      this.listeners.delete(listener);
      if (this.listeners.size === 0) this.stop();
    };
  }

  send(frame: SocketFrame): boolean {
    if (!this.ws || this.ws.readyState !== OPEN) return false;
    this.ws.send(JSON.stringify(frame));
    return true;
  }

  stop(): void {
    this.stopped = true;
    this.wasDown = false;
    this.clearTimer('reauth');
    this.clearTimer('retry');
    const ws = this.ws;
    this.ws = null;
    ws?.close(1000);
  }

  private clearTimer(which: 'reauth' | 'retry') {
    const t = this[which];
    if (t !== null) clearTimeout(t);
    this[which] = null;
  }

  private connect(): void {
    if (this.stopped || this.ws) return;
    const token = this.deps.accessToken();
    if (!token) return;
    let ws: SocketLike;
    try {
      ws = this.deps.openSocket(this.deps.url);
    } catch {
      return;
    }
    this.ws = ws;
    ws.onopen = () => ws.send(JSON.stringify({ type: 'auth', token }));
    ws.onmessage = (ev) => this.onMessage(ev.data);
    ws.onclose = (ev) => void this.onClose(ws, ev.code);
  }

  private onMessage(data: unknown): void {
    let frame: unknown;
    try {
      frame = JSON.parse(String(data));
    } catch {
      return;
    }
    if (!frame || typeof frame !== 'object' || Array.isArray(frame)) return;
    const typed = frame as SocketFrame;
    if (typeof typed.type !== 'string') return;
    if (typed.type === 'ready') {
      this.backoff = FIRST_BACKOFF_MS;
      this.scheduleReauth(typed.expiresAt);
      if (this.wasDown) {
        this.wasDown = false;
        this.deliver({ ...typed, resumed: true });
        return;
      }
    }
    this.deliver(typed);
  }

  // Over a copy, so a listener may unsubscribe while it is called.
  private deliver(frame: SocketFrame): void {
    for (const listener of [...this.listeners]) listener(frame);
  }

  private async onClose(ws: SocketLike, code: number): Promise<void> {
    if (ws !== this.ws) return;
    this.ws = null;
    this.wasDown = true;
    if (this.stopped || code === CLOSE_RATE_LIMITED) return;
    if (code === CLOSE_UNAUTHORISED) await this.deps.refreshAccessToken();
    if (this.stopped || this.ws) return;
    this.clearTimer('retry');
    this.retry = setTimeout(() => {
      this.retry = null;
      this.connect();
    }, this.backoff);
    this.backoff = Math.min(this.backoff * 2, MAX_BACKOFF_MS);
  }

  /** One minute before the authentication ends, but never sooner than 5 s after a "ready". */
  private scheduleReauth(expiresAt: unknown): void {
    this.clearTimer('reauth');
    const now = (this.deps.now ?? Date.now)();
    const wanted = typeof expiresAt === 'number' && Number.isFinite(expiresAt) ? expiresAt * 1000 - now - 60000 : 0;
    this.reauth = setTimeout(async () => {
      this.reauth = null;
      await this.deps.refreshAccessToken();
      const token = this.deps.accessToken();
      if (token && this.ws && this.ws.readyState === OPEN) this.ws.send(JSON.stringify({ type: 'auth', token }));
    }, timerDelay(wanted, 5000));
  }
}
