import { createStore, type StoreApi } from 'zustand/vanilla';
import { isPlainObject, ownEntry, putEntry, withEntry } from '../common/ownMap';
import {
  DEFAULT_GAME_PREFS,
  DEFAULT_PREFS,
  GAME_CHANNELS,
  PREF_CHOICES,
  PREF_PERCENTAGES,
  PREFS_RESET_GROUPS,
  type GamePrefs,
  type Prefs,
  type PrefsGroup,
} from './prefs';

export const PREFS_KEY = 'tw.prefs';

export interface PrefsState {
  p: Prefs;
  set(patch: Partial<Prefs>): void;
  resetTab(group: string): void;
  setGame(game: string, patch: Partial<GamePrefs>): void;
  /** Replaces the settings with a fresh load from storage. */
  reloadPrefs(): void;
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

/** A stored member of the right type (and within its choices) is kept, anything else reads as `fallback`. */
function sameKind<T>(stored: unknown, fallback: T, choices?: readonly string[]): T {
  if (typeof stored !== typeof fallback || stored === null) return fallback;
  if (typeof stored === 'number' && !Number.isFinite(stored)) return fallback;
  if (choices && !choices.includes(stored as string)) return fallback;
  return stored as T;
}

function readGamePrefs(stored: Record<string, unknown>): GamePrefs {
  const read = <K extends keyof GamePrefs>(key: K, choices?: readonly string[]) =>
    sameKind(stored[key], DEFAULT_GAME_PREFS[key], choices);
  return {
    ...stored,
    textLang: read('textLang'),
    spokenLang: read('spokenLang'),
    argsOn: read('argsOn'),
    args: read('args'),
    autoUpdate: read('autoUpdate'),
    channel: read('channel', GAME_CHANNELS),
  };
}

function readGames(stored: unknown): Record<string, GamePrefs> {
  const games: Record<string, GamePrefs> = {};
  if (!isPlainObject(stored)) return games;
  for (const [id, entry] of Object.entries(stored)) {
    // An entry that is no settings record is no entry: the game has the defaults.
    if (isPlainObject(entry)) putEntry(games, id, readGamePrefs(entry));
  }
  return games;
}

/** Every member of the defaults, read from the stored record; unknown stored keys stay. */
function readPrefs(record: Record<string, unknown>): Prefs {
  const prefs: Record<string, unknown> = { ...record };
  for (const key of Object.keys(DEFAULT_PREFS) as Array<keyof Prefs>) {
    let value = sameKind(record[key], DEFAULT_PREFS[key], PREF_CHOICES[key]);
    if (PREF_PERCENTAGES.includes(key) && ((value as number) < 0 || (value as number) > 100)) value = DEFAULT_PREFS[key];
    prefs[key] = value;
  }
  prefs.games = readGames(record.games);
  prefs.dismissed = Array.isArray(record.dismissed) ? record.dismissed.filter((d) => typeof d === 'string') : [];
  return prefs as unknown as Prefs;
}

export function loadPrefs(storage: PrefsStorage = browserStorage()): Prefs {
  let stored: unknown;
  try {
    stored = JSON.parse(storage.getItem(PREFS_KEY) ?? '{}');
  } catch {
    return readPrefs({});
  }
  const record = isPlainObject(stored) ? stored : {};
  const prefs = readPrefs(record);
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
      const current = ownEntry(games, game) ?? DEFAULT_GAME_PREFS;
      get().set({ games: withEntry(games, game, { ...current, ...patch }) });
    },
    reloadPrefs() {
      setState({ p: loadPrefs(storage()) });
    },
  }));
}

export const prefsStore = createPrefsStore();

/** The settings of one game: its stored record, or the defaults. */
export function gamePrefsOf(prefs: Prefs, game: string): GamePrefs {
  return ownEntry(prefs.games, game) ?? DEFAULT_GAME_PREFS;
}

/** Pop-out windows follow changes that another window (the main one) made to the settings. */
export function followPrefsOfOtherWindows(store: StoreApi<PrefsState> = prefsStore): () => void {
  const onStorage = (e: StorageEvent) => {
    if (e.key === PREFS_KEY) store.getState().reloadPrefs();
  };
  window.addEventListener('storage', onStorage);
  return () => window.removeEventListener('storage', onStorage);
}
