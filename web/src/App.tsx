// The main window's root: it runs the start sequence once, then shows the splash while a stored
// sign-in resumes, the sign-in screen while signed out, and the signed-in window after. The
// signed-in window's code loads apart: as soon as a sign-in starts or a stored session resumes
// (the entry asks for it then), never for a window that stays at the sign-in screen, whose web
// process would only hold it; until it is in, a signed-in user sees the splash.
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import { sessionStore } from './auth/session';
import { games, LauncherStore } from './games';
import { selfUpdate } from './screens/selfUpdateLink';
import { LoginScreen } from './screens/shell/LoginScreen';
import { loadedSignedInShell, loadSignedInWindow } from './screens/shell/signedInLoader';
import { Splash } from './screens/shell/Splash';
import { WindowControls } from './screens/shell/WindowControls';
import './screens/screens.css';

// The splash's line: the start sequence sets it, and may run before the first render.
const splashLine = createStore<{ version: string }>()(() => ({ version: '' }));

/** The main window's start sequence, once per page; the entry starts it before the first render. */
export function startMainWindow(): Promise<void> {
  return games.runStartSequence({
    selfUpdate: selfUpdate().steps,
    showSplash: (version) => splashLine.setState({ version }),
  });
}

// The longest the first render waits for the start to say which screen comes first.
export const FIRST_SCREEN_WAIT = 250;

/**
 * Settles once the first screen is known: the sign-in screen or the signed-in window (the start
 * has decided), the splash (a stored session is resuming, or the launcher updates itself), or
 * FIRST_SCREEN_WAIT has passed. Drawn first, the sign-in screen needs no splash drawn before it.
 */
export function firstScreenKnown(): Promise<void> {
  return new Promise((resolve) => {
    const known = () =>
      LauncherStore.getState().auth !== 'starting' || sessionStore.getState().signedIn || splashLine.getState().version !== '';
    const stops: (() => void)[] = [];
    const check = () => {
      if (!known()) return;
      done();
    };
    const done = () => {
      clearTimeout(timer);
      for (const stop of stops) stop();
      resolve();
    };
    const timer = setTimeout(done, FIRST_SCREEN_WAIT);
    stops.push(LauncherStore.subscribe(check), sessionStore.subscribe(check), splashLine.subscribe(check));
    check();
  });
}

function useSignedInShell() {
  const [shell, setShell] = useState(loadedSignedInShell);
  useEffect(() => {
    if (shell) return;
    let gone = false;
    loadSignedInWindow().then(
      (module) => !gone && setShell(() => module.SignedInShell),
      (error: unknown) => console.error('the signed-in window failed to load:', error),
    );
    return () => {
      gone = true;
    };
  }, [shell]);
  return shell;
}

function SignedIn({ splash }: { splash: string }) {
  const Shell = useSignedInShell();
  return Shell ? <Shell /> : <Splash version={splash} />;
}

export function App() {
  const auth = useStore(LauncherStore, (s) => s.auth);
  const splash = useStore(splashLine, (s) => s.version);

  useEffect(() => {
    // Once per page: a second run of this effect (strict mode) meets the same start.
    void startMainWindow();
  }, []);

  const signedOut = auth !== 'starting' && auth !== 'signedIn';
  // The window's first screen is drawn as it is: the window appearing is its entrance, and a fade
  // from nothing would only show the heading later. The sign-in card rises in whenever it takes
  // another screen's place (the splash, or the signed-in window at a sign-out).
  const [plainSignIn, setPlainSignIn] = useState(signedOut);
  if (plainSignIn && auth === 'signedIn') setPlainSignIn(false);

  if (auth === 'starting') return <Splash version={splash} />;
  if (auth !== 'signedIn') {
    return (
      <div className="app login-app">
        <WindowControls />
        <LoginScreen entrance={!plainSignIn} />
      </div>
    );
  }
  return <SignedIn splash={splash} />;
}
