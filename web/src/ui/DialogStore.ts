import { createStore } from 'zustand/vanilla';
import { useStore } from 'zustand';

export const DIALOG_IDS = [
  'avatar',
  'updates',
  'feedback',
  'bug',
  'tour',
  'uninstall',
  'install',
  'relocate',
  'version',
  'repair',
  'blockList',
  'friendNote',
  'friendRemove',
  'friendBlock',
  'realIdUpgrade',
  'realIdRemove',
] as const;

export type DialogId = (typeof DIALOG_IDS)[number];

export interface DialogState {
  open: DialogId | null;
  /** An install key or a user id, depending on the dialog. */
  target: string | null;
  /** Shows the dialog, replacing any other: one modal at a time. */
  show: (id: DialogId, target?: string | null) => void;
  close: () => void;
}

export const DialogStore = createStore<DialogState>()((set) => ({
  open: null,
  target: null,
  show: (id, target) => set({ open: id, target: target ?? null }),
  close: () => set({ open: null, target: null }),
}));

export function useDialogStore<T>(selector: (s: DialogState) => T): T {
  return useStore(DialogStore, selector);
}
