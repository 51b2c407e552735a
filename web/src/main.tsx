import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { backendKind, chooseBackend } from './api/shared';
import { installGlobalGuards } from './entry/guards';
import { roleFromQuery } from './entry/roles';
import { followPrefsOfOtherWindows } from './prefs/store';
import { installErrorHooks } from './reports/reportError';
import { RoleRoot } from './roles/RoleRoot';
import { inShell } from './shell/env';
import { currentWindow } from './shell/window';
import './styles';
import { installDragRegions } from './styles/dragRegions';
import { ContextMenu } from './ui/ContextMenu';
import { registerSocialDialogs } from './social/views/SocialDialogs';
import { joinChatSession } from './chat/session';

async function start() {
  installGlobalGuards();
  // The windows have no system frame: their marked regions move them through the shell.
  if (inShell) installDragRegions(() => void currentWindow().startDragging().catch(() => {}));
  const role = roleFromQuery(location.search);
  // Only the main window reports errors; the others follow the settings it changes.
  if (role.kind === 'main') {
    installErrorHooks();
    registerSocialDialogs();
    joinChatSession();
  } else followPrefsOfOtherWindows();
  document.documentElement.dataset.role = role.kind === 'friendWidget' ? role.widget : role.kind;
  document.documentElement.dataset.backend = backendKind();
  await chooseBackend();
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <RoleRoot role={role} />
      <ContextMenu />
    </StrictMode>,
  );
}

void start();
