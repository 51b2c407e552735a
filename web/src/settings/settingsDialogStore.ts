// Whether the settings dialog is open, on which section, and what it should bring into view.
import { createStore } from 'zustand/vanilla';

export const SETTINGS_SECTIONS = ['app', 'downloads', 'games', 'friends', 'voice', 'notifications', 'channels', 'about'] as const;

export type SettingsSection = (typeof SETTINGS_SECTIONS)[number];

export interface SettingsDialogState {
  open: boolean;
  section: SettingsSection;
  /** The game selected in the game settings section. */
  game: string | null;
  /** A setting the section highlights once, such as "limitLatest". */
  focus: string | null;
  show: (section?: SettingsSection, game?: string | null, focus?: string | null) => void;
  clearFocus: () => void;
  /** Closes the dialog and keeps the section for the next opening. */
  close: () => void;
  setSection: (section: SettingsSection) => void;
}

export const SettingsDialogStore = createStore<SettingsDialogState>()((set) => ({
  open: false,
  section: 'app',
  game: null,
  focus: null,
  show: (section = 'app', game = null, focus = null) => set({ open: true, section, game, focus }),
  clearFocus: () => set({ focus: null }),
  close: () => set({ open: false }),
  setSection: (section) => set({ section }),
}));
