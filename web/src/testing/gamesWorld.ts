// One games world for a store test: the stores built over a scripted host, a scripted games
// server, settings in memory and records in memory.
import { vi } from 'vitest';
import type { GamesDeps } from '../games/context';
import { createGames } from '../games/games';
import { memoryRecords } from '../games/memoryRecords';
import { createPrefsStore, type PrefsStorage } from '../prefs/store';
import { SettingsDialogStore } from '../settings/settingsDialogStore';
import { ScriptedBackend } from './scriptedBackend';
import { ScriptedHost } from './scriptedHost';

function memoryStorage(): PrefsStorage {
  let value: string | null = null;
  return { getItem: () => value, setItem: (_k, v) => void (value = v) };
}

export function gamesWorld(over: Partial<GamesDeps> = {}) {
  const host = new ScriptedHost();
  const server = new ScriptedBackend();
  const storage = memoryStorage();
  const prefs = createPrefsStore(() => storage);
  const records = memoryRecords();
  const page = { focused: true, visible: true, focusListeners: [] as Array<() => void> };
  const deps: GamesDeps = {
    inShell: true,
    api: () => server.asBackend(),
    prefs,
    settingsDialog: SettingsDialogStore,
    auth: {
      signIn: vi.fn(async () => {}),
      storedSession: vi.fn(async () => true),
      resume: vi.fn(async () => true),
      signOut: vi.fn(async () => {}),
    },
    setSignOutHook: vi.fn(),
    reportError: vi.fn(),
    configureReports: vi.fn(),
    records,
    search: '',
    page: {
      focused: () => page.focused,
      visible: () => page.visible,
      onFocus: (listener) => {
        page.focusListeners.push(listener);
        return () => {};
      },
    },
    now: () => Date.now(),
    random: () => 0.5,
    ...over,
  };
  const games = createGames(deps);
  const L = () => games.launcher.getState();
  const S = () => games.stage.getState();
  const entry = (key: string) => Object.getOwnPropertyDescriptor(L().install, key)?.value;
  const sentPause = () => host.sent('game_stage_pause');
  return { host, server, prefs, records, deps, games, L, S, entry, page, sentPause };
}

/** Lets every answered promise and zero-delay timer run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 20; i++) await vi.advanceTimersByTimeAsync(0);
}
