// Moving an installed game to another folder, or pointing the launcher at a copy that is already
// there. Paths here carry no drive letter, so whether the target is on the current folder's drive
// comes from the folder check: the host compares the file systems, as the move itself does before
// it refuses a copy that does not fit. Only a copy needs room, and the dialog holds the move back
// exactly when the host would refuse it.
import { useState } from 'react';
import { useStore } from 'zustand';
import { ownEntry } from '../../common/ownMap';
import { LauncherStore } from '../../games';
import { sizeText, spaceCheck } from '../../games/rules/amounts';
import { installFolderName, joinInstallFolder } from '../../games/rules/folders';
import { gameOfKey } from '../../games/rules/versionLines';
import { MODAL_HEADING_ID } from '../../ui';
import { folders } from './folderAccess';
import { FolderRow } from './FolderRow';
import { PICKER_FAILED } from './InstallDialog';
import { knownBuildSize, knownSizeText, useCurrentBuild } from './useBuildSize';
import { useFolderCheck } from './useFolderCheck';

export function RelocateDialog({ installKey, close }: { installKey: string; close: () => void }) {
  const record = useStore(LauncherStore, (s) => gameOfKey(s.games, s.versions, installKey));
  const current = useStore(LauncherStore, (s) => ownEntry(s.install, installKey)?.installPath ?? '');
  const [target, setTarget] = useState('');
  const [warning, setWarning] = useState<string | null>(null);
  const build = useCurrentBuild(installKey);
  const check = useFolderCheck(target || current, installKey);
  if (!record) return null;
  const name = record.name;
  const size = knownBuildSize(build, record.installSizeBytes);
  const sameDrive = !!target && check?.sameDrive === true;
  const needed = sameDrive ? 0 : size;
  const space = spaceCheck(needed === null ? null : check?.freeBytes, needed ?? 0);

  const choose = async () => {
    setWarning(null);
    try {
      const chosen = await folders().pick(`Choose the new place for ${name}`, current || null);
      if (chosen) setTarget(joinInstallFolder(chosen, installFolderName(name)));
    } catch (error) {
      setWarning(typeof error === 'string' && error ? error : PICKER_FAILED);
    }
  };

  return (
    <div className="relocate-dialog">
      <h2 id={MODAL_HEADING_ID}>Change {name} folder</h2>
      <div className="pair">
        <span className="field-label">Now installed in</span>
        <span className="selectable">{current || 'Unknown'}</span>
      </div>
      {target ? (
        <>
          <div className="pair">
            <span className="field-label">Move to</span>
            <FolderRow path={target} onChange={() => void choose()} />
          </div>
          {check?.error || warning ? (
            <p className="error-line" role="alert">
              {check?.error ?? warning}
            </p>
          ) : null}
          <p className="relocate-space">
            {/* Nothing is said of the drive before the check answers, so the line never says one
                thing and then the other. */}
            {!check ? '...' : sameDrive ? 'Same drive: the move is quick and needs no extra space.' : `${knownSizeText(size)} will be copied`}
            {check && check.freeBytes !== null ? <span className={space.ok ? 'install-free' : 'install-free bad'}> {sizeText(check.freeBytes)} free</span> : null}
          </p>
          {!space.ok && space.known ? <p className="warn-line">Not enough free space on that drive: {sizeText(space.short)} more is needed.</p> : null}
          <div className="dialog-buttons">
            <button type="button" className="btn-grey" onClick={() => setTarget('')}>
              Back
            </button>
            <button
              type="button"
              className="btn-orange"
              disabled={!!check?.error || !space.ok}
              onClick={() => {
                void LauncherStore.getState().moveGame(installKey, target);
                close();
              }}
            >
              Move the game
            </button>
          </div>
        </>
      ) : (
        <>
          <div className="relocate-cards">
            <div className="relocate-card">
              <h3>Move the game</h3>
              <p>Tarnwick moves the game to a new folder, checks every file, then removes the old copy.</p>
              <button type="button" className="btn-orange" onClick={() => void choose()}>
                Choose folder
              </button>
            </div>
            <div className="relocate-card">
              <h3>Locate a copy that is already there</h3>
              <p>You moved the folder yourself? Point Tarnwick at it. Its files are checked, and anything missing is downloaded.</p>
              <button
                type="button"
                className="btn-grey"
                onClick={() => {
                  close();
                  void LauncherStore.getState().locate(installKey);
                }}
              >
                Locate
              </button>
            </div>
          </div>
          {warning ? (
            <p className="error-line" role="alert">
              {warning}
            </p>
          ) : null}
        </>
      )}
    </div>
  );
}
