// The sign-in of this window: the access token lives in memory only (the refresh token never
// leaves the host), is handed to the host for its own downloads and launches, and is refreshed
// before it runs out. One refresh at a time, shared by every caller.
import { createStore } from 'zustand/vanilla';
import { hostInvoke } from '../bridge/host';
import { pushToken } from '../bridge/nativeBridge';
import { timerDelay } from '../common/timerDelay';
import { inShell } from '../shell/env';
import { storedSession } from './storedSession';

export interface AccessGrant {
  access_token: string;
  expires_in: number;
}

export interface SessionState {
  /** Whether an access token is held; the token itself is not part of any store. */
  signedIn: boolean;
}

export const sessionStore = createStore<SessionState>()(() => ({ signedIn: false }));

let token: string | null = null;
let refreshTimer: ReturnType<typeof setTimeout> | null = null;
let inFlight: Promise<boolean> | null = null;
let signOutHook: (() => void) | null = null;
// Every sign-in and sign-out starts a new generation. A refresh that settles in an older one
// belongs to a session that is gone: its token is not kept and its failure signs nobody out.
let generation = 0;

function setToken(next: string | null): void {
  token = next;
  if (sessionStore.getState().signedIn !== (next !== null)) sessionStore.setState({ signedIn: next !== null });
}

function cancelRefresh(): void {
  if (refreshTimer !== null) clearTimeout(refreshTimer);
  refreshTimer = null;
}

function newGeneration(): void {
  generation++;
  inFlight = null;
  cancelRefresh();
}

function endSession(): void {
  newGeneration();
  setToken(null);
}

export function accessToken(): string | null {
  return token;
}

export function setSignOutHook(hook: (() => void) | null): void {
  signOutHook = hook;
}

/** Seconds until the next refresh: one minute before the token ends, never sooner than 30 s. */
export function refreshDelaySeconds(expiresIn: number): number {
  return Number.isFinite(expiresIn) ? Math.max(30, expiresIn - 60) : 30;
}

export function acceptTokens(grant: AccessGrant): void {
  setToken(grant.access_token);
  void pushToken(grant.access_token);
  cancelRefresh();
  refreshTimer = setTimeout(
    () => {
      refreshTimer = null;
      void refreshAccessToken();
    },
    timerDelay(refreshDelaySeconds(grant.expires_in) * 1000),
  );
}

/**
 * Signed out, there is nothing to refresh: a request that meets a 401 after the sign-in ended
 * answers false at once, so however many were in flight, the sign-out hook runs once.
 */
export function refreshAccessToken(): Promise<boolean> {
  if (!inShell) return Promise.resolve(false);
  if (inFlight) return inFlight;
  if (token === null) return Promise.resolve(false);
  const started = generation;
  inFlight = (async () => {
    try {
      const grant = await hostInvoke<AccessGrant>('auth_refresh');
      if (started !== generation) return false;
      acceptTokens(grant);
      return true;
    } catch {
      if (started !== generation) return false;
      endSession();
      signOutHook?.();
      return false;
    } finally {
      // A newer generation has its own refresh, if any; only this generation's is done.
      if (started === generation) inFlight = null;
    }
  })();
  return inFlight;
}

export const auth = {
  live: inShell,

  /** The host opens the browser and waits for the sign-in; a failure rejects with its text. */
  async signIn(): Promise<void> {
    if (!inShell) return;
    const grant = await hostInvoke<AccessGrant>('auth_sign_in');
    newGeneration();
    acceptTokens(grant);
  },

  storedSession,

  /**
   * Restores a stored sign-in; a failure leaves the user signed out without the hook. `stored` is
   * the answer of a `storedSession()` asked earlier; without it the host is asked now.
   */
  async resume(stored?: Promise<boolean>): Promise<boolean> {
    if (!inShell) return false;
    const started = generation;
    try {
      if ((await (stored ?? auth.storedSession())) !== true) return false;
      const grant = await hostInvoke<AccessGrant>('auth_refresh');
      // Signed out (or in) meanwhile: this resume is no longer the page's sign-in.
      if (started !== generation) return false;
      newGeneration();
      acceptTokens(grant);
      return true;
    } catch {
      return false;
    }
  },

  async signOut(): Promise<void> {
    endSession();
    if (inShell) await hostInvoke('auth_sign_out').catch(() => {});
  },
};
