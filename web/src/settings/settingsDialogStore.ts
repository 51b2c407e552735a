// Whether the settings dialog is open, on which section, and what it should bring into view.
import { createStore } from 'zustand/vanilla';

/** The sections in the order the dialog lists them. */
export const SETTINGS_SECTIONS = ['app', 'downloads', 'games', 'channels', 'friends', 'voice', 'notifications', 'about'] as const;

export type SettingsSection = (typeof SETTINGS_SECTIONS)[number];

/** The settings a section can bring into view when it opens. */
export const SETTINGS_FOCUS_KEYS = ['limitLatest', 'limitPre'] as const;

export interface SettingsDialogState {
  open: boolean;
  section: SettingsSection;
  /** The game selected in the game settings section. */
  game: string | null;
  /** A setting the section highlights once, such as "limitLatest". */
  focus: string | null;
  show: (section?: SettingsSection | string | null, game?: string | null, focus?: string | null) => void;
  clearFocus: () => void;
  /** Closes the dialog and keeps the section for the next opening. */
  close: () => void;
  setSection: (section: SettingsSection) => void;
}

export function isSettingsSection(value: unknown): value is SettingsSection {
  return typeof value === 'string' && (SETTINGS_SECTIONS as readonly string[]).includes(value);
}

// Callers include a pop-out window's relayed call, so what arrives is checked here, once.
const knownFocus = (focus: unknown): string | null =>
  typeof focus === 'string' && (SETTINGS_FOCUS_KEYS as readonly string[]).includes(focus) ? focus : null;

export const SettingsDialogStore = createStore<SettingsDialogState>()((set) => ({
  open: false,
  section: 'app',
  game: null,
  focus: null,
  show: (section, game = null, focus = null) =>
    set({
      open: true,
      section: isSettingsSection(section) ? section : 'app',
      game: typeof game === 'string' && game !== '' ? game : null,
      focus: knownFocus(focus),
    }),
  clearFocus: () => set({ focus: null }),
  close: () => set({ open: false }),
  setSection: (section) => set({ section: isSettingsSection(section) ? section : 'app' }),
}));
