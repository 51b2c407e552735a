// Asks before a scan and repair, unless the user said not to.
import { useState } from 'react';
import { useStore } from 'zustand';
import { LauncherStore } from '../../games';
import { gameOfKey } from '../../games/rules/versionLines';
import { prefsStore } from '../../prefs/store';
import { MODAL_HEADING_ID } from '../../ui';

export function RepairDialog({ installKey, close }: { installKey: string; close: () => void }) {
  const record = useStore(LauncherStore, (s) => gameOfKey(s.games, s.versions, installKey));
  const [dontAsk, setDontAsk] = useState(false);
  if (!record) return null;
  const repair = () => {
    if (dontAsk) {
      const prefs = prefsStore.getState();
      if (!prefs.p.dismissed.includes('repair')) prefs.set({ dismissed: [...prefs.p.dismissed, 'repair'] });
    }
    close();
    LauncherStore.getState().repair(installKey);
  };
  return (
    <div className="repair-dialog">
      <h2 id={MODAL_HEADING_ID}>Scan and Repair {record.name}?</h2>
      <p>
        Tarnwick checks every game file against the official build and downloads only the ones that are damaged or missing. You can keep using the
        launcher meanwhile.
      </p>
      <label className="check-row">
        <input type="checkbox" checked={dontAsk} onChange={(e) => setDontAsk(e.target.checked)} />
        Do not show this again
      </label>
      <div className="dialog-buttons">
        <button type="button" className="btn-grey" onClick={close}>
          Cancel
        </button>
        <button type="button" className="btn-orange" onClick={repair}>
          Scan and Repair
        </button>
      </div>
    </div>
  );
}
