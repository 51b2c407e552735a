// The main window's start view: the sign-in state and the signed-in account.
import { useEffect } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { webLinks } from './links/webLinks';
import { openLink } from './auth/linkPolicy';
import { startStore } from './start/startStore';
import { card, frame, linkButton, muted, wide } from './roles/look';

export function App() {
  const { phase, account, error } = useStore(
    startStore,
    useShallow((s) => ({ phase: s.phase, account: s.account, error: s.error })),
  );

  useEffect(() => {
    void startStore.getState().start();
  }, []);

  if (phase === 'starting') return <main style={frame} aria-busy="true" />;

  if (phase === 'signedIn' && account) {
    return (
      <main style={frame}>
        <h1>Tarnwick</h1>
        <p data-testid="account">Signed in as {account.battleTag}</p>
        <button className="btn-grey" style={wide} onClick={() => void startStore.getState().signOut()}>
          Sign Out
        </button>
      </main>
    );
  }

  const signingIn = phase === 'signingIn';
  return (
    <main style={frame}>
      <div style={card}>
        <h1>Tarnwick Games</h1>
        <button
          className="btn-orange btn-lg"
          disabled={signingIn}
          onClick={() => void startStore.getState().signIn()}
        >
          {signingIn ? 'Waiting for your browser...' : 'Log in with Tarnwick'}
        </button>
        {error && (
          <p className="error-line" role="alert">
            {error}
          </p>
        )}
        <p style={muted}>You log in on the Tarnwick login page in your browser, then come straight back here.</p>
        <p>
          <button style={linkButton} onClick={() => void openLink(webLinks.signup)}>
            Create a free account
          </button>{' '}
          <button style={linkButton} onClick={() => void openLink(webLinks.forgot)}>
            Can't log in?
          </button>
        </p>
      </div>
    </main>
  );
}
