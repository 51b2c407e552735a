// Confirms an uninstall, in the words of what it stops and deletes.
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { ownEntry } from '../../common/ownMap';
import { LauncherStore } from '../../games';
import { gameOfKey } from '../../games/rules/versionLines';
import type { InstallState } from '../../games/types';
import { MODAL_HEADING_ID } from '../../ui';

/** Which of the three wordings a state gets. */
export function uninstallWording(s: InstallState | undefined): 'unfinished' | 'busy' | 'installed' {
  const phase = s?.phase;
  if (phase === 'downloading' || (phase === 'paused' && s?.pausedFrom !== 'updating')) return 'unfinished';
  if (phase === 'updating' || phase === 'paused' || phase === 'verifying') return 'busy';
  return 'installed';
}

export function UninstallDialog({ installKey, close }: { installKey: string; close: () => void }) {
  const { record, state } = useStore(
    LauncherStore,
    useShallow((s) => ({ record: gameOfKey(s.games, s.versions, installKey), state: ownEntry(s.install, installKey) })),
  );
  if (!record) return null;
  const folder = state?.installPath;
  const wording = uninstallWording(state);
  return (
    <div className="uninstall-dialog">
      <h2 id={MODAL_HEADING_ID}>Uninstall {record.name}?</h2>
      {wording === 'unfinished' ? (
        <p>
          This stops the installation and removes the files downloaded so far
          {folder ? (
            <>
              {' from '}
              <b className="selectable">{folder}</b>
            </>
          ) : null}
          . You can install the game again at any time.
        </p>
      ) : (
        <p>
          {wording === 'busy' ? 'This stops the update, then deletes' : 'This deletes'} the game's folder and everything in it
          {folder ? (
            <>
              {': '}
              <b className="selectable">{folder}</b>
            </>
          ) : null}
          . Your account and friends are not affected. You can install the game again at any time.
        </p>
      )}
      <div className="dialog-buttons">
        <button type="button" className="btn-grey" onClick={close}>
          Cancel
        </button>
        <button
          type="button"
          className="btn-orange danger"
          onClick={() => {
            void LauncherStore.getState().uninstall(installKey);
            close();
          }}
        >
          Uninstall
        </button>
      </div>
    </div>
  );
}
