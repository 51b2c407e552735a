// The small windows drawn inside the main window: a friend's profile and a friend's friends.
// They stack, cascade, minimise to tabs and stay inside the main window when it shrinks.
import { createStore, type StoreApi } from 'zustand/vanilla';

export type FloatKind = 'profile' | 'friendsOf';

export const FLOAT_SIZES: Record<FloatKind, { width: number; height: number }> = {
  profile: { width: 320, height: 700 },
  friendsOf: { width: 481, height: 618 },
};
export const FLOAT_MARGIN = 8;
export const CASCADE_STEP = 24;

export interface FloatWin {
  id: string;
  kind: FloatKind;
  userId: string;
  x: number;
  y: number;
  z: number;
  min: boolean;
}

export interface FloatingState {
  wins: FloatWin[];
  top: number;
  open(kind: FloatKind, userId: string): void;
  close(id: string): void;
  focus(id: string): void;
  move(id: string, x: number, y: number): void;
  minimise(id: string, on: boolean): void;
}

export interface FloatingDeps {
  view: () => { width: number; height: number };
  /** The docked friends column's width now, 0 when it is not shown. */
  columnWidth: () => number;
}

/** The frame's height in a view H high: its own, or the view less two margins. */
export function floatHeight(h: number, viewH: number): number {
  return Math.min(h, viewH - 2 * FLOAT_MARGIN);
}

export function clampFloatPosition(x: number, y: number, w: number, h: number, viewW: number, viewH: number): { x: number; y: number } {
  const m = FLOAT_MARGIN;
  return {
    x: Math.round(Math.min(Math.max(m, x), Math.max(m, viewW - w - m))),
    y: Math.round(Math.min(Math.max(m, y), Math.max(m, viewH - floatHeight(h, viewH) - m))),
  };
}

export function createFloatingStore(deps: FloatingDeps): StoreApi<FloatingState> {
  return createStore<FloatingState>()((set, get) => {
    const place = (kind: FloatKind, x: number, y: number) => {
      const { width, height } = FLOAT_SIZES[kind];
      const view = deps.view();
      return clampFloatPosition(x, y, width, height, view.width, view.height);
    };
    const update = (id: string, patch: (w: FloatWin) => Partial<FloatWin>) =>
      set({ wins: get().wins.map((w) => (w.id === id ? { ...w, ...patch(w) } : w)) });
    return {
      wins: [],
      top: 1,
      open(kind, userId) {
        const id = `${kind}:${userId}`;
        const z = get().top + 1;
        if (get().wins.some((w) => w.id === id)) {
          set({ top: z });
          update(id, () => ({ z, min: false }));
          return;
        }
        const n = get().wins.length;
        const view = deps.view();
        const start =
          kind === 'profile'
            ? { x: (view.width - 320) / 2, y: (view.height - 700) * 0.36 }
            : { x: (view.width - deps.columnWidth() - 481) / 2, y: (view.height - 618) / 2 };
        const p = place(kind, start.x + n * CASCADE_STEP, start.y + n * CASCADE_STEP);
        set({ wins: [...get().wins, { id, kind, userId, x: p.x, y: p.y, z, min: false }], top: z });
      },
      close(id) {
        set({ wins: get().wins.filter((w) => w.id !== id) });
      },
      focus(id) {
        const z = get().top + 1;
        set({ top: z });
        update(id, () => ({ z }));
      },
      move(id, x, y) {
        update(id, (w) => place(w.kind, x, y));
      },
      minimise(id, on) {
        update(id, () => ({ min: on }));
      },
    };
  });
}
