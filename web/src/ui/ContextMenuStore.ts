import { createStore } from 'zustand/vanilla';
import { useStore } from 'zustand';
import type { MenuItem } from './menuItem';

export type MenuAnchor = Element | { x: number; y: number };

export interface ContextMenuState {
  open: boolean;
  x: number;
  y: number;
  items: MenuItem[];
  /**
   * Opens the window's menu, replacing any open one: under an element (its left edge, just
   * below it) or at a point.
   */
  show: (anchor: MenuAnchor, items: MenuItem[]) => void;
  /** Closes the menu; its items stay for the closing animation. */
  close: () => void;
}

/** Gap between an anchor element's bottom edge and the menu. */
const BELOW_ANCHOR = 2;

function anchorPoint(anchor: MenuAnchor): { x: number; y: number } {
  if (typeof Element !== 'undefined' && anchor instanceof Element) {
    const r = anchor.getBoundingClientRect();
    return { x: r.left, y: r.bottom + BELOW_ANCHOR };
  }
  const { x, y } = anchor as { x: number; y: number };
  return { x, y };
}

export const ContextMenuStore = createStore<ContextMenuState>()((set, get) => ({
  open: false,
  x: 0,
  y: 0,
  items: [],
  show: (anchor, items) => set({ open: true, ...anchorPoint(anchor), items }),
  close: () => {
    if (get().open) set({ open: false });
  },
}));

export function useContextMenuStore<T>(selector: (s: ContextMenuState) => T): T {
  return useStore(ContextMenuStore, selector);
}
