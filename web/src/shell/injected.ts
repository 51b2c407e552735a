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

declare global {
  interface Window {
    __TW_SHELL__?: InjectedShell;
  }
}

export function injectedShell(): InjectedShell | undefined {
  return typeof window === 'undefined' ? undefined : window.__TW_SHELL__;
}
