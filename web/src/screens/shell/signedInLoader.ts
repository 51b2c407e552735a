// Loads the signed-in window's code once, on the first call; the root draws the splash until it is in.
import type { ComponentType } from 'react';

type SignedInWindow = typeof import('./signedInWindow');

let loading: Promise<SignedInWindow> | null = null;
let loaded: SignedInWindow | null = null;
let markJoined: () => void = () => {};

/** Settles once the signed-in window's parts have joined the session (or its code failed to load). */
export const signedInJoined = new Promise<void>((resolve) => {
  markJoined = resolve;
});

export function loadSignedInWindow(): Promise<SignedInWindow> {
  loading ??= import('./signedInWindow').then(
    (module) => {
      loaded = module;
      markJoined();
      return module;
    },
    (error: unknown) => {
      // A later call tries again; the held session calls go on to the parts already joined.
      loading = null;
      markJoined();
      throw error;
    },
  );
  return loading;
}

/** The signed-in window, once its code is in; null before. */
export function loadedSignedInShell(): ComponentType | null {
  return loaded?.SignedInShell ?? null;
}
