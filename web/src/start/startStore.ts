// The main window's sign-in state at start: resume the stored sign-in (or, with the "signedin"
// query, start a fresh browser sign-in), then load the account.
import { createStore } from 'zustand/vanilla';
import { errorText } from '../api/errors';
import type { Account } from '../api/records';
import { api } from '../api/shared';
import { auth, setSignOutHook } from '../auth/session';
import { configureReports } from '../reports/reportError';

export type StartPhase = 'starting' | 'signingIn' | 'signedIn' | 'signedOut';

export interface StartState {
  phase: StartPhase;
  account: Account | null;
  error: string;
  start(search?: string): Promise<void>;
  signIn(): Promise<void>;
  signOut(): Promise<void>;
}

let started = false;

export const startStore = createStore<StartState>()((set, get) => {
  const loadAccount = async () => {
    const account = await api().me();
    set({ phase: 'signedIn', account, error: '' });
    configureReports(account.battleTag);
  };
  const signedOut = () => {
    set({ phase: 'signedOut', account: null });
    configureReports(null);
  };
  // A lost sign-in (a failed refresh, or a token the server keeps refusing) ends the session on
  // the host too, so the next start does not resume it.
  setSignOutHook(() => void get().signOut());

  return {
    phase: 'starting',
    account: null,
    error: '',

    // Strict mode runs effects twice; the start belongs to the page load, not to a render.
    async start(search = location.search) {
      if (started) return;
      started = true;
      if (new URLSearchParams(search).has('signedin')) return get().signIn();
      try {
        if (await auth.resume()) await loadAccount();
        else set({ phase: 'signedOut' });
      } catch (e) {
        set({ phase: 'signedOut', error: errorText(e) });
      }
    },

    async signIn() {
      if (get().phase === 'signingIn') return;
      set({ phase: 'signingIn', error: '' });
      try {
        await auth.signIn();
        await loadAccount();
      } catch (e) {
        set({ phase: 'signedOut', error: typeof e === 'string' && e ? e : errorText(e) });
      }
    },

    async signOut() {
      await auth.signOut();
      signedOut();
    },
  };
});
