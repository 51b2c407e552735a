// The download rows: every busy install key with its record and view, shared by the download
// manager, the favourites bar and the game page. The smoothing runs once per change of the install
// map, from the first use of the rows for the life of the page.
import { useStore } from 'zustand';
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { GameInfo, VersionLine } from '../../api/records';
import { ownEntry, type IdMap } from '../../common/ownMap';
import { LauncherStore } from '../../games';
import type { LauncherState } from '../../games/launcher/state';
import { gameOfKey } from '../../games/rules/versionLines';
import type { InstallState } from '../../games/types';
import { rowView, type RowView } from './rowView';
import { isBusyPhase, smoothSpeeds, type SmoothedSpeed } from './speeds';

export interface SpeedState {
  s: IdMap<SmoothedSpeed>;
}

export const SpeedStore: StoreApi<SpeedState> = createStore<SpeedState>()(() => ({ s: {} }));

export interface DownloadRow {
  key: string;
  st: InstallState;
  game: GameInfo | undefined;
  view: RowView;
}

let smoothing = false;

/** Starts the filter on the launcher store's install map (once; it is never stopped). */
export function startSmoothing(launcher: StoreApi<LauncherState> = LauncherStore, now: () => number = Date.now): void {
  if (smoothing) return;
  smoothing = true;
  const step = (install: IdMap<InstallState>) => SpeedStore.setState({ s: smoothSpeeds(SpeedStore.getState().s, install, now()) });
  step(launcher.getState().install);
  launcher.subscribe((state, previous) => {
    if (state.install !== previous.install) step(state.install);
  });
}

export function computeRows(
  install: IdMap<InstallState>,
  games: readonly GameInfo[],
  versions: IdMap<VersionLine[]>,
  speeds: IdMap<SmoothedSpeed>,
): DownloadRow[] {
  const rows: DownloadRow[] = [];
  for (const [key, st] of Object.entries(install)) {
    if (!isBusyPhase(st.phase)) continue;
    rows.push({ key, st, game: gameOfKey(games, versions, key), view: rowView(st, ownEntry(speeds, key)?.speed) });
  }
  return rows;
}

// One computation for every component: the rows change only when one of their inputs does.
let last: { inputs: unknown[]; rows: DownloadRow[] } | null = null;

function cachedRows(install: IdMap<InstallState>, games: GameInfo[], versions: IdMap<VersionLine[]>, speeds: IdMap<SmoothedSpeed>) {
  const inputs = [install, games, versions, speeds];
  if (last && last.inputs.every((v, i) => v === inputs[i])) return last.rows;
  last = { inputs, rows: computeRows(install, games, versions, speeds) };
  return last.rows;
}

export function useDownloadRows(): DownloadRow[] {
  startSmoothing();
  const install = useStore(LauncherStore, (s) => s.install);
  const games = useStore(LauncherStore, (s) => s.games);
  const versions = useStore(LauncherStore, (s) => s.versions);
  const speeds = useStore(SpeedStore, (s) => s.s);
  return cachedRows(install, games, versions, speeds);
}

export function useDownloadRow(key: string): DownloadRow | null {
  return useDownloadRows().find((r) => r.key === key) ?? null;
}
