// The block at the bottom of the game page's side column: the version picker, the main button
// with its Options menu, the progress of a running install, the pre-release and the status lines.
// Every action is the launcher store's, the staging store's or a dialog's.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import type { GameInfo } from '../../api/records';
import { ownEntry } from '../../common/ownMap';
import { LauncherStore } from '../../games';
import { sizeText } from '../../games/rules/amounts';
import { EMAIL_GATE_TEXT, gatedButton, isUnverified } from '../../games/rules/emailGate';
import { isVersionLineKey } from '../../games/rules/versionLines';
import { installProgressView, mainButton } from '../../games/rules/views';
import type { InstallPhase } from '../../games/types';
import { prefsStore } from '../../prefs/store';
import { prefersReducedMotion } from '../../styles/motion';
import { DialogStore, Icon, Popover, watchOutsidePress } from '../../ui';
import { menuKeyHandler, useFocusOnOpen } from '../common/menuKeys';
import { PopMenu, type PopMenuItem } from '../common/PopMenu';
import { checkWaitMs, clockInterval, countdownText } from './checkCountdown';
import { InstallProgressBar } from './InstallProgressBar';
import { GoLiveNote, PreReleasePanel, usePreRelease } from './PreReleasePanel';
import { RegionList } from './RegionList';

const WORKING: readonly InstallPhase[] = ['downloading', 'updating', 'paused', 'verifying', 'moving'];
const UPTODATE_SHOWN = 5000;
const DOTS_STEP = 420;
/** Wording for the file manager of this system. */
export const SHOW_FOLDER_LABEL = 'Show in File Manager';

function useClock(interval: number): number {
  const [clock, setClock] = useState(Date.now);
  useEffect(() => {
    setClock(Date.now());
    const timer = setInterval(() => setClock(Date.now()), interval);
    return () => clearInterval(timer);
  }, [interval]);
  return clock;
}

/** "Removing files" with 1, 2, 3, 2 dots in turn; three that stand still under reduced motion. */
function RemovingFiles() {
  const [step, setStep] = useState(0);
  const still = prefersReducedMotion();
  useEffect(() => {
    if (still) return;
    const timer = setInterval(() => setStep((s) => (s + 1) % 4), DOTS_STEP);
    return () => clearInterval(timer);
  }, [still]);
  const dots = still ? 3 : [1, 2, 3, 2][step];
  return <p className="status-line">Removing files{'.'.repeat(dots)}</p>;
}

function RegionButton({ region }: { region: string }) {
  const [open, setOpen] = useState(false);
  const area = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  watchOutsidePress(area, () => setOpen(false));
  useFocusOnOpen(open, list);
  return (
    <div ref={area} className="side-button-box">
      <button ref={button} type="button" className="side-button" aria-label="Region" title="Region" aria-haspopup="listbox" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        <Icon name="globe" size={20} />
      </button>
      <Popover show={open}>
        <RegionList ref={list} region={region} className="region-pop" onKeyDown={menuKeyHandler(list, button, () => setOpen(false))} />
      </Popover>
    </div>
  );
}

function OptionsButton({ keyName, region, phase, unverified, ready, waitMs }: { keyName: string; region: string; phase: InstallPhase; unverified: boolean; ready: boolean; waitMs: number }) {
  const [open, setOpen] = useState(false);
  const [regionOpen, setRegionOpen] = useState(false);
  // A click or Enter on the region entry moves the focus into the list; a hover only shows it.
  const [regionFocus, setRegionFocus] = useState(false);
  const area = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const regionList = useRef<HTMLDivElement>(null);
  const close = () => {
    setOpen(false);
    setRegionOpen(false);
    setRegionFocus(false);
  };
  const closeRegion = () => {
    setRegionOpen(false);
    setRegionFocus(false);
  };
  const regionEntry = { get current() { return area.current?.ownerDocument.querySelector<HTMLElement>('.options-menu [aria-haspopup="true"]') ?? null; } };
  const blocked = WORKING.includes(phase) || phase === 'uninstalling';
  const L = () => LauncherStore.getState();
  const dialog = (id: 'version' | 'repair' | 'uninstall') => DialogStore.getState().show(id, keyName);
  const hover = () => closeRegion();
  const items: PopMenuItem[] = [
    { label: 'Game Settings', icon: 'settings', onHover: hover, onSelect: () => L().openSettings('games', keyName) },
    { label: SHOW_FOLDER_LABEL, icon: 'folder', onHover: hover, onSelect: () => L().showFolder(keyName) },
  ];
  if (!isVersionLineKey(keyName)) {
    items.push({ label: 'Create Desktop Shortcut', icon: 'popout', disabled: blocked, onHover: hover, onSelect: () => void L().makeShortcut(keyName) });
  }
  items.push(
    { label: 'Game Version', icon: 'info', disabled: blocked, onHover: hover, onSelect: () => dialog('version') },
    {
      label: 'Scan and Repair',
      icon: 'repair',
      disabled: blocked || unverified,
      title: unverified ? EMAIL_GATE_TEXT : undefined,
      onHover: hover,
      onSelect: () => {
        if (prefsStore.getState().p.dismissed.includes('repair')) L().repair(keyName);
        else dialog('repair');
      },
    },
    {
      label: 'Check for Updates' + countdownText(waitMs),
      icon: 'refresh',
      disabled: blocked || unverified || waitMs > 0 || !ready,
      title: unverified ? EMAIL_GATE_TEXT : undefined,
      onHover: hover,
      onSelect: () => void L().checkUpdates(keyName),
    },
    'separator',
    { label: `Region: ${region}`, icon: 'globe', opens: true, onHover: () => setRegionOpen(true), onSelect: () => {
        setRegionOpen(true);
        setRegionFocus(true);
      } },
    'separator',
    { label: 'Modify Install', icon: 'pencil', disabled: true, title: 'Not available yet', onHover: hover },
    {
      label: 'Uninstall',
      icon: 'trash',
      disabled: ['uninstalling', 'moving', 'launching', 'playing'].includes(phase),
      onHover: hover,
      onSelect: () => dialog('uninstall'),
    },
  );
  useFocusOnOpen(regionOpen && regionFocus, regionList);
  return (
    <div ref={area} className="side-button-box">
      <button
        ref={button}
        type="button"
        className={open ? 'side-button open' : 'side-button'}
        aria-label="Options"
        // The same title open or closed: one removed while its tooltip shows leaves an empty box.
        title="Options"
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={() => (open ? close() : setOpen(true))}
      >
        <Icon name="settings" size={20} />
      </button>
      <PopMenu open={open} onClose={close} trigger={button} area={area} label="Options" items={items} className="options-menu">
        <Popover show={open && regionOpen}>
          <RegionList ref={regionList} region={region} className="region-sub" onKeyDown={menuKeyHandler(regionList, regionEntry, closeRegion)} />
        </Popover>
      </PopMenu>
    </div>
  );
}

