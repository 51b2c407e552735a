// The one door to the host: every other module reaches the host through this file or the
// wrappers beside it. The shell's command and event modules are a few lines each and part of the
// entry: a separate load of theirs would hold up the start's first calls.
import { invoke } from '../shell/core';
import { listen } from '../shell/event';
import { inShell } from '../shell/env';
import type { Unlisten } from '../shell/injected';

/** Resolves with the command's answer or rejects with the host's error text. */
export async function hostInvoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(cmd, args);
}

/** The handler receives the event's payload only. Outside the shell nothing is registered. */
export async function onNative<T = unknown>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
  if (!inShell) return () => {};
  // The host's own events carry no source: one that does was emitted by some window's page.
  return listen<T>(event, (e) => {
    if (e.source === undefined || e.source === '') handler(e.payload);
  });
}
