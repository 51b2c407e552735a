// The pre-release of an installed game: the offer to download it ahead of release, its download,
// and the note on when it goes live.
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { ownEntry } from '../../common/ownMap';
import { games, LauncherStore, StageStore } from '../../games';
import { findChannel, goLiveText } from '../../games/rules/channels';
import { EMAIL_GATE_TEXT, isUnverified } from '../../games/rules/emailGate';
import { gameChannel } from '../../games/rules/versionLines';
import { isInstalledPhase, preReleaseView, type PreReleaseView } from '../../games/rules/views';
import type { InstallState } from '../../games/types';
import { prefsStore } from '../../prefs/store';
import { Icon } from '../../ui';
import { SpeedLimitButton } from './SpeedLimitButton';

export interface PreRelease {
  view: PreReleaseView;
  goLive: string;
}

/** The pre-release view of a key and its go-live text, at `clock`. */
export function usePreRelease(key: string, state: InstallState | undefined, clock: number): PreRelease {
  const { channels, stage } = useStore(StageStore, useShallow((s) => ({ channels: ownEntry(s.data, key), stage: ownEntry(s.stage, key) })));
  const testChoice = useStore(prefsStore, (s) => gameChannel(s.p, key) === 'test');
  const pre = findChannel(channels, 'pre');
  const release = pre?.allowed && pre.release ? pre.release : null;
  const view = preReleaseView({
    installed: isInstalledPhase(state?.phase),
    testChannel: testChoice || state?.channel === 'test',
    installedVersion: state?.version,
    pre: release ? { version: release.version, goLiveAt: release.goLiveAt } : null,
    stagedVersion: ownEntry(games.ctx.deps.records.readStaged(), key) ?? null,
    stage,
    now: clock,
  });
  let goLive = '';
  if (view.kind !== 'none' && view.kind !== 'error' && view.kind !== 'applying') {
    const text = goLiveText(stage?.goLiveAt ?? release?.goLiveAt ?? null, clock);
    goLive = text === 'Live now' ? '' : text;
  }
  return { view, goLive };
}

export function GoLiveNote({ pre }: { pre: PreRelease }) {
  if (pre.view.kind === 'none' || !pre.goLive) return null;
  return (
    <p className="go-live-note">
      Version {pre.view.version} {pre.goLive.replace(/^Goes/, 'goes')}
    </p>
  );
}

export function PreReleasePanel({ keyName, pre }: { keyName: string; pre: PreRelease }) {
  const unverified = useStore(LauncherStore, (s) => isUnverified(s.me));
  const S = () => StageStore.getState();
  const v = pre.view;
  switch (v.kind) {
    case 'none':
      return null;
    case 'available':
      return (
        <div className="pre-panel" key="available">
          <button
            type="button"
            className="pre-download"
            disabled={unverified}
            title={unverified ? EMAIL_GATE_TEXT : `Downloads ${v.version} next to the game. You can keep playing; it waits while a game runs.`}
            onClick={() => void S().stageNow(keyName)}
          >
            <Icon name="download" size={14} className="pre-icon" />
            Download Pre-release Content
          </button>
        </div>
      );
    case 'downloading':
      return (
        <div className="pre-panel" key="downloading">
          <Icon name="download" size={13} className="arrow-loop pre-icon" />
          <span>
            {v.pct}
            {v.speed ? (
              <>
                {' @ '}
                <SpeedLimitButton speed={v.speed} field="limitPre" />
              </>
            ) : (
              ' connecting...'
            )}
          </span>
          <button type="button" className="ip-toggle" aria-label="Pause" title="Pause" onClick={() => S().pause(keyName, 'user')}>
            <Icon name="pause" size={13} />
          </button>
        </div>
      );
    case 'paused':
      return (
        <div className="pre-panel" key="paused">
          <span title={v.by === 'game' ? 'Carries on by itself when you close the game.' : undefined}>
            {v.by === 'game' ? 'Paused while you play' : 'Paused'} - {v.pct}
          </span>
          {v.by === 'user' ? (
            <button type="button" className="ip-toggle" aria-label="Resume" title={unverified ? EMAIL_GATE_TEXT : 'Resume'} disabled={unverified} onClick={() => void S().stageNow(keyName)}>
              <Icon name="play" size={13} />
            </button>
          ) : null}
        </div>
      );
    case 'downloaded':
      return (
        <div className="pre-panel" key="downloaded">
          <Icon name="check" size={14} className="pre-ok" /> Pre-release content downloaded.
        </div>
      );
    case 'applying':
      return (
        <div className="pre-panel" key="applying">
          <span className="spinner small" /> Switching to {v.version}...
        </div>
      );
    case 'error':
      return (
        <div className="pre-panel error" key="error">
          <div>
            Pre-release download failed.{' '}
            <button type="button" className="link" disabled={unverified} title={unverified ? EMAIL_GATE_TEXT : undefined} onClick={() => void S().stageNow(keyName)}>
              Try again
            </button>
          </div>
          <p className="error-line" role="alert">
            {v.message}
          </p>
        </div>
      );
  }
}
