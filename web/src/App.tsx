// The main window's start view: the sign-in screen, and once signed in the account and each game
// with its main button and progress. The full screens replace the signed-in part.
import { useEffect } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { webLinks } from './links/webLinks';
import { openLink } from './auth/linkPolicy';
import { games, LauncherStore, StageStore } from './games';
import { installProgressView, mainButton, preReleaseView, isInstalledPhase } from './games/rules/views';
import { findChannel } from './games/rules/channels';
import { gameChannel } from './games/rules/versionLines';
import { ownEntry } from './common/ownMap';
import { prefsStore } from './prefs/store';
import type { GameInfo } from './api/records';
import { card, frame, linkButton, muted, wide } from './roles/look';
import { NotificationsBell, SocialColumn, SocialOverlays } from './social/views/SocialLayer';
import { DialogHost } from './ui/DialogHost';

export function App() {
  const { auth, me, loginError, tab, gameId } = useStore(
    LauncherStore,
    useShallow((s) => ({ auth: s.auth, me: s.me, loginError: s.loginError, tab: s.tab, gameId: s.gameId })),
  );

  useEffect(() => {
    void games.runStartSequence();
  }, []);

  if (auth === 'starting') return <main style={frame} aria-busy="true" />;

  if (auth === 'signedIn' && me) {
    return (
      <div className="signed-in-shell">
        <main style={{ ...frame, flex: 1, minWidth: 0 }} data-tab={tab} data-shown={gameId ?? ''}>
          <div className="signed-in-bell">
            <NotificationsBell />
          </div>
          <h1>Tarnwick</h1>
          <p data-testid="account">Signed in as {me.battleTag}</p>
          <GameList />
          <button className="btn-grey" style={wide} onClick={() => LauncherStore.getState().signOut()}>
            Sign Out
          </button>
        </main>
        <SocialColumn />
        <SocialOverlays />
        <DialogHost />
      </div>
    );
  }

  const signingIn = auth === 'signingIn';
  return (
    <main style={frame}>
      <div style={card}>
        <h1>Tarnwick Games</h1>
        <button
          className="btn-orange btn-lg"
          disabled={signingIn}
          onClick={() => void LauncherStore.getState().signIn()}
        >
          {signingIn ? 'Waiting for your browser...' : 'Log in with Tarnwick'}
        </button>
        {loginError && (
          <p className="error-line" role="alert">
            {loginError}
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

function GameList() {
  const list = useStore(LauncherStore, (s) => s.games);
  return (
    <ul data-testid="games" style={{ listStyle: 'none', padding: 0 }}>
      {list.map((g) => (
        <GameRow key={g.id} game={g} />
      ))}
    </ul>
  );
}

function GameRow({ game }: { game: GameInfo }) {
  const state = useStore(LauncherStore, (s) => ownEntry(s.install, game.id));
  const error = useStore(LauncherStore, (s) => ownEntry(s.playError, game.id));
  const stage = useStore(StageStore, (s) => ownEntry(s.stage, game.id));
  const channels = useStore(StageStore, (s) => ownEntry(s.data, game.id));
  const prefs = useStore(prefsStore, (s) => s.p);
  if (!state) return null;
  const button = mainButton(state.phase);
  const progress = installProgressView(state);
  const pre = findChannel(channels, 'pre');
  const preView = preReleaseView({
    installed: isInstalledPhase(state.phase),
    testChannel: gameChannel(prefs, game.id) === 'test',
    installedVersion: state.version,
    pre: pre?.allowed && pre.release ? { version: pre.release.version, goLiveAt: pre.release.goLiveAt } : null,
    stagedVersion: null,
    stage,
    now: Date.now(),
  });
  return (
    <li
      data-game={game.id}
      data-phase={state.phase}
      data-progress={progress.kind}
      data-by={progress.kind === 'paused' ? progress.by : preView.kind === 'paused' ? preView.by : undefined}
      data-pre={preView.kind}
    >
      <span>{game.name}</span>{' '}
      <button className="btn-orange" disabled={button.disabled} onClick={() => void LauncherStore.getState().primaryAction(game.id)}>
        {button.text}
      </button>
      {'pct' in progress ? <span> {progress.pct}</span> : null}
      {error ? <span className="error-line"> {error}</span> : null}
    </li>
  );
}
