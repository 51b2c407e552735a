// Browser behaviours that do not belong in a desktop program: its context menu, reload, print,
// find, zoom, view-source and developer keys.
import { ContextMenuStore } from '../ui/ContextMenuStore';
import { isTextField, textFieldMenu } from '../ui/textFieldMenu';

const PLAIN_CTRL_KEYS = new Set(['p', 's', 'u', 'o', 'f', 'g', 'j', '+', '-', '=', '0']);
const SHIFT_CTRL_KEYS = new Set(['p', 's', 'i', 'j', 'c']);
const ALWAYS_BLOCKED = new Set(['f3', 'f5', 'f7', 'f12']);

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

export function isBlockedKey(e: KeyLike): boolean {
  const key = (e.key ?? '').toLowerCase();
  if (ALWAYS_BLOCKED.has(key)) return true;
  if (!(e.ctrlKey || e.metaKey) || e.altKey) return false;
  if (key === 'r') return true;
  return e.shiftKey ? SHIFT_CTRL_KEYS.has(key) : PLAIN_CTRL_KEYS.has(key);
}

export function installGlobalGuards(target: Window = window): void {
  target.addEventListener(
    'contextmenu',
    (e) => {
      e.preventDefault();
      // Text fields get the app's own Cut, Copy, Paste and Select All.
      if (isTextField(e.target)) ContextMenuStore.getState().show({ x: e.clientX, y: e.clientY }, textFieldMenu(e.target));
    },
    { capture: true },
  );
  target.addEventListener(
    'keydown',
    (e) => {
      if (isBlockedKey(e)) {
        e.preventDefault();
        e.stopPropagation();
      }
    },
    { capture: true },
  );
  target.addEventListener(
    'wheel',
    (e) => {
      if (e.ctrlKey) e.preventDefault();
    },
    { passive: false },
  );
}
