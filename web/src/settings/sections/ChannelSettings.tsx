import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import type { GameInfo } from '../../api/records';
import { ownEntry } from '../../common/ownMap';
import { LauncherStore, StageStore } from '../../games';
import { sizeText } from '../../games/rules/amounts';
import { checkChannel, findChannel, goLiveText, RELEASE_CHANNELS, releaseVersionText } from '../../games/rules/channels';
import type { StageEntry } from '../../games/types';
import { presentationOf } from '../../links/catalog';
import { gamePrefsOf, prefsStore } from '../../prefs/store';
import { SectionHeading, SettingRadio } from '../controls';
import { useInstalledGames } from './installedGames';

export const CHANNEL_CLOCK_MS = 30_000;

/** The time the go-live texts are told against, moved on while the section is shown. */
function useClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), CHANNEL_CLOCK_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}

const stage = () => StageStore.getState();

function StageBlock({ game, entry, now }: { game: string; entry: StageEntry; now: number }) {
  let line: string;
  let extra: string | null = null;
  switch (entry.phase) {
    case 'ready':
      line = `${entry.version} is downloaded`;
      extra = `${goLiveText(entry.goLiveAt, now) || 'Ready.'} Nothing is downloaded when it goes live.`;
      break;
    case 'applying':
      line = `Switching to ${entry.version}`;
      break;
    case 'error':
      line = 'Pre-release download failed';
      extra = entry.error ?? '';
      break;
    case 'paused':
      line = `${entry.version} paused`;
      break;
    default:
      line = `Downloading ${entry.version}`;
  }
  const moving = entry.phase === 'downloading' || entry.phase === 'paused';
  const pct = Math.floor(Math.min(1, Math.max(0, entry.progress || 0)) * 100);
  return (
    <div className="set-stage" data-phase={entry.phase}>
      <div className="set-stage-line">{line}</div>
      {extra ? <div className="set-note">{extra}</div> : null}
      {moving ? (
        <div className="set-progress">
          <div className={entry.phase === 'paused' ? 'set-bar paused' : 'set-bar'} role="progressbar" aria-valuenow={pct} aria-valuemin={0} aria-valuemax={100}>
            <div style={{ width: `${pct}%` }} />
          </div>
          <span>{pct}%</span>
          <span>{entry.speed > 0 ? `${(entry.speed / 1_000_000).toFixed(1)} MB/s` : sizeText(entry.totalBytes)}</span>
        </div>
      ) : null}
      {entry.phase === 'downloading' ? (
        <button type="button" className="btn-grey" onClick={() => stage().pause(game)}>
          Pause
        </button>
      ) : entry.phase === 'paused' || entry.phase === 'error' ? (
        <button type="button" className="btn-grey" onClick={() => void stage().stageNow(game)}>
          {entry.phase === 'paused' ? 'Resume' : 'Try again'}
        </button>
      ) : null}
    </div>
  );
}

function ChannelCard({ game, now }: { game: GameInfo; now: number }) {
  const install = useStore(LauncherStore, (s) => ownEntry(s.install, game.id));
  const channels = useStore(StageStore, (s) => ownEntry(s.data, game.id));
  const entry = useStore(StageStore, (s) => ownEntry(s.stage, game.id));
  const chosen = useStore(prefsStore, (s) => gamePrefsOf(s.p, game.id).channel ?? 'live');
  const installed = install?.version || game.version;
  const live = findChannel(channels, 'live');
  const pre = findChannel(channels, 'pre');
  const test = findChannel(channels, 'test');
  const preAllowed = !!pre?.allowed;
  const offer = !entry && preAllowed && pre?.release && pre.release.version !== installed ? pre.release : null;

  return (
    <div className="set-card" data-game={game.id}>
      <div className="set-card-head static">
        <img className="set-card-icon" src={presentationOf(game).icon} alt="" />
        <span className="set-card-name">{game.name}</span>
        <span className="set-card-meta">
          Installed: {installed} ({install?.channel === 'test' ? 'test build' : 'live'})
        </span>
      </div>
      <div className="set-card-body">
        <div role="radiogroup" aria-label={`${game.name} release channel`}>
          {RELEASE_CHANNELS.map((c) => {
            const check = checkChannel(channels, c.id);
            return (
              <SettingRadio
                key={c.id}
                name={`channel-${game.id}`}
                label={c.label}
                hint={check.ok ? c.hint : `${c.hint} ${check.reason}`}
                checked={chosen === c.id}
                disabled={!check.ok}
                onChange={() => void stage().setChoice(game.id, c.id)}
              />
            );
          })}
        </div>
        <dl className="set-facts">
          <dt>Live</dt>
          <dd>{releaseVersionText(live?.release)}</dd>
          {preAllowed ? (
            <>
              <dt>Next version</dt>
              <dd>{pre?.release ? `${pre.release.version} ${goLiveText(pre.release.goLiveAt, now)}`.trim() : 'none announced'}</dd>
            </>
          ) : null}
          {test?.allowed ? (
            <>
              <dt>Test build</dt>
              <dd>{releaseVersionText(test.release)}</dd>
            </>
          ) : null}
        </dl>
        {entry ? <StageBlock game={game.id} entry={entry} now={now} /> : null}
        {offer ? (
          <div className="set-row set-button-row">
            <button type="button" className="btn-grey" onClick={() => void stage().stageNow(game.id)}>
              Download {offer.version} now
            </button>
            <span className="set-inline-note">
              Download the next version ahead of release ({sizeText(offer.totalBytes)} at most, only changed files).
            </span>
          </div>
        ) : null}
      </div>
    </div>
  );
}

export function ChannelSettings() {
  const installed = useInstalledGames();
  const now = useClock();
  useEffect(() => {
    void stage().tick();
  }, []);

  if (installed.length === 0) {
    return (
      <section className="set-section" aria-label="Release Channels">
        <SectionHeading>Release Channels</SectionHeading>
        <p className="set-text">No games are installed yet. Install a game, then you can choose how it is updated.</p>
      </section>
    );
  }
  return (
    <section className="set-section" aria-label="Release Channels">
      <SectionHeading>Release Channels</SectionHeading>
      <p className="set-text">
        Most players stay on <b>Live</b>. Pre-release downloads put the next version on your PC before it goes live, so it
        starts the moment it is released and needs no download then.
      </p>
      {installed.map((g) => (
        <ChannelCard key={g.id} game={g} now={now} />
      ))}
    </section>
  );
}
