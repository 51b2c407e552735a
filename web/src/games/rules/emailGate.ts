// An account whose e-mail address is not confirmed may neither download nor play.
import type { Account } from '../../api/records';
import { longDateText } from '../../common/longDate';
import type { InstallPhase } from '../types';
import type { MainButton } from './views';

export const EMAIL_GATE_TEXT = 'Confirm your email to play and download games';
export const EMAIL_REFUSED_TEXT = 'Confirm your email address to play and download games.';
/** The same words as the host's download refusal for HTTP 403. */
export const NO_ACCESS_TEXT = 'You do not have access to this game.';
export const ME_REFRESH_GAP = 30_000;

export function isUnverified(me: Account | null | undefined): boolean {
  return !!me && me.emailVerified === false;
}

export function isEmailRefusal(error: unknown): boolean {
  if (!error || typeof error !== 'object') return false;
  const e = error as { status?: unknown; code?: unknown };
  return e.status === 403 && e.code === 'email_unverified';
}

function messageOf(error: unknown): string | null {
  if (!error || typeof error !== 'object') return null;
  const m = (error as { message?: unknown }).message;
  return typeof m === 'string' && m.trim() !== '' ? m : null;
}

export function emailRefusalText(error: unknown): string {
  return messageOf(error) ?? EMAIL_REFUSED_TEXT;
}

export type Refusal = { kind: 'email'; message: string } | { kind: 'check' };

/** An e-mail refusal, or a no-access text that may hide one (the account must be read again). */
export function classifyRefusal(error: unknown, text: string): Refusal | null {
  if (isEmailRefusal(error)) return { kind: 'email', message: emailRefusalText(error) };
  if (text === NO_ACCESS_TEXT) return { kind: 'check' };
  return null;
}

export interface FailedRunFacts {
  registered: boolean;
  kind: string;
  installPath: string | null | undefined;
  emailRefused: boolean;
}

/** Where a failed run falls back to, and whether its verify waits for the e-mail. */
export function failedInstallPhase(f: FailedRunFacts): { phase: InstallPhase; deferVerify: boolean } {
  const deferVerify = f.emailRefused && f.kind === 'verifying';
  if (f.registered) return { phase: 'update_available', deferVerify };
  return { phase: deferVerify && f.installPath ? 'update_available' : 'not_installed', deferVerify };
}

/** A running download is not stopped by the gate: only the buttons that would start one are. */
export function gatedButton(
  button: MainButton,
  phase: InstallPhase,
  unverified: boolean,
): MainButton & { reason: string | null } {
  if (unverified && (phase === 'installed' || phase === 'not_installed' || phase === 'update_available')) {
    return { ...button, disabled: true, reason: EMAIL_GATE_TEXT };
  }
  return { ...button, reason: null };
}

export function gateText(unverified: boolean): string | null {
  return unverified ? EMAIL_GATE_TEXT : null;
}

export function maskEmail(email: string | null | undefined): string {
  const e = (email ?? '').trim();
  if (e === '') return 'your email address';
  if (e.includes('*')) return e;
  const at = e.lastIndexOf('@');
  if (at <= 0) return e[0] + '***';
  return e[0] + '***' + e.slice(at);
}

export function deleteDateText(verifyDeleteAt: string | null | undefined, locale?: string): string | null {
  if (!verifyDeleteAt) return null;
  const t = Date.parse(verifyDeleteAt);
  if (Number.isNaN(t)) return null;
  return longDateText(new Date(t), locale);
}

export function emailBanner(me: Account | null | undefined, locale?: string): { title: string; detail: string } | null {
  if (!me || !isUnverified(me)) return null;
  const date = deleteDateText(me.verifyDeleteAt, locale);
  let detail = `We sent a link to ${maskEmail(me.email)}.`;
  if (date) detail += ` This account is deleted on ${date} unless you confirm it. After confirming, sign in again.`;
  return { title: EMAIL_GATE_TEXT, detail };
}

export function shouldRefreshMe(unverified: boolean, lastRead: number, now: number, gap = ME_REFRESH_GAP): boolean {
  return unverified && now - lastRead >= gap;
}

export function resendResultText(ok: boolean, error?: unknown): string {
  if (ok) return 'Sent, check your inbox';
  return messageOf(error) ?? 'Could not send the email, try again later.';
}
