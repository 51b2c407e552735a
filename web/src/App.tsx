// The main window's root: it runs the start sequence once, then shows the splash while a stored
// sign-in resumes, the sign-in screen while signed out, and the signed-in window after.
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { games, LauncherStore } from './games';
import { registerScreenDialogs } from './screens/dialogs/registerDialogs';
import { selfUpdate } from './screens/selfUpdateLink';
import { LoginScreen } from './screens/shell/LoginScreen';
import { SignedInShell } from './screens/shell/SignedInShell';
import { Splash } from './screens/shell/Splash';
import { WindowControls } from './screens/shell/WindowControls';
import { registerSettingsDialog } from './settings';
import './screens/screens.css';

registerScreenDialogs();
registerSettingsDialog();

export function App() {
  const auth = useStore(LauncherStore, (s) => s.auth);
  const [splash, setSplash] = useState('');

  useEffect(() => {
    // Once per page: a second run of this effect (strict mode) meets the same start.
    void games.runStartSequence({ selfUpdate: selfUpdate().steps, showSplash: setSplash });
  }, []);

  if (auth === 'starting') return <Splash version={splash} />;
  if (auth !== 'signedIn') {
    return (
      <div className="app login-app">
        <WindowControls />
        <LoginScreen />
      </div>
    );
  }
  return <SignedInShell />;
}
