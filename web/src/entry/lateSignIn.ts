// A sign-in whose browser did not open fails with an address that the player may still open in a
// browser of their own; when they sign in there, the host keeps the session and says so, and the
// sign-in screen takes it up as a stored session.
import type { StoreApi } from 'zustand/vanilla';
import { onNative } from '../bridge/nativeBridge';
import type { LauncherState } from '../games/launcher/state';

export const SIGNED_IN_LATE_EVENT = 'auth-signed-in-late';

type SignInScreen = StoreApi<Pick<LauncherState, 'auth' | 'loginError' | 'resume'>>;

export function takeUpLateSignIns(launcher: SignInScreen): void {
  void onNative(SIGNED_IN_LATE_EVENT, () => {
    const screen = launcher.getState();
    // A sign-in started since has retired the old address; any other phase has a session.
    if (screen.auth !== 'signedOut') return;
    // The failure that named the address is over.
    launcher.setState({ loginError: '' });
    void screen.resume();
  });
}
