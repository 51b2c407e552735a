import './entry/fetchAhead';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { backendKind, chooseBackend } from './api/shared';
import { installGlobalGuards } from './entry/guards';
import { roleFromQuery, type WindowRole } from './entry/roles';
import { followPrefsOfOtherWindows } from './prefs/store';
import { roleRoot } from './roles/RoleRoot';
import { inShell } from './shell/env';
import { currentWindow } from './shell/window';
import './styles';
import { installDragRegions } from './styles/dragRegions';
import { ContextMenu } from './ui/ContextMenu';

async function start() {
  installGlobalGuards();
  // The windows have no system frame: their marked regions move them through the shell.
  if (inShell) installDragRegions(() => void currentWindow().startDragging().catch(() => {}));
  const role: WindowRole = roleFromQuery(location.search);
  // Only the main window reports errors; the others follow the settings it changes.
  const main = role.kind === 'main' ? await import('./entry/mainRole') : null;
  if (main) main.startMainRole();
  else followPrefsOfOtherWindows();
  document.documentElement.dataset.role = role.kind === 'friendWidget' ? role.widget : role.kind;
  document.documentElement.dataset.backend = backendKind();
  await chooseBackend();
  // The start's first host calls go out before anything is drawn: their answers decide the first
  // screen, and a signed-out user's first render is the sign-in screen itself.
  if (main) {
    void main.startMainWindow();
    await main.firstScreenKnown();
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
