// What the games stores share: their outside dependencies (one argument, so every timer, answer
// and event can be scripted in tests) and the stores themselves, reached at call time.
import type { StoreApi } from 'zustand/vanilla';
import type { Backend } from '../api/client';
import type { PrefsState } from '../prefs/store';
import type { SettingsDialogState } from '../settings/settingsDialogStore';
import type { LauncherState } from './launcher/state';
import type { StageState } from './stage/stageStore';
import type { InstallState, PausedBy } from './types';
import type { SavedInstall } from '../bridge/nativeBridge';
import type { SessionHooks } from './sessionHooks';

/** The page's window as the stores need it. */
export interface PageWindow {
  focused(): boolean;
  visible(): boolean;
  /** Calls `listener` whenever the window gains focus; answers the function that stops it. */
  onFocus(listener: () => void): () => void;
}

/** The records the page keeps of installs and staged pre-releases. */
export interface GameRecords {
  readInstalls(): Record<string, SavedInstall>;
  writeInstall(key: string, record: SavedInstall | null): void;
  readStaged(): Record<string, string>;
  writeStaged(game: string, version: string | null): void;
  readPreRequested(): Record<string, string>;
  writePreRequested(game: string, version: string | null): void;
}

export interface GamesDeps {
  /** In the desktop shell the host runs installs and launches; outside it they are simulated. */
  inShell: boolean;
  api: () => Backend;
  prefs: StoreApi<PrefsState>;
  settingsDialog: StoreApi<SettingsDialogState>;
  auth: {
    signIn(): Promise<void>;
    /** Whether a sign-in is stored; never rejects. */
    storedSession(): Promise<boolean>;
    /** `stored`: a `storedSession()` answer asked earlier. */
    resume(stored?: Promise<boolean>): Promise<boolean>;
    signOut(): Promise<void>;
  };
  setSignOutHook: (hook: (() => void) | null) => void;
  reportError: (what: string, error: unknown, game?: string | null) => unknown;
  configureReports: (playerTag?: string | null) => unknown;
  records: GameRecords;
  /** The page address's query. */
  search: string;
  page: PageWindow;
  now: () => number;
  random: () => number;
  /** The other parts of the signed-in period (social, chat); none in tests that leave it out. */
  session?: SessionHooks;
}

/** The install half's helpers that the other stores and the wiring use. */
export interface InstallHelpers {
  patch(key: string, patch: Partial<InstallState>): void;
  entry(key: string): InstallState | undefined;
  savedInstall(key: string): SavedInstall | undefined;
  runInstall(key: string, kind: 'downloading' | 'updating' | 'verifying'): Promise<void>;
  findLegacyInstall(): Promise<void>;
  /** A toast, unless toasts are off or hidden while a game is played. */
  notify(title: string, body: string, link: string): void;
}

export interface PlayPause {
  isPlaying(): boolean;
  gameActive(): boolean;
  onLaunchStart(): void;
  onLaunchEnd(): void;
  watchPlaying(): void;
  /** A pause by the game whose confirmation came after every launch had ended: it is to be undone. */
  outlivedLaunch(pausedBy: PausedBy | undefined): boolean;
}

export interface GamesContext {
  deps: GamesDeps;
  query: URLSearchParams;
  launcher: StoreApi<LauncherState>;
  stage: StoreApi<StageState>;
  installs: InstallHelpers;
  playPause: PlayPause;
}
