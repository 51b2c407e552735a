// A speed that opens the download settings on the limit it is bound by.
import { LauncherStore } from '../../games';

export function SpeedLimitButton({ speed, field }: { speed: string; field: 'limitLatest' | 'limitPre' }) {
  return (
    <button type="button" className="speed-limit" title="Download settings" onClick={() => LauncherStore.getState().openSettings('downloads', null, field)}>
      {speed}
    </button>
  );
}
