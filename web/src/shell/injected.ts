// The object the host injects at document start into pages of the app scheme (and only there).
// Its presence is what `inShell` tests. Everything the page does with the host goes through it;
// the page-side modules beside this file wrap it.

export type Unlisten = () => void;

export interface ShellEvent<T = unknown> {
  event: string;
  payload: T;
  /** The label of the window that emitted it; absent for events from the host. */
  source?: string;
}

export interface MonitorInfo {
  name: string | null;
  position: { x: number; y: number };
  size: { width: number; height: number };
  workArea: { position: { x: number; y: number }; size: { width: number; height: number } };
  scaleFactor: number;
}

export interface WindowOptions {
  url: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  x?: number;
  y?: number;
  center?: boolean;
  resizable?: boolean;
  maximizable?: boolean;
  decorations?: boolean;
  focus?: boolean;
  visible?: boolean;
}

export interface FetchRequest {
  url: string;
  method?: string;
  headers?: Array<[string, string]>;
  /** Base64 of the body bytes. */
  body?: string;
}

export interface FetchResponse {
  status: number;
  statusText: string;
  url: string;
  headers: Array<[string, string]>;
  /** Base64 of the body bytes. */
  body: string;
}

/**
 * Every method answers a promise; a failure rejects with a plain text. Window operations take
 * the target label (the caller's own when omitted).
 */
export interface InjectedShell {
  /** This window's label, as the host knows it (never taken from the page). */
  readonly label: string;
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  listen<T = unknown>(event: string, handler: (e: ShellEvent<T>) => void): Promise<Unlisten>;
  /** To every window (target omitted) or to the window with that label. */
  emit(event: string, payload?: unknown, target?: string): Promise<void>;
  /** Shell operations: "window.show", "window.create", "http.fetch", "opener.open_url", ... */
  op<T = unknown>(name: string, args?: Record<string, unknown>): Promise<T>;
}

/**
 * Shell operations, by name, and their arguments. `label` defaults to the caller's window. Which
 * window may use which operation is decided by the host from the caller's label: "main" may use
 * all of them; "chat" all but the main-only ones; the friend pop-outs neither the network ones
 * nor the main-only ones. A refused operation rejects with "`<op>` is not allowed for the window
 * `<label>`".
 *
 * Core (every window):
 * "window.exists" {label} → boolean, "window.labels" → string[], "window.hide", "window.focus",
 * "window.minimize", "window.toggle_maximize", "window.close" (a close request: the host may turn
 * it into a hide), "window.destroy", "window.start_dragging", "window.start_resize_dragging"
 * {edge: "n"|"s"|"e"|"w"|"ne"|"nw"|"se"|"sw"} (both continue the pointer press that is under
 * way), "window.set_position" {x, y}, "window.set_size" {width, height}, state queries
 * "window.is_maximized" | "window.is_minimized" | "window.is_visible" | "window.is_focused" |
 * "window.is_decorated" | "window.is_resizable" → boolean, "window.inner_position" |
 * "window.outer_position" → {x, y}, "window.inner_size" | "window.outer_size" → {width, height},
 * "window.scale_factor" → number, "window.title" → string, "window.available_monitors" →
 * MonitorInfo[], "window.current_monitor" | "window.primary_monitor" → MonitorInfo | null,
 * "app.version" → string. Positions and sizes are in device pixels. `emit` is core too.
 *
 * Network ("main" and "chat"): "http.fetch" FetchRequest → FetchResponse (an address outside the
 * caller's scope, also one reached by a redirect, rejects with "fetch refused: <address> is not
 * within this window's scope"; Authorization is never sent on to another origin),
 * "opener.open_url" {url} (opened with the desktop's default handler; outside the scope it
 * rejects with "link refused: ...").
 *
 * Main only: "window.create" {label, ...WindowOptions} (resolves once the window exists; rejects
 * "a window with the label `x` already exists"), "window.show", "window.unminimize",
 * "window.set_title" {title}, "window.request_user_attention" {critical?: boolean}.
 *
 * Window events the host emits to every window (payload includes the label, no source):
 * "window-created" {label} and "window-error" {label, error} (both after the "window.create" call
 * has answered), "window-destroyed" {label},
 * "window-moved" {label, x, y}, "window-resized" {label, width, height}, "window-focus"
 * {label, focused}.
 */
export type ShellOp = string;

declare global {
  interface Window {
    __TW_SHELL__?: InjectedShell;
  }
}

export function injectedShell(): InjectedShell | undefined {
  return typeof window === 'undefined' ? undefined : window.__TW_SHELL__;
}
