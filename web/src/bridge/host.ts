// The one door to the host: the shell's command and event modules are loaded on first use and
// kept. Every other module reaches the host through this file or the wrappers beside it.
import { inShell } from '../shell/env';
import type { Unlisten } from '../shell/injected';

type CoreModule = typeof import('../shell/core');
type EventModule = typeof import('../shell/event');

let core: Promise<CoreModule> | null = null;
let events: Promise<EventModule> | null = null;

const loadCore = () => (core ??= import('../shell/core'));
const loadEvents = () => (events ??= import('../shell/event'));

/** Resolves with the command's answer or rejects with the host's error text. */
export async function hostInvoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  const mod = await loadCore();
  return mod.invoke<T>(cmd, args);
}

/** The handler receives the event's payload only. Outside the shell nothing is registered. */
export async function onNative<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  if (!inShell) return () => {};
  const mod = await loadEvents();
  // The host's own events carry no source: one that does was emitted by some window's page.
  return mod.listen<T>(event, (e) => {
    if (e.source === undefined || e.source === '') handler(e.payload);
  });
}
