import { useStore } from 'zustand';
import { LauncherStore } from '../../games';
import { prefsStore } from '../../prefs/store';
import type { Prefs } from '../../prefs/prefs';
import { InfoDot, SectionHeading, SettingCheck, SettingSelect } from '../controls';
import { dismissedNote, onCloseOf, onGameLaunchOf, startViewOf, startWithComputerPatch } from '../rules';
import { SettingsDialogStore } from '../settingsDialogStore';

const ON_GAME_LAUNCH: Record<Prefs['onGameLaunch'], string> = {
  keep: 'Keep Tarnwick open',
  tray: 'Minimize Tarnwick to the system tray',
  close: 'Close Tarnwick',
};
const ON_CLOSE: Record<Prefs['onClose'], string> = {
  tray: 'Minimize Tarnwick to the system tray',
  exit: 'Exit Tarnwick',
};
const START_VIEW: Record<Prefs['startView'], string> = {
  home: 'Home Page',
  games: 'All Games',
  last: 'The game I looked at last',
};

export const CRASH_REPORTS_INFO =
  'Crash logs of the launcher and your games go to Tarnwick in the background, so they can be fixed. Your user name, passwords and sign-in tokens are removed first.';

const set = (patch: Partial<Prefs>) => prefsStore.getState().set(patch);

export function AppSettings() {
  const p = useStore(prefsStore, (s) => s.p);
  // The host's refusal to write the start-up entry: the choice stays, and the next start tries again.
  const autostartError = useStore(LauncherStore, (s) => s.autostartError);
  const hidden = p.dismissed.length;
  return (
    <section className="set-section" aria-label="App">
      <SectionHeading>General</SectionHeading>
      <SettingSelect label="App language" value="en" options={[{ id: 'en', label: 'English' }]} onChange={() => {}} />
      <SettingSelect
        label="On game launch"
        value={ON_GAME_LAUNCH[p.onGameLaunch]}
        options={Object.values(ON_GAME_LAUNCH)}
        onChange={(text) => set({ onGameLaunch: onGameLaunchOf(text) })}
      />
      <SettingSelect
        label="When clicking X (close window)"
        value={ON_CLOSE[p.onClose]}
        options={Object.values(ON_CLOSE)}
        onChange={(text) => set({ onClose: onCloseOf(text) })}
      />
      <SettingCheck
        label="Send crash and error reports"
        checked={p.crashReports}
        onChange={(on) => set({ crashReports: on })}
        info={CRASH_REPORTS_INFO}
      />
      <div className="set-row set-button-row">
        <button type="button" className="btn-grey" disabled={hidden === 0} onClick={() => set({ dismissed: [] })}>
          Reset Dismissed Dialogs
        </button>
        <InfoDot text="Shows every message you chose not to see again." />
        <span className="set-inline-note">{dismissedNote(hidden)}</span>
      </div>

      <SectionHeading>Startup</SectionHeading>
      <SettingCheck
        label="Launch Tarnwick when I start my computer"
        checked={p.startWithWindows}
        onChange={(on) => set(startWithComputerPatch(on))}
      />
      <SettingCheck
        label="Launch Tarnwick minimized to the system tray"
        checked={p.startMinimized}
        onChange={(on) => set({ startMinimized: on })}
        sub
        off={!p.startWithWindows}
      />
      {autostartError ? (
        <p className="set-note set-error" role="alert">
          {autostartError}
        </p>
      ) : null}
      <div className="set-row set-button-row">
        <button
          type="button"
          className="btn-grey"
          onClick={() => {
            LauncherStore.getState().signOut();
            SettingsDialogStore.getState().close();
          }}
        >
          Clear Saved Login Info
        </button>
        <InfoDot text="Signs you out and forgets this PC. You will log in again next time." />
      </div>
      <SettingSelect
        label="On startup, view"
        value={START_VIEW[p.startView]}
        options={Object.values(START_VIEW)}
        onChange={(text) => set({ startView: startViewOf(text) })}
      />
    </section>
  );
}
