// The games store of the main window: one object holding the install half (records, runs,
// checks, settings) and the sign-in half (account, games, navigation, launch).
import type { Account, BuildManifest, GameInfo, VersionLine } from '../../api/records';
import type { IdMap } from '../../common/ownMap';
import type { SettingsSection } from '../../settings/settingsDialogStore';
import type { InstallPhase, InstallState, PausedBy } from '../types';

export type AuthPhase = 'starting' | 'signingIn' | 'signedIn' | 'signedOut';
export type Tab = 'game' | 'home' | 'games';

export interface CheckStatus {
  status: 'checking' | 'update' | 'uptodate' | 'error';
  at: number;
}

export interface Place {
  tab: Tab;
  gameId: string | null;
}

export interface OwnProfile {
  iconUrl: string | null;
  name: string | null;
}

export interface InstallChoice {
  dir: string;
  autoUpdate: boolean;
  shortcut: boolean;
  /**
   * The key's current build, asked when Start was pressed: the lookup goes out while the host
   * prepares the folder, and the run takes its answer instead of asking again.
   */
  build?: Promise<BuildManifest>;
}

export interface LauncherData {
  install: IdMap<InstallState>;
  checkStatus: IdMap<CheckStatus>;
  settings: { installDir: string };
  auth: AuthPhase;
  loginError: string;
  me: Account | null;
  games: GameInfo[];
  lockedGames: GameInfo[];
  favorites: string[];
  lastPlayed: IdMap<number>;
  tab: Tab;
  gameId: string | null;
  history: Place[];
  future: Place[];
  profiles: IdMap<OwnProfile>;
  playError: IdMap<string>;
  notice: IdMap<string>;
  versions: IdMap<VersionLine[]>;
  selectedLine: IdMap<string>;
  /** The host's refusal to apply "start with the system", for the settings to show; null when applied. */
  autostartError: string | null;
}

export interface InstallActions {
  startInstall(key: string, choice: InstallChoice): void;
  togglePause(key: string): void;
  pauseDownload(key: string, by: PausedBy): void;
  resumeDownload(key: string): void;
  repair(key: string): void;
  checkUpdates(key: string, force?: boolean): Promise<void>;
  showFolder(key: string): void;
  locate(key: string): Promise<void>;
  uninstall(key: string): Promise<void>;
  moveGame(key: string, to: string): Promise<void>;
  makeShortcut(key: string): Promise<void>;
  setSettings(patch: Partial<LauncherData['settings']>): void;
  setInstallPhase(key: string, phase: InstallPhase, progress?: number): void;
}

export interface SessionActions {
  signIn(): Promise<void>;
  /** `stored`: the host's answer whether a sign-in is stored, when asked ahead. */
  resume(stored?: Promise<boolean>): Promise<void>;
  loadSession(): Promise<void>;
  signOut(): void;
  refreshProfiles(): Promise<void>;
  refreshMe(): Promise<void>;
  resendVerification(): Promise<{ ok: boolean; text: string }>;
  navigate(tab: Tab, gameId?: string | null): void;
  back(): void;
  forward(): void;
  openSettings(section?: SettingsSection, game?: string | null, focus?: string | null): void;
  toggleFavorite(gameId: string): void;
  primaryAction(key: string): Promise<void>;
  loadVersions(gameId: string): Promise<void>;
  selectLine(gameId: string, track: string): void;
}

export type LauncherState = LauncherData & InstallActions & SessionActions;

export function initialLauncherData(stored: { lastPlayed: IdMap<number>; selectedLine: IdMap<string> }): LauncherData {
  return {
    install: {},
    checkStatus: {},
    // Empty until the host names its default root (the home folder's "Tarnwick Games").
    settings: { installDir: '' },
    auth: 'starting',
    loginError: '',
    me: null,
    games: [],
    lockedGames: [],
    favorites: [],
    lastPlayed: stored.lastPlayed,
    tab: 'game',
    gameId: null,
    history: [],
    future: [],
    profiles: {},
    playError: {},
    notice: {},
    versions: {},
    selectedLine: stored.selectedLine,
    autostartError: null,
  };
}
