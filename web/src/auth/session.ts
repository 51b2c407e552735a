// The sign-in of this window: the access token lives in memory only (the refresh token never
// leaves the host), is handed to the host for its own downloads and launches, and is refreshed
// before it runs out. One refresh at a time, shared by every caller.
import { createStore } from 'zustand/vanilla';
import { hostInvoke } from '../bridge/host';
import { pushToken } from '../bridge/nativeBridge';
import { inShell } from '../shell/env';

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

function setToken(next: string | null): void {
  token = next;
  if (sessionStore.getState().signedIn !== (next !== null)) sessionStore.setState({ signedIn: next !== null });
}

function cancelRefresh(): void {
  if (refreshTimer !== null) clearTimeout(refreshTimer);
  refreshTimer = null;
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
  refreshTimer = setTimeout(() => {
    refreshTimer = null;
    void refreshAccessToken();
  }, refreshDelaySeconds(grant.expires_in) * 1000);
}

export function refreshAccessToken(): Promise<boolean> {
  if (!inShell) return Promise.resolve(false);
  if (inFlight) return inFlight;
  const run = (async () => {
    try {
      acceptTokens(await hostInvoke<AccessGrant>('auth_refresh'));
      return true;
    } catch {
      setToken(null);
      signOutHook?.();
      return false;
    } finally {
      inFlight = null;
    }
  })();
  inFlight = run;
  return run;
}

/**
 * The server refused a request again right after a good refresh: the token it was given is no
 * good, so the page must not stay signed in with it.
 */
export function dropRejectedSession(): void {
  cancelRefresh();
  setToken(null);
  signOutHook?.();
}

export const auth = {
  live: inShell,

  /** The host opens the browser and waits for the sign-in; a failure rejects with its text. */
  async signIn(): Promise<void> {
    if (!inShell) return;
    acceptTokens(await hostInvoke<AccessGrant>('auth_sign_in'));
  },

  /** Restores a stored sign-in; a failure leaves the user signed out without the hook. */
  async resume(): Promise<boolean> {
    if (!inShell) return false;
    try {
      if ((await hostInvoke<boolean>('auth_has_session')) !== true) return false;
      acceptTokens(await hostInvoke<AccessGrant>('auth_refresh'));
      return true;
    } catch {
      return false;
    }
  },

  async signOut(): Promise<void> {
    cancelRefresh();
    setToken(null);
    if (inShell) await hostInvoke('auth_sign_out').catch(() => {});
  },
};
