// Where the chat window opens: its saved bounds when their title strip still lies on a monitor,
// else the default size centred, always fitted to the monitor and never below the least size.
// Everything here is in logical pixels.
import { isPlainObject } from '../../common/ownMap';
import type { MonitorInfo } from '../../shell/injected';

export const CHAT_BOUNDS_KEY = 'tw.chat.bounds';
export const CHAT_DEFAULT_SIZE = { w: 880, h: 620 };
export const CHAT_MIN_SIZE = { w: 560, h: 400 };
export const TITLE_STRIP_PX = 32;
export const TITLE_STRIP_MIN_WIDTH = 120;
export const BOUNDS_SAVE_DELAY_MS = 400;

export interface Rect {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Placement {
  w: number;
  h: number;
  /** With `center`, x and y are not used. */
  center: boolean;
  x: number;
  y: number;
}

export function titleStripVisible(rect: Rect, monitor: Rect): boolean {
  const across = Math.min(rect.x + rect.w, monitor.x + monitor.w) - Math.max(rect.x, monitor.x);
  const down = Math.min(rect.y + TITLE_STRIP_PX, monitor.y + monitor.h) - Math.max(rect.y, monitor.y);
  return across >= TITLE_STRIP_MIN_WIDTH && down >= TITLE_STRIP_PX;
}

function fit(w: number, h: number, monitor: Rect | undefined): { w: number; h: number } {
  if (!monitor) return { w: Math.max(CHAT_MIN_SIZE.w, w), h: Math.max(CHAT_MIN_SIZE.h, h) };
  return { w: Math.max(CHAT_MIN_SIZE.w, Math.min(w, monitor.w)), h: Math.max(CHAT_MIN_SIZE.h, Math.min(h, monitor.h)) };
}

export function placeChatWindow(saved: Rect | null, monitors: readonly Rect[]): Placement {
  const home = saved ? monitors.find((m) => titleStripVisible(saved, m)) : undefined;
  if (!saved || !home) {
    const size = fit(CHAT_DEFAULT_SIZE.w, CHAT_DEFAULT_SIZE.h, monitors[0]);
    return { ...size, center: true, x: 0, y: 0 };
  }
  const size = fit(saved.w, saved.h, home);
  const x = Math.max(Math.min(Math.max(saved.x, home.x), home.x + home.w - size.w), home.x);
  const y = Math.max(Math.min(Math.max(saved.y, home.y), home.y + home.h - size.h), home.y);
  return { ...size, center: false, x, y };
}

/** Four finite numbers with a size of 100..20000 each, to whole pixels; anything else is none. */
export function validBounds(value: unknown): Rect | null {
  if (!isPlainObject(value)) return null;
  const { x, y, w, h } = value;
  const finite = [x, y, w, h].every((n) => typeof n === 'number' && Number.isFinite(n));
  if (!finite) return null;
  const [bx, by, bw, bh] = [x, y, w, h].map((n) => Math.round(n as number));
  if ((w as number) < 100 || (w as number) > 20000 || (h as number) < 100 || (h as number) > 20000) return null;
  return { x: bx, y: by, w: bw, h: bh };
}

export interface BoundsStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export function readChatBounds(storage: BoundsStorage): Rect | null {
  try {
    const text = storage.getItem(CHAT_BOUNDS_KEY);
    return text === null ? null : validBounds(JSON.parse(text));
  } catch {
    return null;
  }
}

export interface MonitorSource {
  availableMonitors(): Promise<MonitorInfo[]>;
  primaryMonitor(): Promise<MonitorInfo | null>;
}

/** Work areas in logical pixels, the primary monitor first; any failure gives none. */
export async function listMonitors(source: MonitorSource): Promise<Rect[]> {
  try {
    // Two trips to the shell that wait on nothing of each other: asked side by side.
    const [all, primary] = await Promise.all([source.availableMonitors(), source.primaryMonitor().catch(() => null)]);
    const rects = all.map((m) => {
      const area = m.workArea?.size ? m.workArea : { position: m.position, size: m.size };
      const scale = typeof m.scaleFactor === 'number' && m.scaleFactor > 0 ? m.scaleFactor : 1;
      return {
        name: m.name,
        rect: { x: area.position.x / scale, y: area.position.y / scale, w: area.size.width / scale, h: area.size.height / scale },
      };
    });
    const first = primary ? rects.findIndex((r) => r.name === primary.name) : -1;
    if (first > 0) rects.unshift(...rects.splice(first, 1));
    return rects.map((r) => r.rect);
  } catch {
    return [];
  }
}

export interface WindowFacts {
  x: number;
  y: number;
  width: number;
  height: number;
  scale: number;
  minimized: boolean;
  maximized: boolean;
}

/** The logical rectangle to keep, or none while the window is minimised, maximised or parked off-screen. */
export function boundsToSave(f: WindowFacts): Rect | null {
  if (f.minimized || f.maximized) return null;
  const scale = f.scale > 0 ? f.scale : 1;
  const rect = {
    x: Math.round(f.x / scale),
    y: Math.round(f.y / scale),
    w: Math.round(f.width / scale),
    h: Math.round(f.height / scale),
  };
  if (!(rect.x > -16000 && rect.y > -16000)) return null;
  return validBounds(rect);
}

export interface BoundsWindow {
  onMoved(handler: () => void): Promise<() => void>;
  onResized(handler: () => void): Promise<() => void>;
  facts(): Promise<WindowFacts>;
}

/** In the chat window: keeps "tw.chat.bounds" 400 ms after the last move or resize; answers the stop. */
export function saveChatBounds(window: BoundsWindow, storage: BoundsStorage): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let stopped = false;
  const unlisten: Array<() => void> = [];
  const save = async () => {
    timer = null;
    try {
      const rect = boundsToSave(await window.facts());
      if (rect && !stopped) storage.setItem(CHAT_BOUNDS_KEY, JSON.stringify(rect));
    } catch {
      // A window that cannot tell its place keeps the bounds saved before.
    }
  };
  const restart = () => {
    if (timer) clearTimeout(timer);
    timer = setTimeout(() => void save(), BOUNDS_SAVE_DELAY_MS);
  };
  for (const listen of [window.onMoved, window.onResized]) {
    listen
      .call(window, restart)
      .then((u) => (stopped ? u() : unlisten.push(u)))
      .catch(() => {});
  }
  return () => {
    stopped = true;
    if (timer) clearTimeout(timer);
    for (const u of unlisten) u();
  };
}
