// What the user had before the launcher replaced itself: the tab, the game and the installs that
// were running, so the launcher that starts after the update can continue them.
import type { StoreApi } from 'zustand/vanilla';
import { ownEntry } from '../common/ownMap';
import type { LauncherState, Tab } from '../games/launcher/state';
import { splitInstallKey } from '../games/rules/versionLines';
import type { RunKind } from '../games/types';
import { AFTER_UPDATE_VALID } from './rules';

export const AFTER_UPDATE_KEY = 'tw.afterUpdate';

export interface RunningEntry {
  id: string;
  phase: RunKind;
  /** The install folder: a first install has no record yet to say where it was going. */
  dir?: string;
}

export interface AfterUpdateState {
  tab: Tab;
  gameId: string | null;
  running: RunningEntry[];
  at: number;
}

export type AfterUpdateStorage = Pick<Storage, 'getItem' | 'setItem' | 'removeItem'>;

export interface AfterUpdateDeps {
  launcher: StoreApi<LauncherState>;
  /** Sets the folder a first install goes on in before it is started again. */
  setInstallFolder(key: string, dir: string): void;
  storage: () => AfterUpdateStorage;
  now: () => number;
}

const RUN_KINDS: readonly string[] = ['downloading', 'updating', 'verifying'];
const TABS: readonly string[] = ['game', 'home', 'games'];

export function createAfterUpdate(deps: AfterUpdateDeps) {
  const get = () => deps.launcher.getState();

  function save(): void {
    const s = get();
    const running: RunningEntry[] = [];
    for (const [id, install] of Object.entries(s.install)) {
      if (!RUN_KINDS.includes(install.phase)) continue;
      const entry: RunningEntry = { id, phase: install.phase as RunKind };
      if (install.installPath) entry.dir = install.installPath;
      running.push(entry);
    }
    const state: AfterUpdateState = { tab: s.tab, gameId: s.gameId, running, at: deps.now() };
    try {
      deps.storage().setItem(AFTER_UPDATE_KEY, JSON.stringify(state));
    } catch {
      // A full or refused storage only costs the restore.
    }
  }

  function discard(): void {
    try {
      deps.storage().removeItem(AFTER_UPDATE_KEY);
    } catch {
      // Nothing to do: a state left behind expires on its own.
    }
  }

  function read(): Partial<AfterUpdateState> | null {
    let text: string | null;
    try {
      text = deps.storage().getItem(AFTER_UPDATE_KEY);
    } catch {
      return null;
    }
    if (text === null) return null;
    discard();
    try {
      const parsed: unknown = JSON.parse(text);
      return parsed && typeof parsed === 'object' && !Array.isArray(parsed) ? (parsed as Partial<AfterUpdateState>) : null;
    } catch {
      return null;
    }
  }

  function restorePlace(state: Partial<AfterUpdateState>): void {
    const s = get();
    const tab = typeof state.tab === 'string' && TABS.includes(state.tab) ? (state.tab as Tab) : s.tab;
    const wanted = state.gameId;
    const accessible = typeof wanted === 'string' && s.games.some((g) => g.id === splitInstallKey(wanted).gameId);
    s.navigate(tab, accessible ? wanted : s.gameId);
    // The place the launcher would have opened on is no page the user came from.
    deps.launcher.setState({ history: [], future: [] });
  }

  function restoreRuns(running: unknown): void {
    if (!Array.isArray(running)) return;
    for (const item of running as Array<Partial<RunningEntry> | null>) {
      if (!item || typeof item.id !== 'string') continue;
      const key = item.id;
      const now = ownEntry(get().install, key);
      if (!now) continue;
      if (item.phase === 'verifying' && now.phase === 'installed') get().repair(key);
      else if (item.phase === 'downloading' && now.phase === 'not_installed') {
        if (typeof item.dir === 'string' && item.dir !== '' && !now.installPath) deps.setInstallFolder(key, item.dir);
        void get().primaryAction(key);
      } else if (item.phase === 'updating' && now.phase === 'update_available') void get().primaryAction(key);
    }
  }

  /** Whether a state was restored; any stored state is removed, whether it counts or not. */
  function restore(): boolean {
    const state = read();
    if (!state) return false;
    if (typeof state.at !== 'number' || !Number.isFinite(state.at) || deps.now() - state.at > AFTER_UPDATE_VALID) return false;
    restorePlace(state);
    restoreRuns(state.running);
    return true;
  }

  return { save, discard, restore };
}
