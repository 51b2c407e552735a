// The settings feature's place in the signed-in window.
import { fillShellSlot } from '../screens/shell/slots';
import { SettingsDialog } from './SettingsDialog';

export { SettingsDialog } from './SettingsDialog';

/** Puts the settings dialog into the signed-in window; the root calls it once. */
export function registerSettingsDialog(): void {
  fillShellSlot('settingsDialog', SettingsDialog);
}
