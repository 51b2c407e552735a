// Keyboard use of a menu or list that opens in a popover: the popover lives at the end of the
// document, so the focus moves into it when it opens and back to its button when it closes.
import { useEffect, type KeyboardEvent, type RefObject } from 'react';

const ITEMS = '[role="menuitem"]:not(:disabled):not([aria-disabled="true"]), [role="option"]:not(:disabled):not([aria-disabled="true"])';

function items(list: HTMLElement | null): HTMLElement[] {
  return list ? [...list.querySelectorAll<HTMLElement>(ITEMS)] : [];
}

/** While `open`, the focus goes to the list's selected item, else its first one, a frame after it shows. */
export function useFocusOnOpen(open: boolean, list: RefObject<HTMLElement | null>): void {
  useEffect(() => {
    if (!open) return;
    const frame = requestAnimationFrame(() => {
      const all = items(list.current);
      (all.find((el) => el.getAttribute('aria-selected') === 'true') ?? all[0])?.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [open, list]);
}

/**
 * The list's keys: arrows, Home and End move between its items; Escape closes it and only it;
 * Tab closes it and goes on from the button that opened it.
 */
export function menuKeyHandler(list: RefObject<HTMLElement | null>, trigger: RefObject<HTMLElement | null>, close: () => void) {
  return (e: KeyboardEvent<HTMLElement>) => {
    const all = items(list.current);
    const at = all.indexOf(document.activeElement as HTMLElement);
    const focus = (i: number) => all[(i + all.length) % all.length]?.focus();
    switch (e.key) {
      case 'ArrowDown':
        e.preventDefault();
        focus(at + 1);
        break;
      case 'ArrowUp':
        e.preventDefault();
        focus(at < 0 ? -1 : at - 1);
        break;
      case 'Home':
        e.preventDefault();
        focus(0);
        break;
      case 'End':
        e.preventDefault();
        focus(-1);
        break;
      case 'Escape':
        e.preventDefault();
        e.stopPropagation();
        close();
        trigger.current?.focus();
        break;
      case 'Tab':
        close();
        trigger.current?.focus();
        break;
    }
  };
}
