// The friends column folds to a narrow rail while the window is narrow, unless the player chose
// otherwise: a column the player collapsed stays collapsed; one the player expanded follows the
// width again at the next crossing of the breakpoint.
import { createStore, type StoreApi } from 'zustand/vanilla';

export interface RailState {
  collapsed: boolean;
  below: boolean;
  stay: boolean;
  toggle(): void;
  resized(width: number): void;
}

export function createRailStore(width: number, breakpoint: number): StoreApi<RailState> {
  const below = width < breakpoint;
  return createStore<RailState>()((set, get) => ({
    collapsed: below,
    below,
    stay: false,
    toggle() {
      const collapsed = !get().collapsed;
      set({ collapsed, stay: collapsed });
    },
    resized(w) {
      const now = w < breakpoint;
      if (now === get().below) return;
      set(get().stay ? { below: now } : { below: now, collapsed: now });
    },
  }));
}
