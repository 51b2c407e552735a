// The voice keys: which keyboard codes may be bound, how a code is shown, and whether the
// microphone would be open with the current mode and key state.
import type { Prefs } from '../../prefs/prefs';

export function isBindableKey(code: string): boolean {
  return code !== '' && code !== 'Escape' && code !== 'MetaLeft' && code !== 'MetaRight';
}

const KEY_LABELS: Readonly<Record<string, string>> = {
  Space: 'Space',
  Backquote: '`',
  Minus: '-',
  Equal: '=',
  BracketLeft: '[',
  BracketRight: ']',
  Backslash: '\\',
  Semicolon: ';',
  Quote: "'",
  Comma: ',',
  Period: '.',
  Slash: '/',
  Home: 'Home',
  PageUp: 'Page Up',
  ArrowUp: 'Up',
  ArrowLeft: 'Left',
  ControlLeft: 'Left Ctrl',
  ControlRight: 'Right Ctrl',
  ShiftLeft: 'Left Shift',
  ShiftRight: 'Right Shift',
  AltLeft: 'Left Alt',
  AltRight: 'Right Alt',
  CapsLock: 'Caps Lock',
  Tab: 'Tab',
  Enter: 'Enter',
  Backspace: 'Backspace',
  Insert: 'Insert',
  Delete: 'Delete',
  End: 'End',
  PageDown: 'Page Down',
  ArrowDown: 'Down',
  ArrowRight: 'Right',
};

export function keyLabel(code: string): string {
  if (code === '') return 'Not set';
  const letter = /^Key([A-Z])$/.exec(code);
  if (letter) return letter[1];
  const digit = /^Digit([0-9])$/.exec(code);
  if (digit) return digit[1];
  if (code.startsWith('Numpad')) return `Numpad ${code.slice('Numpad'.length)}`;
  return Object.hasOwn(KEY_LABELS, code) ? KEY_LABELS[code] : code;
}

export function micOpen(mode: Prefs['voiceMode'], muted: boolean, held: boolean): boolean {
  if (muted) return false;
  return mode === 'open' ? true : held;
}

export function voiceStateLine(mode: Prefs['voiceMode'], muted: boolean, open: boolean): string {
  if (muted) return 'Muted';
  if (open) return 'Your microphone is open';
  if (mode === 'ptt') return 'Hold your push to talk key to talk';
  return 'Your microphone is closed';
}
