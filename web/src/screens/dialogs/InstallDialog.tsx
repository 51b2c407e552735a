// Before a first install: where the game goes, its languages, auto-update, a desktop shortcut and
// whether the folder has room for it.
import { useState } from 'react';
import { useStore } from 'zustand';
import { LauncherStore } from '../../games';
import { NO_FOLDER_TEXT } from '../../games/launcher/installSide';
import { sizeText, spaceCheck } from '../../games/rules/amounts';
import { isUnverified } from '../../games/rules/emailGate';
import { defaultInstallFolder, defaultRootFromChoice, installFolderName, joinInstallFolder } from '../../games/rules/folders';
import { availabilityText, gameLanguages, languageChoice, languageName } from '../../games/rules/languages';
import { gameOfKey } from '../../games/rules/versionLines';
import { presentationOf } from '../../links/catalog';
import { gamePrefsOf, prefsStore } from '../../prefs/store';
import { Dropdown, Icon, MODAL_HEADING_ID } from '../../ui';
import { cssBackground } from '../game/cssPicture';
import { folders } from './folderAccess';
import { FolderRow } from './FolderRow';
import { askCurrentBuild, knownBuildSize, knownSizeText, useCurrentBuild } from './useBuildSize';
import { useFolderCheck } from './useFolderCheck';

export const PICKER_FAILED = 'Could not open the folder picker.';
export const FOLDER_REFUSED = 'This folder cannot be used. Choose another folder.';

/** The folder an install goes to under `root`; empty while no usable root is known. */
export function installPathUnder(root: string, gameName: string): string {
  if (root.trim() === '' || root.includes('%')) return '';
  return defaultInstallFolder(gameName, root);
}

function failureText(error: unknown, fallback: string): string {
  if (typeof error === 'string' && error) return error;
  if (error instanceof Error && error.message) return error.message;
  return fallback;
}

export function InstallDialog({ installKey, close }: { installKey: string; close: () => void }) {
  const record = useStore(LauncherStore, (s) => gameOfKey(s.games, s.versions, installKey));
  if (!record) return null;
  return <InstallForm installKey={installKey} name={record.name} record={record} close={close} />;
}

