// The page's calls into the host for installs, launches and the desktop: each wrapper fixes the
// command, its argument keys and what a failure becomes.
import type { BuildManifest, ManifestFile } from '../api/records';
import { inShell } from '../shell/env';
import { currentWindow } from '../shell/window';
import { hostInvoke } from './host';
import { readRecordMap, writeRecordEntry } from './localRecords';

export { onNative } from './host';

export interface SavedInstall {
  dir: string;
  version: string;
  /** The build's fingerprint; absent for an install taken over from the old partner launcher. */
  build?: string;
  channel?: string;
}

export interface FolderInfo {
  dir: string;
  error: string | null;
  freeBytes: number;
  /**
   * Whether the folder is, or will be, on the file system of the game's recorded install folder,
   * so that a move there is a rename and needs no room; null without a game, a record or an answer.
   */
  sameDrive: boolean | null;
}

export interface QuickCheckResult {
  bad: number;
  bytes: number;
}

export interface AudioDevice {
  kind: string;
  name: string;
  isDefault: boolean;
}

export interface LegacyInstall {
  installPath: string;
  version: string | null;
}

/** What the old partner launcher handed over, once. */
export interface LegacyImport {
  brackenmoor: { installPath: string; version: string | null; region?: string | null; exeFound?: boolean } | null;
  settings: { startWithWindows: boolean | null } | null;
  warning: string | null;
}

export interface GameLanguages {
  text?: string | null;
  voice?: string | null;
}

type Manifest = Pick<BuildManifest, 'version' | 'files'>;

const limit = (kbps: number) => (kbps > 0 ? kbps : null);
const sized = (files: ManifestFile[]) => files.map((f) => ({ path: f.path, size: f.size }));
const ignore = () => {};

export function pushToken(token: string): Promise<void> {
  return hostInvoke('games_set_token', { token }).then(ignore, ignore);
}

export async function installBuild(
  game: string,
  manifest: Manifest,
  baseUrl: string,
  dir: string,
  limitKbps = 0,
  verifyOnly = false,
): Promise<number | null> {
  const answer = await hostInvoke<number | null>('game_install', {
    game,
    version: manifest.version,
    baseUrl,
    dir,
    files: manifest.files,
    limitKbps: limit(limitKbps),
    verifyOnly,
  });
  return verifyOnly ? answer : null;
}

export async function moveGameFolder(game: string, manifest: Manifest, baseUrl: string, to: string): Promise<void> {
  await hostInvoke('game_move', { game, version: manifest.version, baseUrl, to, files: manifest.files });
}

export function folderInfo(dir: string, game?: string | null): Promise<FolderInfo> {
  return hostInvoke<FolderInfo>('folder_info', { dir, game: game ?? null });
}

export async function prepareInstallFolder(game: string, dir: string): Promise<void> {
  await hostInvoke('prepare_install_folder', { game, dir });
}

export function pickInstallFolder(title: string, start?: string | null): Promise<string | null> {
  return hostInvoke<string | null>('pick_install_folder', { title, start: start ?? null });
}

export function quickCheck(game: string, files: ManifestFile[]): Promise<QuickCheckResult> {
  return hostInvoke<QuickCheckResult>('game_quick_check', { game, files: sized(files) });
}

export async function createShortcut(game: string): Promise<void> {
  await hostInvoke('create_desktop_shortcut', { game });
}

export async function toast(title: string, body: string, link?: string | null): Promise<void> {
  if (!inShell) return;
  await hostInvoke('notify', { title, body, link: link ?? null }).then(ignore, ignore);
}

/** The count on the taskbar button; failures are ignored. */
export async function setTaskbarBadge(count: number): Promise<void> {
  if (!inShell) return;
  await hostInvoke('set_taskbar_badge', { count: Math.max(0, Math.floor(count)) }).then(ignore, ignore);
}

/** The user's idle time in ms, as the host sees it; rejects when it cannot tell. */
export function hostIdleMs(): Promise<number> {
  return hostInvoke<number>('idle_ms');
}

export function startDeepLink(): Promise<string | null> {
  return hostInvoke<string | null>('start_deep_link').catch(() => null);
}

export async function nativeAudioDevices(): Promise<AudioDevice[]> {
  if (!inShell) return [];
  try {
    const devices = await hostInvoke<AudioDevice[]>('audio_devices');
    return Array.isArray(devices) ? devices : [];
  } catch {
    return [];
  }
}

/** Show, restore and focus this window, in that order; a failing step does not stop the next. */
export async function showMainWindow(): Promise<void> {
  if (!inShell) return;
  const win = currentWindow();
  await win.show().catch(ignore);
  await win.unminimize().catch(ignore);
  await win.setFocus().catch(ignore);
}

export function startPlayRequest(): Promise<string | null> {
  return hostInvoke<string | null>('start_play_request').catch(() => null);
}

export async function pauseInstall(game: string): Promise<void> {
  await hostInvoke('game_pause', { game });
}

