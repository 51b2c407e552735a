// The sign-in card: the user signs in on the Tarnwick login page in the system browser.
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { openLink } from '../../auth/linkPolicy';
import { LauncherStore } from '../../games';
import { webLinks } from '../../links/webLinks';
import logo from './logo.svg';

/** `entrance`: the card rises in; false where it is the window's first screen. */
export function LoginScreen({ entrance = true }: { entrance?: boolean }) {
  const { auth, loginError } = useStore(LauncherStore, useShallow((s) => ({ auth: s.auth, loginError: s.loginError })));
  const waiting = auth === 'signingIn';
  return (
    <div className={entrance ? 'login-card rise-in' : 'login-card'}>
      <img className="login-logo" src={logo} alt="Tarnwick" width={200} />
      <h1>Tarnwick Games</h1>
      <button type="button" className="btn-orange btn-lg" disabled={waiting} onClick={() => void LauncherStore.getState().signIn()}>
        {waiting ? 'Waiting for your browser...' : 'Log in with Tarnwick'}
      </button>
      {loginError ? (
        <p className="error-line selectable" role="alert">
          {loginError}
        </p>
      ) : null}
      <p className="login-hint">You log in on the Tarnwick login page in your browser, then come straight back here.</p>
      <div className="login-links">
        <button type="button" className="link" onClick={() => void openLink(webLinks.signup)}>
          Create a free account
        </button>
        <button type="button" className="link" onClick={() => void openLink(webLinks.forgot)}>
          Can't log in?
        </button>
      </div>
    </div>
  );
}
