// The top bar's download button and its panel: every busy install key with its progress, pause
// toggle, time left and the amount and speed of data.
import { useEffect, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { LauncherStore } from '../../games';
import { EMAIL_GATE_TEXT, isUnverified } from '../../games/rules/emailGate';
import { splitInstallKey } from '../../games/rules/versionLines';
import { presentationOf } from '../../links/catalog';
import { Icon, Popover, watchOutsidePress } from '../../ui';
import { useDownloadRows, type DownloadRow } from './downloadRows';

function InfoMark({ text }: { text: string }) {
  return (
    <span className="info-mark" tabIndex={0} title={text} aria-label={text} role="note">
      <Icon name="info" size={13} />
    </span>
  );
}

function RowCard({ row, unverified, close }: { row: DownloadRow; unverified: boolean; close: () => void }) {
  const { key, view, game } = row;
  const name = game?.name ?? key;
  const icon = game ? presentationOf(game).icon : '';
  const L = () => LauncherStore.getState();
  const toggleDisabled = view.paused && (view.waiting || unverified);
  const toggleTitle = view.paused && unverified ? EMAIL_GATE_TEXT : view.waiting ? 'Carries on by itself when you close the game' : view.paused ? 'Resume' : 'Pause';
  const clock = view.checking
    ? 'Checking your files'
    : view.waiting
      ? 'Carries on when you close the game'
      : view.paused
        ? 'Paused'
        : (view.eta ?? 'Working out the time left');
  return (
    <li className={`dm-card${view.paused ? ' paused' : ''}`} data-key={key}>
      <div className="dm-head">
        <button
          type="button"
          className="dm-game"
          title={`Open ${name}`}
          onClick={() => {
            close();
            L().navigate('game', splitInstallKey(key).gameId);
          }}
        >
          {icon ? <img src={icon} alt="" width={28} height={28} /> : <span className="dm-blank" />}
          <span className="dm-name">{name}</span>
        </button>
        <span className="dm-status">{view.status}</span>
      </div>
      <div className="dm-progress">
        <div
          className={`progress ${view.paused ? 'paused' : 'active'}${view.active ? ' eased' : ''}`}
          role="progressbar"
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={Math.floor(view.fraction * 100 + 1e-9)}
          aria-label={`${name} ${view.status}`}
        >
          <i style={{ width: `${view.fraction * 100}%` }} />
        </div>
        <span className="dm-pct">{view.pct}</span>
        {view.checking ? null : (
          <button
            type="button"
            className="dm-toggle"
            aria-label={view.paused ? 'Resume' : 'Pause'}
            title={toggleTitle}
            disabled={toggleDisabled}
            onClick={() => L().togglePause(key)}
          >
            <Icon name={view.paused ? 'play' : 'pause'} size={14} />
          </button>
        )}
      </div>
      <div className="dm-clock">
        <Icon name="clock" size={13} />
        <span>{clock}</span>
      </div>
      <div className="dm-tiles">
        <div className="dm-tile">
          <div className="dm-tile-head">
            Download <InfoMark text="How much of the game has come in from Tarnwick, and how fast it is arriving now." />
          </div>
          <div>{view.download.amount}</div>
          <strong>{view.download.speed}</strong>
        </div>
        <div className="dm-tile">
          <div className="dm-tile-head">
            Disk Usage <InfoMark text="How much has been written to your drive, and how fast. Files are written to disk as they arrive." />
          </div>
          <div>{view.disk.amount}</div>
          <strong>{view.disk.speed}</strong>
        </div>
      </div>
    </li>
  );
}

function QueueAction({ rows, unverified }: { rows: DownloadRow[]; unverified: boolean }) {
  const L = () => LauncherStore.getState();
  const running = rows.filter((r) => r.st.phase === 'downloading' || r.st.phase === 'updating');
  const byUser = rows.filter((r) => r.st.phase === 'paused' && r.st.pausedBy !== 'game');
  if (running.length > 0) {
    return (
      <button type="button" className="link" onClick={() => running.forEach((r) => L().pauseDownload(r.key, 'user'))}>
        Pause all
      </button>
    );
  }
  if (byUser.length > 0) {
    return (
      <button
        type="button"
        className="link"
        disabled={unverified}
        title={unverified ? 'Confirm your email to play and download games' : undefined}
        onClick={() => byUser.forEach((r) => L().resumeDownload(r.key))}
      >
        Resume all
      </button>
    );
  }
  return null;
}

export function DownloadManager() {
  const rows = useDownloadRows();
  const unverified = useStore(LauncherStore, (s) => isUnverified(s.me));
  const [open, setOpen] = useState(false);
  const area = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const close = () => setOpen(false);
  watchOutsidePress(area, () => setOpen(false));

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      setOpen(false);
      button.current?.focus();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [open]);

  if (rows.length === 0 && !open) return null;
  const moving = rows.some((r) => r.view.active);
  return (
    <div ref={area} className="download-manager">
      <button
        ref={button}
        type="button"
        className={open ? 'dm-button open' : 'dm-button'}
        aria-label={rows.length > 0 ? `Download Manager, ${rows.length} in queue` : 'Download Manager'}
        title="Download Manager"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <Icon name="download" size={20} className={moving ? 'arrow-loop' : undefined} />
      </button>
      <Popover show={open}>
        <div className="dm-panel" role="dialog" aria-label="Download Manager">
          <div className="dm-panel-head">
            <h2>Download Manager</h2>
            <button
              type="button"
              className="dm-gear"
              aria-label="Download settings"
              title="Download settings"
              onClick={() => {
                close();
                LauncherStore.getState().openSettings('downloads');
              }}
            >
              <Icon name="settings" size={16} />
            </button>
          </div>
          {rows.length === 0 ? (
            <div className="dm-empty">
              <Icon name="download" size={44} />
              <p>Nothing is downloading.</p>
              <p className="dm-empty-hint">Installs and updates show up here.</p>
            </div>
          ) : (
            <>
              <div className="dm-section">
                <span>IN QUEUE</span>
                <QueueAction rows={rows} unverified={unverified} />
              </div>
              <ul className="dm-rows">
                {rows.map((r) => (
                  <RowCard key={r.key} row={r} unverified={unverified} close={close} />
                ))}
              </ul>
            </>
          )}
        </div>
      </Popover>
    </div>
  );
}
