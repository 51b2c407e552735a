// The main window's dialogs of the game pages and the product menu, by their ids.
import { createElement } from 'react';
import { registerDialogView } from '../../ui';
import { FeedbackDialog } from './FeedbackDialog';
import { InstallDialog } from './InstallDialog';
import { RelocateDialog } from './RelocateDialog';
import { RepairDialog } from './RepairDialog';
import { TourDialog } from './TourDialog';
import { UninstallDialog } from './UninstallDialog';
import { UpdatesDialog } from './UpdatesDialog';
import { VersionDialog } from './VersionDialog';

let registered = false;

export function registerScreenDialogs(): void {
  if (registered) return;
  registered = true;
  const forKey = (render: (key: string, close: () => void) => ReturnType<typeof createElement>) => ({
    needsTarget: true,
    render: (target: string | null, close: () => void) => (target === null ? null : render(target, close)),
  });
  registerDialogView('install', forKey((key, close) => createElement(InstallDialog, { key, installKey: key, close })));
  registerDialogView('relocate', forKey((key, close) => createElement(RelocateDialog, { key, installKey: key, close })));
  registerDialogView('version', forKey((key) => createElement(VersionDialog, { key, installKey: key })));
  registerDialogView('repair', forKey((key, close) => createElement(RepairDialog, { key, installKey: key, close })));
  registerDialogView('uninstall', forKey((key, close) => createElement(UninstallDialog, { key, installKey: key, close })));
  registerDialogView('updates', { render: () => createElement(UpdatesDialog) });
  registerDialogView('feedback', { render: (_t, close) => createElement(FeedbackDialog, { key: 'feedback', kind: 'feedback', close }) });
  registerDialogView('bug', { render: (_t, close) => createElement(FeedbackDialog, { key: 'bug', kind: 'bug', close }) });
  registerDialogView('tour', { render: (_t, close) => createElement(TourDialog, { close }) });
}
