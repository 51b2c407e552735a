// The page's own failures, as error reports for the host's queue: expected failures are dropped,
// each distinct failure goes once, and a run sends at most REPORT_LIMIT.
import { ApiError } from '../api/errors';
import { hostInvoke } from '../bridge/host';
import { prefsStore } from '../prefs/store';
import { inShell } from '../shell/env';

export const REPORT_LIMIT = 25;
const KEY_LINE_MAX = 300;
const JSON_MAX = 2000;

let seen = new Set<string>();
let sent = 0;
let rememberedTag: string | null = null;

export interface Described {
  message: string;
  stack: string | null;
}

export function describeError(error: unknown): Described {
  // An ApiError reads as its status, code and message; other errors by name and message.
  if (error instanceof Error && !(error instanceof ApiError)) {
    return { message: `${error.name}: ${error.message}`, stack: error.stack ?? null };
  }
  if (typeof error === 'string') return { message: error, stack: null };
  if (error && typeof error === 'object') {
    const o = error as { status?: unknown; code?: unknown; message?: unknown };
    if (typeof o.message === 'string') {
      const parts = [o.status, o.code, o.message].filter((x) => x !== undefined && x !== null && x !== '');
      return { message: parts.map(String).join(' '), stack: null };
    }
    try {
      const json = JSON.stringify(error);
      if (typeof json === 'string') return { message: json.slice(0, JSON_MAX), stack: null };
    } catch {
      // Not serialisable (a cycle): fall back to its text form.
    }
  }
  return { message: String(error), stack: null };
}

export function isNoise(message: string): boolean {
  const m = message.toLowerCase();
  return (
    m === 'paused' ||
    m.endsWith(': paused') ||
    m.includes('resizeobserver loop') ||
    m.includes('email_unverified') ||
    m.includes('confirm your email') ||
    m.includes('not signed in')
  );
}

/** The first non-blank line, trimmed and cut: what makes two reports the same. */
export function keyLine(message: string): string {
  for (const line of message.split(/\r?\n/)) {
    const t = line.trim();
    if (t) return t.slice(0, KEY_LINE_MAX);
  }
  return '';
}

const ignore = () => {};

/** Never fails; the promise settles once the host has the report (or it was dropped). */
export async function reportError(what: string, error: unknown, game?: string | null): Promise<void> {
  if (!inShell || !prefsStore.getState().p.crashReports) return;
  const { message, stack } = describeError(error);
  if (!message || isNoise(message)) return;
  const key = `${what}|${keyLine(message)}`;
  if (seen.has(key) || sent >= REPORT_LIMIT) return;
  seen.add(key);
  sent++;
  await hostInvoke('report_error', { what, message, stack: stack ?? null, game: game ?? null }).then(ignore, ignore);
}

/** playerTag: a text or null to remember; leave it out to resend the remembered one. */
export async function configureReports(playerTag?: string | null): Promise<void> {
  if (playerTag !== undefined) rememberedTag = playerTag;
  if (!inShell) return;
  await hostInvoke('reports_configure', {
    enabled: prefsStore.getState().p.crashReports,
    playerTag: rememberedTag,
  }).then(ignore, ignore);
}

export function installErrorHooks(): void {
  if (!inShell) return;
  window.addEventListener('error', (e: ErrorEvent) => void reportError('page error', e.error ?? e.message));
  window.addEventListener('unhandledrejection', (e: PromiseRejectionEvent) => {
    void reportError('unhandled rejection', e.reason);
  });
  let crashReports = prefsStore.getState().p.crashReports;
  prefsStore.subscribe((state) => {
    if (state.p.crashReports !== crashReports) {
      crashReports = state.p.crashReports;
      void configureReports();
    }
  });
  void configureReports();
}

/** A fresh run, as after a reload of the page. */
export function resetReportRun(): void {
  seen = new Set();
  sent = 0;
  rememberedTag = null;
}