export function GameActionArea({ record, region, picker }: { record: GameInfo; region: string; picker: ReactNode }) {
  const key = record.id;
  const { state, check, playError, notice, unverified } = useStore(
    LauncherStore,
    useShallow((s) => ({
      state: ownEntry(s.install, key),
      check: ownEntry(s.checkStatus, key),
      playError: ownEntry(s.playError, key),
      notice: ownEntry(s.notice, key),
      unverified: isUnverified(s.me),
    })),
  );
  const clock = useClock(clockInterval(!!check));
  const pre = usePreRelease(key, state, clock);
  const phase: InstallPhase = state?.phase ?? 'not_installed';
  const working = WORKING.includes(phase);
  const notInstalled = phase === 'not_installed';
  const ready = phase === 'installed' || phase === 'update_available';
  const button = gatedButton(mainButton(phase), phase, unverified);
  const waitMs = checkWaitMs(check?.at, clock);
  const busyLook = working || phase === 'launching' || phase === 'playing' || phase === 'uninstalling';
  const L = () => LauncherStore.getState();
  const press = () => {
    if (notInstalled) DialogStore.getState().show('install', key);
    else void L().primaryAction(key);
  };
  const uptodate = check?.status === 'uptodate' && clock - check.at < UPTODATE_SHOWN;
  const progress = working && state ? installProgressView(state) : null;
  const pausedBy = progress?.kind === 'paused' ? progress.by : pre.view.kind === 'paused' ? pre.view.by : undefined;

  return (
    <div className="action-area" data-game={key} data-phase={phase} data-progress={progress?.kind ?? 'none'} data-by={pausedBy} data-pre={pre.view.kind}>
      {picker}
      {phase === 'update_available' ? (
        <p className="update-line">
          Update available{state?.updateBytes ? ` (${sizeText(state.updateBytes)})` : ''}
        </p>
      ) : null}
      {working ? null : <GoLiveNote pre={pre} />}
      <div className="action-row">
        <button type="button" className={busyLook ? 'play-button pb-busy' : 'play-button'} disabled={button.disabled} title={button.reason ?? undefined} onClick={press}>
          {button.text}
        </button>
        {notInstalled ? (
          <RegionButton region={region} />
        ) : (
          <OptionsButton keyName={key} region={region} phase={phase} unverified={unverified} ready={ready} waitMs={waitMs} />
        )}
      </div>
      {working && state ? (
        <InstallProgressBar keyName={key} name={record.name} state={state} />
      ) : phase === 'uninstalling' ? (
        <RemovingFiles />
      ) : (
        <>
          <p className="status-line">
            Region: {region}
            <span className="status-sep" aria-hidden="true" />
            {' Version: '}
            {state?.version ?? record.version}
            {state?.channel === 'test' ? ' (test build)' : ''}
          </p>
          <PreReleasePanel keyName={key} pre={pre} />
        </>
      )}
      {notInstalled && !unverified ? (
        <p className="status-line">
          Already installed?{' '}
          <button type="button" className="link" onClick={() => void L().locate(key)}>
            Locate the game.
          </button>
        </p>
      ) : null}
      {/* Notes come and go under the controls in a slot of fixed height, so the controls, which
          sit at the bottom of the column, never move under the pointer. */}
      <div className="action-notes">
        {working ? null : check?.status === 'checking' ? (
          <p className="status-line checking">
            <span className="spinner small" /> Checking for Updates...
          </p>
        ) : uptodate ? (
          <p className="status-line uptodate">Up to date</p>
        ) : null}
        {button.reason && !playError ? <p className="reason-line">{button.reason}</p> : null}
        {playError ? (
          <p className="error-line" role="alert">
            {playError}
          </p>
        ) : null}
        {notice ? <p className="notice-line">{notice}</p> : null}
      </div>
    </div>
  );
}
