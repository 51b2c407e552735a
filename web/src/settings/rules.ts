// What the settings sections compute from their controls: the lists' texts read as values, the
// limit fields' digits, the notes under buttons, and the pair of start-up switches.
import { parseKbps } from '../games/rules/builds';
import type { Prefs, PrefsGroup } from '../prefs/prefs';
import type { SettingsSection } from './settingsDialogStore';

/** Sections without "Reset to Defaults". */
export const NO_RESET_SECTIONS: readonly SettingsSection[] = ['about', 'channels'];

/** The preference group a section's "Reset to Defaults" restores; null for the sections without one. */
export function resetGroupOf(section: SettingsSection): PrefsGroup | null {
  return NO_RESET_SECTIONS.includes(section) ? null : (section as PrefsGroup);
}

const firstWord = (text: string) => text.trim().split(/\s+/)[0] ?? '';

export function onGameLaunchOf(text: string): Prefs['onGameLaunch'] {
  const word = firstWord(text);
  return word === 'Keep' ? 'keep' : word === 'Minimize' ? 'tray' : 'close';
}

export function onCloseOf(text: string): Prefs['onClose'] {
  return firstWord(text) === 'Minimize' ? 'tray' : 'exit';
}

export function startViewOf(text: string): Prefs['startView'] {
  const word = firstWord(text);
  return word === 'Home' ? 'home' : word === 'All' ? 'games' : 'last';
}

export function hideOfflineOf(text: string): Prefs['hideOffline'] {
  if (firstWord(text) === 'More') return '30d';
  return text === 'All' ? 'all' : 'off';
}

/** What a limit field keeps of the typed text: its digits, at most 8. */
export function limitDigits(text: string): string {
  return text.replace(/\D+/g, '').slice(0, 8);
}

/** The "about N MB/s" note of a limit field; empty without a limit. */
export function limitNote(value: string): string {
  const kbps = parseKbps(value);
  return kbps > 0 ? `about ${(kbps / 1024).toFixed(1)} MB/s` : '';
}

export function dismissedNote(count: number): string {
  if (count === 0) return 'Nothing is hidden.';
  return `${count} hidden message${count === 1 ? '' : 's'} will show again.`;
}

/** Starting with the computer off takes the minimised start with it; on again leaves it off. */
export function startWithComputerPatch(on: boolean): Partial<Prefs> {
  return on ? { startWithWindows: true } : { startWithWindows: false, startMinimized: false };
}
