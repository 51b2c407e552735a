import type { MenuItem } from './menuItem';

const NOT_TEXT = new Set(['checkbox', 'radio', 'button', 'range', 'file', 'submit']);

export type TextField = HTMLInputElement | HTMLTextAreaElement;

/** A multi-line text area, or an input that takes typed text. */
export function isTextField(el: unknown): el is TextField {
  if (typeof HTMLElement === 'undefined') return false;
  if (el instanceof HTMLTextAreaElement) return true;
  return el instanceof HTMLInputElement && !NOT_TEXT.has(el.type.toLowerCase());
}

/** Cut, Copy, Paste, a separator and Select All for `field`. */
export function textFieldMenu(field: TextField): MenuItem[] {
  // Inputs without a caret (e.g. e-mail) report null for both ends: no selection.
  const hasSelection = field.selectionStart !== field.selectionEnd;
  const locked = field.readOnly || field.disabled;
  const secret = field instanceof HTMLInputElement && field.type.toLowerCase() === 'password';
  const doc = field.ownerDocument;
  return [
    {
      label: 'Cut',
      disabled: !hasSelection || locked || secret,
      onClick: () => {
        field.focus();
        doc.execCommand('cut');
      },
    },
    {
      label: 'Copy',
      disabled: !hasSelection || secret,
      onClick: () => {
        field.focus();
        doc.execCommand('copy');
      },
    },
    {
      label: 'Paste',
      disabled: locked,
      onClick: () => {
        field.focus();
        void pasteInto(field);
      },
    },
    { sep: true },
    {
      label: 'Select All',
      onClick: () => {
        field.focus();
        field.select();
      },
    },
  ];
}

async function pasteInto(field: TextField): Promise<void> {
  let text: string;
  try {
    text = await navigator.clipboard.readText();
  } catch {
    return; // A refused clipboard does nothing.
  }
  if (!text) return;
  // As typed text, so the field's undo history and input events behave as for typing.
  if (field.ownerDocument.activeElement !== field) field.focus();
  field.ownerDocument.execCommand('insertText', false, text);
}
