// Loads the signed-in window's code once, on the first call; the root draws the splash until it is in.
import type { ComponentType } from 'react';
import { longDateText } from '../../common/longDate';
import { loadSignedInFaces } from '../../styles/firstScreenFaces';

type SignedInWindow = typeof import('./signedInWindow');

let loading: Promise<SignedInWindow> | null = null;
let loaded: SignedInWindow | null = null;
let markJoined: () => void = () => {};

/** Settles once the signed-in window's parts have joined the session (or its code failed to load). */
export const signedInJoined = new Promise<void>((resolve) => {
  markJoined = resolve;
});

/**
 * The system locale's date format costs tens of milliseconds to build, the first time in a web
 * process (the locale's data is loaded then), and the game page's news dates need it on the
 * signed-in window's first render: it is built while that window's code loads (a sign-in waits
 * for the player's browser meanwhile), when the page is idle where the engine says so, so the
 * sign-in's own steps are not held up.
 */
function prepareDateFormat(): void {
  const build = () => void longDateText(new Date());
  if (typeof requestIdleCallback === 'function') requestIdleCallback(build);
  else setTimeout(build, 0);
}

// The signed-in window's styles, asked for ahead of its code so that their sheet comes before the
// sheets of the parts it shares with the friend pop-outs, as the first screen's own sheet does.
const loadStyles = () => import('../signedIn.css');

export function loadSignedInWindow(): Promise<SignedInWindow> {
  if (!loading && !loaded) {
    prepareDateFormat();
    loadSignedInFaces();
  }
  loading ??= Promise.all([loadStyles(), import('./signedInWindow')]).then(
    ([, module]) => {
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
