import './entry/fetchAhead';
import { StrictMode } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { backendKind, chooseBackend } from './api/shared';
import { traceMark } from './common/traceMark';
import { installGlobalGuards } from './entry/guards';
import { roleFromQuery, type WindowRole } from './entry/roles';
import { followPrefsOfOtherWindows } from './prefs/store';
import { roleRoot, startRoleEarly } from './roles/RoleRoot';
import { inShell } from './shell/env';
import { currentWindow } from './shell/window';
import './styles';
import { installDragRegions } from './styles/dragRegions';
import { loadFirstScreenFaces } from './styles/firstScreenFaces';
import { ContextMenu } from './ui/ContextMenu';

async function start() {
  traceMark('tw-start-entry');
  installGlobalGuards();
  // The windows have no system frame: their marked regions move them through the shell.
  if (inShell) installDragRegions(() => void currentWindow().startDragging().catch(() => {}));
  const role: WindowRole = roleFromQuery(location.search);
  if (role.kind === 'main') loadFirstScreenFaces();
  const early = startRoleEarly(role).catch(() => {});
  // Only the main window reports errors; the others follow the settings it changes.
  const main = role.kind === 'main' ? await import('./entry/mainRole') : null;
  if (main) {
    traceMark('tw-start-main-role-loaded');
    main.startMainRole();
  } else followPrefsOfOtherWindows();
  document.documentElement.dataset.role = role.kind === 'friendWidget' ? role.widget : role.kind;
  document.documentElement.dataset.backend = backendKind();
  await chooseBackend();
  traceMark('tw-start-backend-chosen');
  // The start's first host calls go out before anything is drawn: their answers decide the first
  // screen, and a signed-out user's first render is the sign-in screen itself.
  if (main) {
    void main.startMainWindow();
    await main.firstScreenKnown();
  }
  const [root] = await Promise.all([roleRoot(role), early]);
  traceMark('tw-start-first-render');
  const reactRoot = createRoot(document.getElementById('root')!);
  // Rendered at once rather than in a task of React's scheduler: the first screen is what the
  // window waits for, and other tasks (the answers of the start's calls) would come first.
  flushSync(() =>
    reactRoot.render(
      <StrictMode>
        {root}
        <ContextMenu />
      </StrictMode>,
    ),
  );
}

void start();