function InstallForm({ installKey, name, record, close }: { installKey: string; name: string; record: NonNullable<ReturnType<typeof gameOfKey>>; close: () => void }) {
  const root = useStore(LauncherStore, (s) => s.settings.installDir);
  const folderName = installFolderName(name);
  // The folder the user picked in this dialog; until then the path follows the install root.
  const [picked, setPicked] = useState<string | null>(null);
  const path = picked ?? installPathUnder(root, name);
  const build = useCurrentBuild(installKey);
  const size = knownBuildSize(build, record.installSizeBytes);
  const check = useFolderCheck(path, installKey);
  const [warning, setWarning] = useState<string | null>(null);
  const [starting, setStarting] = useState(false);
  const [autoUpdate, setAutoUpdate] = useState(true);
  const [shortcut, setShortcut] = useState(() => prefsStore.getState().p.desktopIcon);
  const [langs, setLangs] = useState(() => languageChoice(installKey, gamePrefsOf(prefsStore.getState().p, installKey)));
  const [view, setView] = useState<'main' | 'languages'>('main');

  // Room is judged once the size is known, so a start never skips the check.
  const space = spaceCheck(size === null ? null : check?.freeBytes, size ?? 0);
  const canStart = !!path && !check?.error && size !== null && space.ok && !starting;
  const p = presentationOf(record);

  const pickFolder = async (after?: string) => {
    setWarning(null);
    try {
      const chosen = await folders().pick(`Choose where to install ${name}`, path || null);
      if (chosen) setPicked(joinInstallFolder(chosen, folderName));
      if (after) setWarning(after);
    } catch (error) {
      setWarning(failureText(error, PICKER_FAILED));
    }
  };

  const start = async () => {
    if (!canStart) return;
    setStarting(true);
    // The run needs the build as it stands when Start is pressed: it is asked while the host
    // prepares the folder rather than after. A refused folder leaves the answer unused.
    const build = isUnverified(LauncherStore.getState().me) ? undefined : askCurrentBuild(installKey);
    build?.catch(() => {});
    try {
      await folders().prepare(installKey, path);
    } catch (error) {
      setStarting(false);
      await pickFolder(failureText(error, FOLDER_REFUSED));
      return;
    }
    const prefs = prefsStore.getState();
    const rootChoice = defaultRootFromChoice(prefs.p.installDir, path);
    if (rootChoice !== null) prefs.set({ installDir: rootChoice });
    prefs.setGame(installKey, { textLang: langs.text, spokenLang: langs.voice });
    LauncherStore.getState().startInstall(installKey, { dir: path, autoUpdate, shortcut, build });
    close();
  };

  const cover = (
    <div className="install-cover" style={{ backgroundImage: cssBackground(p.sideArt), backgroundPosition: p.coverPosition ?? '30% 50%' }}>
      <span className="tile-shade" />
      {p.logo ? <img src={p.logo} alt="" className="install-logo" /> : null}
    </div>
  );

  if (view === 'languages') {
    const offered = gameLanguages(installKey);
    const options = (list: readonly string[]) => list.map((id) => ({ id, label: languageName(id) }));
    return (
      <div className="install-dialog">
        {cover}
        <div className="install-body">
          <h2 id={MODAL_HEADING_ID}>{name} Languages</h2>
          <div className="field-row">
            <span className="field-label">Text language</span>
            <Dropdown label="Text language" value={langs.text} width={260} options={options(offered.text)} onChange={(text) => setLangs((l) => ({ ...l, text }))} />
          </div>
          <div className="field-row">
            <span className="field-label">Speech language</span>
            <Dropdown label="Speech language" value={langs.voice} width={260} options={options(offered.speech)} onChange={(voice) => setLangs((l) => ({ ...l, voice }))} />
          </div>
          <p className="dialog-hint">{availabilityText(installKey, name)} You can change them later in Settings, Game Settings.</p>
          <div className="dialog-buttons">
            <button type="button" className="btn-grey" onClick={() => setView('main')}>
              Back
            </button>
            <button type="button" className="btn-orange" onClick={() => setView('main')}>
              Done
            </button>
          </div>
        </div>
      </div>
    );
  }

  const shownWarning = check?.error ?? warning ?? (path ? null : NO_FOLDER_TEXT);
  return (
    <div className="install-dialog">
      {cover}
      <div className="install-body">
        <h2 id={MODAL_HEADING_ID}>{name} Installation</h2>
        <div className="install-section">
          <span className="field-label">Install location</span>
          <FolderRow path={path} onChange={() => void pickFolder()} />
          {shownWarning ? (
            <p className="error-line" role="alert">
              {shownWarning}
            </p>
          ) : null}
        </div>
        <div className="install-section">
          <span className="field-label">Default language</span>
          <div className="install-path-row">
            <span className="install-langs">
              <span>Text: {languageName(langs.text)}</span>
              <span>Speech: {languageName(langs.voice)}</span>
            </span>
            <button type="button" className="btn-grey" onClick={() => setView('languages')}>
              Change Languages
            </button>
          </div>
        </div>
        <label className="check-row">
          <input type="checkbox" checked={autoUpdate} onChange={(e) => setAutoUpdate(e.target.checked)} />
          Enable Auto-Update
        </label>
        <label className="check-row">
          <input type="checkbox" checked={shortcut} onChange={(e) => setShortcut(e.target.checked)} />
          Create Desktop Shortcut
        </label>
        <div className="install-foot">
          <Icon name="download" size={18} />
          <span className="install-sizes">
            <span>{knownSizeText(size)} required</span>
            {check && check.freeBytes !== null ? <span className={space.ok ? 'install-free' : 'install-free bad'}>{sizeText(check.freeBytes)} free</span> : null}
          </span>
          <button type="button" className="btn-orange install-start" disabled={!canStart} onClick={() => void start()}>
            Start Install
          </button>
        </div>
        {!space.ok && space.known ? (
          <p className="error-line" role="alert">
            Not enough free space: {sizeText(space.short)} more is needed. Free some space or change the folder.
          </p>
        ) : null}
      </div>
    </div>
  );
}
