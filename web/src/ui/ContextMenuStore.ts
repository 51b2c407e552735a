import { createStore } from 'zustand/vanilla';
import { useStore } from 'zustand';
import type { MenuItem } from './menuItem';

export interface ContextMenuState {
  open: boolean;
  x: number;
  y: number;
  items: MenuItem[];
}

export const ContextMenuStore = createStore<ContextMenuState>()(() => ({
  open: false,
  x: 0,
  y: 0,
  items: [],
}));

export function useContextMenuStore<T>(selector: (s: ContextMenuState) => T): T {
  return useStore(ContextMenuStore, selector);
}

/** Gap between an anchor element's bottom edge and the menu. */
const BELOW_ANCHOR = 2;

/**
 * Opens the window's menu, replacing any open one: under an element (its left edge, just
 * below it) or at a point.
 */
export function showContextMenu(anchor: Element | { x: number; y: number }, items: MenuItem[]): void {
  let x: number;
  let y: number;
  if (typeof Element !== 'undefined' && anchor instanceof Element) {
    const r = anchor.getBoundingClientRect();
    x = r.left;
    y = r.bottom + BELOW_ANCHOR;
  } else {
    ({ x, y } = anchor as { x: number; y: number });
  }
  ContextMenuStore.setState({ open: true, x, y, items });
}

/** Closes the menu; its items stay for the closing animation. */
export function closeContextMenu(): void {
  if (ContextMenuStore.getState().open) ContextMenuStore.setState({ open: false });
}

export function isContextMenuOpen(): boolean {
  return ContextMenuStore.getState().open;
}
