import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { backendKind, chooseBackend } from './api/shared';
import { firstScreenKnown, startMainWindow } from './App';
import { sessionStore } from './auth/session';
import { installGlobalGuards } from './entry/guards';
import { roleFromQuery, type WindowRole } from './entry/roles';
import { LauncherStore } from './games';
import { holdSessionCallsUntil } from './games/sessionHooks';
import { followPrefsOfOtherWindows } from './prefs/store';
import { installErrorHooks } from './reports/reportError';
import { roleRoot } from './roles/RoleRoot';
import { loadSignedInWindow, signedInJoined } from './screens/shell/signedInLoader';
import { inShell } from './shell/env';
import { currentWindow } from './shell/window';
import './styles';
import { installDragRegions } from './styles/dragRegions';
import { ContextMenu } from './ui/ContextMenu';

// The signed-in window's parts join the session as their code loads: until then the session's
// calls wait for them. A stored session that resumes wants that code at once, and so does a
// sign-in under way: its code loads while the sign-in waits for the server, not after.
function startMainRole(): void {
  installErrorHooks();
  holdSessionCallsUntil(signedInJoined);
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

async function start() {
  installGlobalGuards();
  // The windows have no system frame: their marked regions move them through the shell.
  if (inShell) installDragRegions(() => void currentWindow().startDragging().catch(() => {}));
  const role: WindowRole = roleFromQuery(location.search);
  // Only the main window reports errors; the others follow the settings it changes.
  if (role.kind === 'main') startMainRole();
  else followPrefsOfOtherWindows();
  document.documentElement.dataset.role = role.kind === 'friendWidget' ? role.widget : role.kind;
  document.documentElement.dataset.backend = backendKind();
  await chooseBackend();
  // The start's first host calls go out before anything is drawn: their answers decide the first
  // screen, and a signed-out user's first render is the sign-in screen itself.
  if (role.kind === 'main') {
    void startMainWindow();
    await firstScreenKnown();
  }
  const root = await roleRoot(role);
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      {root}
      <ContextMenu />
    </StrictMode>,
  );
}

void start();
