import { createStore, type StoreApi } from 'zustand/vanilla';
import { DEFAULT_GAME_PREFS, DEFAULT_PREFS, PREFS_RESET_GROUPS, type GamePrefs, type Prefs, type PrefsGroup } from './prefs';

export const PREFS_KEY = 'tw.prefs';

export interface PrefsState {
  p: Prefs;
  set(patch: Partial<Prefs>): void;
  resetTab(group: string): void;
  setGame(game: string, patch: Partial<GamePrefs>): void;
}

export interface PrefsStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

// Reached on every call, so that a storage the browser refuses throws inside the reads and
// writes that tolerate it, not when the store is created.
const browserStorage = (): PrefsStorage => ({
  getItem: (key) => localStorage.getItem(key),
  setItem: (key, value) => localStorage.setItem(key, value),
});

export function loadPrefs(storage: PrefsStorage = browserStorage()): Prefs {
  let stored: unknown;
  try {
    stored = JSON.parse(storage.getItem(PREFS_KEY) ?? '{}');
  } catch {
    return { ...DEFAULT_PREFS, games: {}, dismissed: [] };
  }
  const record =
    stored && typeof stored === 'object' && !Array.isArray(stored) ? (stored as Record<string, unknown>) : {};
  const prefs = { ...DEFAULT_PREFS, games: {}, dismissed: [], ...record } as Prefs;
  // Records from before version 2 never asked about starting with the system: turn it on once.
  const v = record.v;
  if (Object.keys(record).length > 0 && !(typeof v === 'number' && v >= 2)) {
    prefs.startWithWindows = true;
    prefs.startMinimized = true;
  }
  prefs.v = 2;
  return prefs;
}

function savePrefs(storage: PrefsStorage, prefs: Prefs): void {
  try {
    storage.setItem(PREFS_KEY, JSON.stringify(prefs));
  } catch {
    // Storage full or blocked: the change still holds for this run.
  }
}

export function createPrefsStore(storage: () => PrefsStorage = browserStorage): StoreApi<PrefsState> {
  return createStore<PrefsState>()((setState, get) => ({
    p: loadPrefs(storage()),
    set(patch) {
      const p = { ...get().p, ...patch };
      savePrefs(storage(), p);
      setState({ p });
    },
    resetTab(group) {
      // Only the sections themselves: a name like "constructor" is no section.
      const keys = Object.hasOwn(PREFS_RESET_GROUPS, group) ? PREFS_RESET_GROUPS[group as PrefsGroup] : [];
      const patch: Record<string, unknown> = {};
      for (const key of keys) {
        const value = DEFAULT_PREFS[key];
        patch[key] = value && typeof value === 'object' ? structuredClone(value) : value;
      }
      get().set(patch as Partial<Prefs>);
    },
    setGame(game, patch) {
      const games = get().p.games;
      const current = games[game] ?? DEFAULT_GAME_PREFS;
      get().set({ games: { ...games, [game]: { ...current, ...patch } } });
    },
  }));
}

export const prefsStore = createPrefsStore();

/** Replaces the settings with a fresh load from storage. */
export function reloadPrefs(store: StoreApi<PrefsState> = prefsStore): void {
  store.setState({ p: loadPrefs() });
}

/** Pop-out windows follow changes that another window (the main one) made to the settings. */
export function followPrefsOfOtherWindows(store: StoreApi<PrefsState> = prefsStore): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key === PREFS_KEY) reloadPrefs(store);
  };
  window.addEventListener('storage', onStorage);
  return () => window.removeEventListener('storage', onStorage);
}
