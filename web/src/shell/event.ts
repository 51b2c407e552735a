// Events between the host and the page's windows.
import { requireShell } from './env';
import type { ShellEvent, Unlisten } from './injected';

export type { ShellEvent, Unlisten };

export async function listen<T = unknown>(event: string, handler: (e: ShellEvent<T>) => void): Promise<Unlisten> {
  return requireShell().listen<T>(event, handler);
}

/** To every window. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  return requireShell().emit(event, payload);
}

/** To the window with that label only. */
export async function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  return requireShell().emit(event, payload, label);
}
