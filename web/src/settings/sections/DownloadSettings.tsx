import { useEffect, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { folderInfo, pickInstallFolder } from '../../bridge/nativeBridge';
import { games, LauncherStore } from '../../games';
import { hoursLength } from '../../games/rules/updatePolicy';
import { prefsStore } from '../../prefs/store';
import type { Prefs } from '../../prefs/prefs';
import { inShell } from '../../shell/env';
import { prefersReducedMotion } from '../../styles/motion';
import { InfoDot, SectionHeading, SettingCheck, SettingField, SettingNote, SettingRadio } from '../controls';
import { limitDigits, limitNote } from '../rules';
import { SettingsDialogStore } from '../settingsDialogStore';

const set = (patch: Partial<Prefs>) => prefsStore.getState().set(patch);

// A time field being cleared gives no time; the last one stays until a new one is typed.
const setHour = (key: 'hoursFrom' | 'hoursTo', value: string) => {
  if (/^\d{2}:\d{2}/.test(value)) set({ [key]: value.slice(0, 5) });
};

const AUTO_UPDATE: ReadonlyArray<{ id: Prefs['autoUpdate']; label: string }> = [
  { id: 'never', label: 'Never automatically apply updates' },
  { id: 'recent', label: 'Apply latest updates for recently played games' },
  { id: 'recentPre', label: 'Apply latest updates and download pre-release content for recently played games' },
  { id: 'perGame', label: 'Game specific settings' },
];

type LimitKey = 'limitLatest' | 'limitPre';

const LIMITS: ReadonlyArray<{ key: LimitKey; label: string; info: string }> = [
  {
    key: 'limitLatest',
    label: 'Latest Updates',
    info: 'Caps the download speed of game installs and updates. Empty means no limit. Applies to downloads that start after you change it.',
  },
  {
    key: 'limitPre',
    label: 'Pre-release Content',
    info: 'Caps the speed of pre-release downloads (the next version, downloaded ahead of release). Empty means no limit.',
  },
];

export const FOLDER_CHANGED_NOTE =
  'Games you install from now on go to this folder. Installed games stay where they are (change them in Game Settings).';

const errorAsText = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));

function InstallFolder({ shown }: { shown: string }) {
  const [note, setNote] = useState('');
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );
  const say = (text: string) => {
    if (live.current) setNote(text);
  };

  const change = async () => {
    if (!inShell) {
      say('Changing the folder works in the installed app.');
      return;
    }
    try {
      const chosen = await pickInstallFolder('Choose the folder new games are installed in', shown);
      if (!chosen) return;
      const info = await folderInfo(chosen, null);
      if (info?.error || !info?.dir) {
        say(info?.error || 'That folder cannot be used.');
        return;
      }
      set({ installDir: info.dir });
      say(FOLDER_CHANGED_NOTE);
    } catch (e) {
      say(errorAsText(e));
    }
  };

  return (
    <SettingField label="Default install directory">
      <div className="set-inline">
        <input type="text" className="set-wide" readOnly value={shown} aria-label="Default install directory" />
        <button type="button" className="btn-grey" onClick={() => void change()}>
          Change
        </button>
      </div>
      <SettingNote text={note} />
    </SettingField>
  );
}

function ScanForGames() {
  const [busy, setBusy] = useState(false);
  const [note, setNote] = useState('');
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );
  const scan = async () => {
    setBusy(true);
    setNote('Scanning...');
    let text: string;
    try {
      text = await games.wiring.scanForGames();
    } catch (e) {
      text = errorAsText(e);
    }
    if (!live.current) return;
    setBusy(false);
    setNote(text);
  };
  return (
    <div className="set-row set-button-row">
      <button type="button" className="btn-grey" disabled={busy} onClick={() => void scan()}>
        Scan for Games
      </button>
      <span className="set-inline-note" role="status">
        {note}
      </span>
    </div>
  );
}

