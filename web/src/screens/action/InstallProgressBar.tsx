// The progress of a running install, update, check or move under the game's button.
import { useState, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { LauncherStore } from '../../games';
import { gbAmount, speedText } from '../../games/rules/amounts';
import { EMAIL_GATE_TEXT, isUnverified } from '../../games/rules/emailGate';
import { installProgressView } from '../../games/rules/views';
import type { InstallState } from '../../games/types';
import { Icon, Popover } from '../../ui';
import { useDownloadRow } from '../downloads/downloadRows';
import { SpeedLimitButton } from './SpeedLimitButton';

export function InstallProgressBar({ keyName, name, state }: { keyName: string; name: string; state: InstallState }) {
  const unverified = useStore(LauncherStore, (s) => isUnverified(s.me));
  const row = useDownloadRow(keyName);
  const [overBar, setOverBar] = useState(false);
  const view = installProgressView(state);
  if (view.kind === 'none') return null;

  let pct = 'pct' in view ? view.pct : '';
  let amount = 'amount' in view ? view.amount : null;
  let speed: string | null = view.kind === 'transfer' ? view.speed : null;
  if (row) {
    pct = row.view.pct;
    if (amount !== null) amount = gbAmount(row.view.fraction, row.view.totalBytes);
    if (view.kind === 'transfer' && row.view.speed > 0) speed = speedText(row.view.speed);
  }
  // The initializing line keeps its own megabyte amount.
  if (view.kind === 'initializing') amount = view.amount;

  const fraction = Math.min(1, Math.max(0, Number.isFinite(state.progress) ? state.progress : 0));
  const paused = view.kind === 'paused';
  const byGame = paused && view.by === 'game';
  const initializing = view.kind === 'initializing';
  const updating = state.phase === 'updating' || (state.phase === 'paused' && state.pausedFrom === 'updating');
  const transferKind = state.phase === 'downloading' || state.phase === 'updating' || (state.phase === 'paused' && !!state.pausedFrom);

  let text: ReactNode;
  switch (view.kind) {
    case 'initializing':
      text = `Initializing${view.amount ? ` (${view.amount})` : '...'}`;
      break;
    case 'checking':
      text = 'Checking your files. Nothing is downloaded yet.';
      break;
    case 'moving':
      text = `Moving ${name} to its new folder`;
      break;
    case 'paused':
      text = `${byGame ? 'Paused while you play' : 'Paused'} - ${amount}`;
      break;
    case 'transfer':
      text = (
        <>
          {amount}
          {speed ? (
            <>
              {' @ '}
              <SpeedLimitButton speed={speed} field="limitLatest" />
            </>
          ) : (
            ' connecting...'
          )}
        </>
      );
      break;
  }

  const toggleDisabled = byGame || (paused && unverified);
  const toggleTitle = paused && unverified ? EMAIL_GATE_TEXT : byGame ? 'Carries on by itself when you close the game' : undefined;
  return (
    <div className={`install-progress ${view.kind}`}>
      {/* Lifted out of the side column, which clips what sticks out of it. */}
      <Popover show={transferKind && overBar}>
        <div className="progress-bubble" role="tooltip" id={`progress-note-${keyName}`}>
          <strong>You can play at 100%</strong>
          <span>{updating ? 'Updating required files' : 'Installing required files'}</span>
        </div>
      </Popover>
      <div className="ip-bar-row">
        <div
          className={`progress ${view.kind === 'transfer' ? 'active eased' : paused ? 'paused' : 'plain'}${initializing ? ' thin' : ''}`}
          aria-describedby={transferKind && overBar ? `progress-note-${keyName}` : undefined}
          onPointerEnter={() => setOverBar(true)}
          onPointerLeave={() => setOverBar(false)}
        >
          <i style={{ width: initializing ? 0 : `${fraction * 100}%` }} />
        </div>
        {initializing ? null : <span className="ip-pct">{pct}</span>}
        {view.kind === 'checking' ? null : (
          <button type="button" className="ip-toggle" aria-label={paused ? 'Resume' : 'Pause'} title={toggleTitle} disabled={toggleDisabled} onClick={() => LauncherStore.getState().togglePause(keyName)}>
            <Icon name={paused ? 'play' : 'pause'} size={13} />
          </button>
        )}
      </div>
      <div className="ip-text">
        {initializing ? <span className="spinner small" /> : <Icon name="download" size={13} className={view.kind === 'transfer' && speed ? 'arrow-loop' : undefined} />}
        <span>{text}</span>
      </div>
    </div>
  );
}