export function launchGame(
  game: string,
  ticket: string,
  extraArgs: string | null | undefined,
  languages: GameLanguages | null | undefined,
  channel?: string | null,
  gameVersion?: string | null,
): Promise<string[]> {
  return hostInvoke<string[]>('game_launch', {
    game,
    ticket,
    // Blanks around arguments may matter to the game; only an all-blank text means none.
    extraArgs: extraArgs && extraArgs.trim() !== '' ? extraArgs : null,
    textLang: languages?.text ?? null,
    voiceLang: languages?.voice ?? null,
    channel: channel ?? null,
    gameVersion: gameVersion ?? null,
  });
}

export async function stageBuild(
  game: string,
  manifest: Manifest,
  dir: string,
  known: ManifestFile[],
  limitKbps = 0,
): Promise<void> {
  await hostInvoke('game_stage', {
    game,
    version: manifest.version,
    dir,
    files: manifest.files,
    known,
    limitKbps: limit(limitKbps),
  });
}

export async function pauseStage(game: string): Promise<void> {
  await hostInvoke('game_stage_pause', { game });
}

export async function applyStaged(game: string, manifest: Manifest, dir: string): Promise<void> {
  await hostInvoke('game_apply_staged', { game, version: manifest.version, dir, files: manifest.files });
}

export async function revealFolder(game: string): Promise<void> {
  await hostInvoke('reveal_folder', { game });
}

export function pickGameFolder(): Promise<string | null> {
  return hostInvoke<string | null>('pick_game_folder');
}

export function resolveGameFolder(game: string, dir: string, files: ManifestFile[]): Promise<{ dir: string }> {
  return hostInvoke<{ dir: string }>('resolve_game_folder', { game, dir, files: sized(files) });
}

export async function uninstallGame(game: string): Promise<void> {
  await hostInvoke('game_uninstall', { game });
}

export async function discardInstall(game: string): Promise<void> {
  await hostInvoke('game_discard_install', { game });
}

export function defaultInstallRoot(): Promise<string | null> {
  return hostInvoke<string | null>('default_install_root').catch(() => null);
}

export function findLegacyBrackenmoor(): Promise<LegacyInstall | null> {
  return hostInvoke<LegacyInstall | null>('find_legacy_brackenmoor').catch(() => null);
}

export function registerExisting(game: string, dir: string): Promise<boolean> {
  return hostInvoke<boolean>('game_register_existing', { game, dir }).then(
    (ok) => ok === true,
    () => false,
  );
}

export async function afterGameLaunch(choice: string): Promise<void> {
  if (choice === 'keep') return;
  await hostInvoke(choice === 'tray' ? 'hide_to_tray' : 'app_exit').then(ignore, ignore);
}

/** Answers the autostart refusal's text, or null when it was applied. */
export async function pushShellPrefs(
  closeToTray: boolean,
  enabled: boolean,
  minimized: boolean,
  explicit: boolean,
): Promise<string | null> {
  await hostInvoke('set_shell_prefs', { closeToTray }).then(ignore, ignore);
  try {
    await hostInvoke('set_autostart', { enabled, minimized, explicit });
    return null;
  } catch (e) {
    console.warn('start with Windows not applied:', e);
    return typeof e === 'string' && e ? e : String(e);
  }
}

export async function setTrayMenu(games: Array<{ id: string; name: string }>, signedIn: boolean): Promise<void> {
  await hostInvoke('set_tray_menu', { games: games.map((g) => ({ id: g.id, name: g.name })), signedIn }).then(
    ignore,
    ignore,
  );
}

export async function exitLauncher(): Promise<void> {
  await hostInvoke('app_exit').then(ignore, ignore);
}

const LOG_PATH = ['tarnwick', 'cf1-launcher-data', 'logs', 'cf174.log'].join('\\');

const CF1_EXIT_TEXTS: Record<number, string> = {
  2: 'The server did not accept the launch pass. Press Play again.',
  3: 'The Cairnfall 1 server could not be reached. Try again in a minute.',
  4: 'Some game files are missing. Use Scan and Repair.',
  5: 'Another Cairnfall is already running. Close it and press Play again.',
};

/** What to tell the user after a game ended; null when the end needs no words. */
export function exitMessage(game: string, code: number | null | undefined): string | null {
  if (game !== 'cf1' || code === 0 || code === null || code === undefined) return null;
  return CF1_EXIT_TEXTS[code] ?? `Cairnfall 1 stopped unexpectedly. See ${LOG_PATH} in the game folder.`;
}

const INSTALLS_KEY = 'tw.installs';
const STAGED_KEY = 'tw.staged';
const PRE_REQUESTED_KEY = 'tw.preRequested';

export function readInstalls(): Record<string, SavedInstall> {
  return readRecordMap<SavedInstall>(INSTALLS_KEY);
}

export function writeInstall(key: string, record: SavedInstall | null): void {
  writeRecordEntry(INSTALLS_KEY, key, record);
}

export function readStaged(): Record<string, string> {
  return readRecordMap<string>(STAGED_KEY);
}

export function writeStaged(game: string, version: string | null): void {
  writeRecordEntry(STAGED_KEY, game, version);
}

/** Game id -> the pre-release version the user asked to stage. */
export function readPreRequested(): Record<string, string> {
  return readRecordMap<string>(PRE_REQUESTED_KEY);
}

export function writePreRequested(game: string, version: string | null): void {
  writeRecordEntry(PRE_REQUESTED_KEY, game, version);
}