/** Brings the asked-for limit row into view once, focuses its field and flashes it. */
function useLimitFocus(block: React.RefObject<HTMLDivElement | null>) {
  const focus = useStore(SettingsDialogStore, (s) => s.focus);
  useEffect(() => {
    if (focus !== 'limitLatest' && focus !== 'limitPre') return;
    const root = block.current;
    const row = root?.querySelector<HTMLElement>(`[data-limit="${focus}"]`);
    if (!root || !row) return;
    root.scrollIntoView({ block: 'center', behavior: prefersReducedMotion() ? 'auto' : 'smooth' });
    row.querySelector('input')?.focus({ preventScroll: true });
    // Restarting the animation needs the class removed and a style pass between.
    row.classList.remove('set-flash');
    void row.offsetWidth;
    row.classList.add('set-flash');
    SettingsDialogStore.getState().clearFocus();
  }, [focus, block]);
}

function LimitRow({ limitKey, label, info, value }: { limitKey: LimitKey; label: string; info: string; value: string }) {
  const note = limitNote(value);
  return (
    <div className="set-limit" data-limit={limitKey} onAnimationEnd={(e) => e.currentTarget.classList.remove('set-flash')}>
      <label className="set-limit-label" htmlFor={`set-${limitKey}`}>
        {label}
      </label>
      <div className="set-inline">
        <input
          id={`set-${limitKey}`}
          type="text"
          inputMode="numeric"
          className="set-limit-input"
          placeholder="No limit"
          value={value}
          onChange={(e) => set({ [limitKey]: limitDigits(e.target.value) })}
        />
        <span> KB/s </span>
        <InfoDot text={info} />
        {note ? <span className="set-inline-note">{note}</span> : null}
      </div>
    </div>
  );
}

export function DownloadSettings() {
  const p = useStore(prefsStore, (s) => s.p);
  const root = useStore(LauncherStore, (s) => s.settings.installDir);
  const limits = useRef<HTMLDivElement>(null);
  useLimitFocus(limits);
  return (
    <section className="set-section" aria-label="Downloads">
      <SectionHeading>Game Installation</SectionHeading>
      <InstallFolder shown={p.installDir || root} />
      <ScanForGames />
      <SettingCheck
        label="Scan for games in the background every time Tarnwick launches"
        checked={p.scanOnLaunch}
        onChange={(on) => set({ scanOnLaunch: on })}
      />
      <SettingCheck
        label="Automatically create a desktop icon for games during installation"
        checked={p.desktopIcon}
        onChange={(on) => set({ desktopIcon: on })}
        info="Sets the Create Desktop Shortcut box in the install window."
      />

      <SectionHeading>Game Updates</SectionHeading>
      <SettingCheck
        label="Pause downloads and updates while I play"
        checked={p.pauseOnLaunch}
        onChange={(on) => set({ pauseOnLaunch: on })}
        info="Installs and updates pause when you start a game and carry on when it closes. Pre-release content always waits for the game to close."
      />
      <SettingCheck
        label="Notify me when games automatically begin updating"
        checked={p.notifyAutoUpdate}
        onChange={(on) => set({ notifyAutoUpdate: on })}
        info="Needs Show Tarnwick notification toasts (Notifications) to be on."
      />
      <SettingField label="Automatic updates">
        <div role="radiogroup" aria-label="Automatic updates">
          {AUTO_UPDATE.map((o) => (
            <SettingRadio
              key={o.id}
              name="autoUpdate"
              label={o.label}
              checked={p.autoUpdate === o.id}
              onChange={() => set({ autoUpdate: o.id })}
            />
          ))}
        </div>
      </SettingField>

      <div ref={limits} className="set-limits">
        <SectionHeading>Download Limits</SectionHeading>
        {LIMITS.map((l) => (
          <LimitRow key={l.key} limitKey={l.key} label={l.label} info={l.info} value={p[l.key]} />
        ))}
      </div>

      <SettingCheck
        label="Only auto-update games between these hours"
        checked={p.hoursOn}
        onChange={(on) => set({ hoursOn: on })}
      />
      <div className="set-row set-hours sub">
        <input
          type="time"
          aria-label="From"
          value={p.hoursFrom}
          disabled={!p.hoursOn}
          onChange={(e) => setHour('hoursFrom', e.target.value)}
        />
        <span>to</span>
        <input type="time" aria-label="To" value={p.hoursTo} disabled={!p.hoursOn} onChange={(e) => setHour('hoursTo', e.target.value)} />
        <span className="set-inline-note">({hoursLength(p.hoursFrom, p.hoursTo)} hours)</span>
      </div>
    </section>
  );
}
