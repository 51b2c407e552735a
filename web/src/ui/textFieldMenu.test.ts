import { afterEach, describe, expect, it, vi } from 'vitest';
import { isTextField, textFieldMenu } from './textFieldMenu';
import type { MenuEntry } from './menuItem';
import { UNTIL_HANG } from '../testing/waits';

function field(html: string, select?: [number, number]) {
  document.body.innerHTML = html;
  const el = document.body.firstElementChild as HTMLInputElement | HTMLTextAreaElement;
  if (select) el.setSelectionRange(select[0], select[1]);
  return el;
}

function states(el: HTMLInputElement | HTMLTextAreaElement) {
  return Object.fromEntries(
    textFieldMenu(el)
      .filter((i): i is MenuEntry => !i.sep)
      .map((i) => [i.label, i.disabled ? 'off' : 'on']),
  );
}

afterEach(() => {
  document.body.innerHTML = '';
  vi.restoreAllMocks();
});

describe('textFieldMenu', () => {
  it.each([
    ['plain, selected', '<input value="hello">', [0, 3], { Cut: 'on', Copy: 'on', Paste: 'on', 'Select All': 'on' }],
    ['plain, nothing selected', '<input value="hello">', [2, 2], { Cut: 'off', Copy: 'off', Paste: 'on', 'Select All': 'on' }],
    ['read-only, selected', '<input readonly value="hello">', [0, 5], { Cut: 'off', Copy: 'on', Paste: 'off', 'Select All': 'on' }],
    ['disabled, selected', '<textarea disabled>hello</textarea>', [1, 4], { Cut: 'off', Copy: 'on', Paste: 'off', 'Select All': 'on' }],
    ['password, selected', '<input type="password" value="secret">', [0, 6], { Cut: 'off', Copy: 'off', Paste: 'on', 'Select All': 'on' }],
  ] as const)('%s', (_name, html, sel, expected) => {
    expect(states(field(html, [sel[0], sel[1]]))).toEqual(expected);
  });

  it('has Cut, Copy, Paste, a separator and Select All in that order', () => {
    const items = textFieldMenu(field('<input value="x">'));
    expect(items.map((i) => (i.sep ? '-' : i.label))).toEqual(['Cut', 'Copy', 'Paste', '-', 'Select All']);
  });

  it('Select All focuses the field and selects everything', () => {
    const el = field('<input value="hello world">', [0, 0]);
    const selectAll = textFieldMenu(el)[4] as MenuEntry;
    selectAll.onClick!();
    expect(document.activeElement).toBe(el);
    expect([el.selectionStart, el.selectionEnd]).toEqual([0, 11]);
  });

  it('Paste inserts clipboard text as typed text, and does nothing for empty or refused reads', async () => {
    const el = field('<input value="">');
    const exec = vi.fn(() => true);
    document.execCommand = exec;
    const readText = vi.fn<() => Promise<string>>();
    Object.defineProperty(navigator, 'clipboard', { value: { readText }, configurable: true });
    const paste = textFieldMenu(el)[2] as MenuEntry;

    readText.mockResolvedValueOnce('pasted');
    paste.onClick!();
    await vi.waitFor(() => expect(exec).toHaveBeenCalledWith('insertText', false, 'pasted'), UNTIL_HANG);
    expect(document.activeElement).toBe(el);

    exec.mockClear();
    readText.mockResolvedValueOnce('');
    paste.onClick!();
    readText.mockRejectedValueOnce(new Error('denied'));
    paste.onClick!();
    await new Promise((r) => setTimeout(r, 0));
    expect(exec).not.toHaveBeenCalled();
  });
});

describe('isTextField', () => {
  it.each([
    ['<textarea></textarea>', true],
    ['<input>', true],
    ['<input type="password">', true],
    ['<input type="search">', true],
    ['<input type="checkbox">', false],
    ['<input type="radio">', false],
    ['<input type="button">', false],
    ['<input type="range">', false],
    ['<input type="file">', false],
    ['<input type="submit">', false],
    ['<div contenteditable="true"></div>', false],
    ['<button></button>', false],
  ])('%s -> %s', (html, expected) => {
    document.body.innerHTML = html;
    expect(isTextField(document.body.firstElementChild)).toBe(expected);
  });
});
