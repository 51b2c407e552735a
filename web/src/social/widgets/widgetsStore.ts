// Which friend pop-outs are out: the two dialog-like ones and the undocked friends list. In the
// main window the widget host fills the hooks that open and close the real windows; before it
// runs (and outside the shell) showing a pop-out only sets its flag.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { FriendWidgetKind } from './protocol';

export interface FriendWidgetsState {
  open: { addFriend: boolean; sentRequests: boolean };
  undocked: boolean;
  /** A pop-out window: its actions are relayed to the main window. */
  remote: boolean;
  show(kind: FriendWidgetKind): void;
  hide(kind: FriendWidgetKind): void;
  undock(): void;
  dock(): void;
  openLink(key: string): void;
}

export interface WidgetHooks {
  open: ((kind: FriendWidgetKind) => void) | null;
  close: ((kind: FriendWidgetKind) => void) | null;
}

export interface WidgetsDeps {
  inShell: boolean;
  hooks: WidgetHooks;
  openWebLink: (key: string) => void | Promise<void>;
}

export function createFriendWidgetsStore(deps: WidgetsDeps): StoreApi<FriendWidgetsState> {
  const open = (kind: FriendWidgetKind) => {
    if (deps.inShell) deps.hooks.open?.(kind);
  };
  const close = (kind: FriendWidgetKind) => {
    if (deps.inShell) deps.hooks.close?.(kind);
  };
  return createStore<FriendWidgetsState>()((set, get) => ({
    open: { addFriend: false, sentRequests: false },
    undocked: false,
    remote: false,
    show(kind) {
      if (kind === 'friends') return get().undock();
      set({ open: { ...get().open, [kind]: true } });
      open(kind);
    },
    hide(kind) {
      if (kind === 'friends') return get().dock();
      set({ open: { ...get().open, [kind]: false } });
      close(kind);
    },
    undock() {
      set({ undocked: true });
      open('friends');
    },
    dock() {
      set({ undocked: false });
      close('friends');
    },
    openLink(key) {
      void deps.openWebLink(key);
    },
  }));
}

/** The kind's flag goes down (the window is gone or could not be made). */
export function markClosed(store: StoreApi<FriendWidgetsState>, kind: FriendWidgetKind): void {
  const s = store.getState();
  if (kind === 'friends') {
    if (s.undocked) store.setState({ undocked: false });
  } else if (s.open[kind]) {
    store.setState({ open: { ...s.open, [kind]: false } });
  }
}
