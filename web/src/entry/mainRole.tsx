// The main window's start: its code is fetched by the entry for that role only, so the chat window
// and the pop-outs do not parse and style the whole launcher before their own code.
import { App, firstScreenKnown, startMainWindow } from '../App';
import { sessionStore } from '../auth/session';
import { LauncherStore } from '../games';
import { holdSessionCallsUntil } from '../games/sessionHooks';
import { installErrorHooks } from '../reports/reportError';
import { loadSignedInWindow, signedInJoined } from '../screens/shell/signedInLoader';
import { takeUpLateSignIns } from './lateSignIn';

export { App, firstScreenKnown, startMainWindow };

// The signed-in window's parts join the session as their code loads: until then the session's
// calls wait for them. A stored session that resumes wants that code at once, and so does a
// sign-in under way: its code loads while the sign-in waits for the server, not after.
export function startMainRole(): void {
  installErrorHooks();
  holdSessionCallsUntil(signedInJoined);
  takeUpLateSignIns(LauncherStore);
  const stops: (() => void)[] = [];
  const load = () => {
    for (const stop of stops.splice(0)) stop();
    void loadSignedInWindow().catch(() => {});
  };
  stops.push(
    sessionStore.subscribe((s) => s.signedIn && load()),
    LauncherStore.subscribe((s) => s.auth === 'signingIn' && load()),
  );
}
