// The install half of the games store: the record of every install key, the one routine through
// which every install, update, resume and repair reaches the host, the progress events, pause and
// resume, update checks, locating, moving, uninstalling, shortcuts and the old partner launcher.
import { ApiError } from '../../api/errors';
import type { BuildManifest, GameInfo } from '../../api/records';
import { hostInvoke } from '../../bridge/host';
import {
  createShortcut,
  defaultInstallRoot,
  discardInstall,
  findLegacyBrackenmoor,
  installBuild,
  moveGameFolder,
  onNative,
  pauseInstall,
  pickGameFolder,
  quickCheck,
  resolveGameFolder,
  revealFolder,
  toast,
  uninstallGame,
  type LegacyImport,
  type LegacyInstall,
  type QuickCheckResult,
  type SavedInstall,
} from '../../bridge/nativeBridge';
import { hasEntry, isPlainObject, ownEntry, withEntry, withoutEntry } from '../../common/ownMap';
import { GAMES_API_BASE } from '../../config/services';
import { gameLink } from '../../links/deepLinks';
import type { GamesContext } from '../context';
import { SOMETHING_WRONG } from '../../common/texts';
import { buildFingerprint, changedFiles, parseKbps, updateReason, verifyOutcome } from '../rules/builds';
import { classifyRefusal, EMAIL_GATE_TEXT, EMAIL_REFUSED_TEXT, failedInstallPhase, gateText, isEmailRefusal, isUnverified } from '../rules/emailGate';
import { defaultInstallFolder } from '../rules/folders';
import { buildChannel, gameOfKey, isVersionLineKey, splitInstallKey } from '../rules/versionLines';
import type { InstallPhase, InstallState, PausedBy, RunKind } from '../types';
import { failureText, wait } from './failures';
import type { InstallActions } from './state';
import { PREVIEW_ROOT } from '../preview/previewStates';

export const NO_FOLDER_TEXT = 'Could not find your install folder. Choose one in Settings, Downloads.';
export const UPDATE_CHECK_THROTTLE = 60_000;
const CHECK_MIN_SHOWN = 900;
const NOTICE_SHORT = 8000;
const NOTICE_LONG = 15_000;
const PREVIEW_SPEED = 6_690_000;

interface InstallProgress {
  game: string;
  stage: string;
  done: number;
  total: number;
  speed: number;
}

interface GameExited {
  game: string;
  code: number | null;
}

export interface InstallSide {
  actions: InstallActions;
  helpers: GamesContext['installs'];
  initialInstallState(game: GameInfo): InstallState;
  /** Keys whose entry a new session keeps: a run in flight, or a game starting or running. */
  isBusy(key: string): boolean;
  listenInstallEvents(onExited: (e: GameExited) => void): Promise<void>;
  importLegacy(): Promise<void>;
  loadDefaultRoot(): Promise<void>;
  notifyUnlessPlaying(title: string, body: string, link: string): void;
  setNotice(key: string, text: string, ms: number): void;
  /** Where preview mode's simulated runs end: the version a run installs, the folder a move goes to. */
  previewTargets: Map<string, { version?: string; to?: string }>;
  isUninstalling(key: string): boolean;
  /** Subscriptions that need the store; run once it exists. */
  attach(): void;
}

function isSavedInstall(value: unknown): value is SavedInstall {
  return isPlainObject(value) && typeof value.dir === 'string' && typeof value.version === 'string';
}

export function createInstallSide(ctx: GamesContext): InstallSide {
  const { deps } = ctx;
  const get = () => ctx.launcher.getState();
  const prefs = () => deps.prefs.getState().p;

  // The reason of a pause the host has not confirmed yet, across the gap to the failing run.
  const pauseReason = new Map<string, PausedBy>();
  // An uninstall's discard fails the running download: that failure must not overwrite it.
  const uninstallingKeys = new Set<string>();
  const pendingShortcut = new Set<string>();
  const deferredVerifies = new Set<string>();
  // One run per key: a second press, the automatic pass and a play request meet the first run.
  const runningKeys = new Set<string>();
  // Keys with a host job (install, verify-only check, move) whose progress events still count.
  const hostJobs = new Set<string>();
  const verifyingFor = new Map<string, number>();
  let checkSeq = 0;
  let defaultRoot = '';
  let listening: Promise<void> | null = null;
  const noticeTimers = new Map<string, ReturnType<typeof setTimeout>>();
  const previewTargets = new Map<string, { version?: string; to?: string }>();

  const entry = (key: string) => ownEntry(get().install, key);

  function patch(key: string, change: Partial<InstallState>): void {
    const current = entry(key);
    if (!current) return;
    ctx.launcher.setState({ install: withEntry(get().install, key, { ...current, ...change }) });
  }

  function setPlayError(key: string, text: string): void {
    ctx.launcher.setState({ playError: withEntry(get().playError, key, text) });
  }

  function clearPlayError(key: string): void {
    if (hasEntry(get().playError, key)) ctx.launcher.setState({ playError: withoutEntry(get().playError, key) });
  }

  function setNotice(key: string, text: string, ms: number): void {
    clearTimeout(noticeTimers.get(key));
    ctx.launcher.setState({ notice: withEntry(get().notice, key, text) });
    noticeTimers.set(
      key,
      setTimeout(() => {
        noticeTimers.delete(key);
        if (ownEntry(get().notice, key) === text) ctx.launcher.setState({ notice: withoutEntry(get().notice, key) });
      }, ms),
    );
  }

  const savedInstall = (key: string): SavedInstall | undefined => {
    const record = ownEntry(deps.records.readInstalls(), key);
    return isSavedInstall(record) ? record : undefined;
  };

  const isUnverifiedNow = () => isUnverified(get().me);
  const isPlaying = () => Object.values(get().install).some((s) => s.phase === 'playing');

  function gameOf(key: string): GameInfo | undefined {
    const s = get();
    return gameOfKey(s.games, s.versions, key);
  }

  function channelOf(key: string): string {
    return buildChannel(key, get().versions, prefs());
  }

  function currentBuildOf(key: string, channel = channelOf(key)): Promise<BuildManifest> {
    return deps.api().currentBuild(splitInstallKey(key).gameId, channel);
  }

  function initialInstallState(game: GameInfo): InstallState {
    const base = { progress: 0, speed: 0, totalBytes: game.installSizeBytes || 0 };
    const saved = savedInstall(game.id);
    if (!saved) return { ...base, phase: 'not_installed' };
    const known = { installPath: saved.dir, version: saved.version };
    if (isVersionLineKey(game.id)) {
      const current = !game.version || saved.version === game.version;
      return { ...base, ...known, phase: current ? 'installed' : 'update_available', channel: saved.channel || splitInstallKey(game.id).track };
    }
    // A test build never compares with the live version.
    const current = saved.version === game.version || saved.channel === 'test';
    return { ...base, ...known, phase: current ? 'installed' : 'update_available', channel: saved.channel || 'live' };
  }

  async function emailRefusalMessage(error: unknown, text: string): Promise<string | null> {
    const refusal = classifyRefusal(error, text);
    if (!refusal) return null;
    if (refusal.kind === 'email') {
      void get().refreshMe();
      return refusal.message;
    }
    await get().refreshMe();
    return isUnverifiedNow() ? EMAIL_REFUSED_TEXT : null;
  }

  function notifyUnlessPlaying(title: string, body: string, link: string): void {
    const p = prefs();
    if (!deps.inShell || !p.toasts || (p.toastHideGame && isPlaying())) return;
    void toast(title, body, link);
  }

  async function runInstall(key: string, kind: RunKind, buildAhead?: Promise<BuildManifest>): Promise<void> {
    const game = gameOf(key);
    const a = entry(key);
    if (!game || !a || runningKeys.has(key)) return;
    if (isUnverifiedNow()) {
      if (kind === 'verifying') {
        deferredVerifies.add(key);
        if (a.phase === 'verifying') {
          const phase: InstallPhase = savedInstall(key) ? 'installed' : a.installPath ? 'update_available' : 'not_installed';
          patch(key, { phase, progress: 0, speed: 0, stage: undefined });
        }
      } else {
        setPlayError(key, EMAIL_GATE_TEXT);
      }
      return;
    }
    runningKeys.add(key);
    try {
      await runInstallSteps(key, kind, game, a, buildAhead);
    } finally {
      runningKeys.delete(key);
    }
    const after = entry(key);
    if (after?.phase === 'paused' && ctx.playPause.outlivedLaunch(after.pausedBy)) resumeDownload(key);
  }

  async function runInstallSteps(key: string, kind: RunKind, game: GameInfo, a: InstallState, buildAhead?: Promise<BuildManifest>): Promise<void> {
    try {
      const channel = channelOf(key);
      const build = await (buildAhead ?? currentBuildOf(key, channel));
      const root = get().settings.installDir;
      // Joined onto an empty root the folder would land at the top of the file system.
      if (!a.installPath && (root.includes('%') || root.trim() === '')) throw NO_FOLDER_TEXT;
      const folder = a.installPath || defaultInstallFolder(game.name, root);
      const totalBytes = build.totalBytes || a.totalBytes;
      if (kind !== 'verifying' && ctx.playPause.gameActive() && prefs().pauseOnLaunch) {
        patch(key, { phase: 'paused', speed: 0, totalBytes, installPath: folder, pausedBy: 'game', pausedFrom: kind });
        return;
      }
      patch(key, {
        phase: kind,
        progress: 0,
        speed: 0,
        totalBytes,
        installPath: folder,
        updateBytes: undefined,
        stage: 'verifying',
        pausedBy: undefined,
        pausedFrom: undefined,
      });
      if (!deps.inShell) {
        previewTargets.set(key, { version: build.version });
        return;
      }
      hostJobs.add(key);
      try {
        await installBuild(key, build, GAMES_API_BASE, folder, parseKbps(prefs().limitLatest), false);
      } finally {
        hostJobs.delete(key);
      }
      deps.records.writeInstall(key, { dir: folder, version: build.version, build: buildFingerprint(build.files), channel });
      patch(key, { phase: 'installed', progress: 0, speed: 0, version: build.version, stage: undefined, channel, installPath: folder });
      // Nothing here may wait for a drawn frame: a minimised window, or one closed to the tray,
      // draws none, and the shortcut and the toast are what the player waits for then.
      if (pendingShortcut.delete(key)) await get().makeShortcut(key);
      if (kind !== 'verifying') {
        const body = kind === 'updating' ? 'The update finished.' : 'The installation finished. You can play now.';
        notifyUnlessPlaying(`${game.name} is ready`, body, gameLink(key));
      }
    } catch (error) {
      await runFailed(key, kind, a, error);
    }
  }

  async function runFailed(key: string, kind: RunKind, a: InstallState, error: unknown): Promise<void> {
    if (uninstallingKeys.has(key)) return;
    const text = failureText(error);
    if (text === 'paused') {
      patch(key, { phase: 'paused', speed: 0, pausedBy: pauseReason.get(key) ?? 'user', pausedFrom: kind === 'verifying' ? undefined : kind });
      pauseReason.delete(key);
      return;
    }
    const refusal = await emailRefusalMessage(error, text);
    if (!refusal) deps.reportError(kind === 'verifying' ? 'verify' : kind === 'updating' ? 'update' : 'install', error, key);
    const { phase, deferVerify } = failedInstallPhase({
      registered: !!savedInstall(key),
      kind,
      installPath: a.installPath,
      emailRefused: !!refusal,
    });
    if (deferVerify) deferredVerifies.add(key);
    patch(key, { phase, speed: 0, stage: undefined });
    setPlayError(key, refusal ?? text);
  }

  function onProgress(p: InstallProgress): void {
    if (!p || typeof p.game !== 'string') return;
    const a = entry(p.game);
    // A late event of a finished job must not reopen it.
    if (!a || !hostJobs.has(p.game) || a.phase === 'paused' || a.phase === 'uninstalling' || uninstallingKeys.has(p.game)) return;
    const downloading = p.stage === 'downloading';
    const phase: InstallPhase = downloading ? (a.phase === 'updating' ? 'updating' : 'downloading') : a.phase;
    const stage = downloading ? 'transfer' : p.stage === 'verifying' ? 'verifying' : a.stage;
    const total = Number(p.total) || 0;
    patch(p.game, { phase, stage, progress: total > 0 ? Number(p.done) / total : 0, speed: Number(p.speed) || 0, totalBytes: total });
  }

  function listenInstallEvents(onExited: (e: GameExited) => void): Promise<void> {
    if (!deps.inShell) return Promise.resolve();
    listening ??= Promise.all([
      onNative<InstallProgress>('install-progress', onProgress),
      onNative<GameExited>('game-exited', (e) => onExited(e)),
    ]).then(() => undefined);
    return listening;
  }

  async function changedFromInstalled(key: string, installedVersion: string, newFiles: BuildManifest['files']): Promise<QuickCheckResult> {
    const old = await deps.api().manifest(splitInstallKey(key).gameId, installedVersion);
    const changed = changedFiles(old.files, newFiles);
    const quick = changed.unchanged.length > 0 && deps.inShell ? await quickCheck(key, changed.unchanged) : { bad: 0, bytes: 0 };
    return { bad: changed.files + quick.bad, bytes: changed.bytes + quick.bytes };
  }

  function setCheckStatus(key: string, status: 'checking' | 'update' | 'uptodate' | 'error'): void {
    ctx.launcher.setState({ checkStatus: withEntry(get().checkStatus, key, { status, at: deps.now() }) });
  }

  const checkable = (s: InstallState | undefined) => !!s && (s.phase === 'installed' || s.phase === 'update_available');

  async function checkUpdates(key: string, force = false): Promise<void> {
    if (!checkable(entry(key)) || isUnverifiedNow()) return;
    // A frozen preview keeps every key as its address set it.
    if (!deps.inShell && ctx.query.has('freeze')) return;
    const last = ownEntry(get().checkStatus, key);
    if (!force && last && deps.now() - last.at < UPDATE_CHECK_THROTTLE) return;
    setCheckStatus(key, 'checking');
    const token = ++checkSeq;
    try {
      const [build] = await Promise.all([currentBuildOf(key), wait(CHECK_MIN_SHOWN)]);
      const folder = entry(key)?.installPath;
      let quick: QuickCheckResult | null = null;
      if (deps.inShell && folder) quick = await quickCheck(key, build.files).catch(() => null);
      const fingerprint = buildFingerprint(build.files);
      const saved = savedInstall(key);
      const installedVersion = entry(key)?.version;
      const reason = updateReason({
        installedVersion,
        latestVersion: build.version,
        installedBuild: saved?.build,
        latestBuild: fingerprint,
        badFiles: quick?.bad,
      });
      if (!reason && saved && !saved.build) deps.records.writeInstall(key, { ...saved, build: fingerprint });
      let counted = false;
      if (reason === 'version' && folder && installedVersion) {
        try {
          const changed = await changedFromInstalled(key, installedVersion, build.files);
          quick = { bad: Math.max(1, changed.bad), bytes: changed.bytes };
          counted = true;
        } catch {
          // The installed build's list is gone: the host counts instead.
        }
      }
      // Play, Update or a run of another caller may have taken the key during the waits.
      if (!checkable(entry(key)) || runningKeys.has(key)) {
        ctx.launcher.setState({ checkStatus: withoutEntry(get().checkStatus, key) });
        return;
      }
      let needed = reason !== null;
      if (!counted && (reason === 'version' || reason === 'republished') && folder) {
        patch(key, { phase: 'verifying', progress: 0, speed: 0, stage: 'verifying' });
        if (!deps.inShell) return;
        const outcome = await verifyOnly(key, token, build, folder, reason, quick);
        if (outcome === 'stale') return;
        if (outcome === 'current') needed = false;
        else quick = outcome;
      }
      if (!checkable(entry(key))) return;
      if (needed) {
        patch(key, { phase: 'update_available', updateBytes: quick && quick.bad > 0 ? quick.bytes : undefined });
      }
      setCheckStatus(key, needed ? 'update' : 'uptodate');
      clearPlayError(key);
    } catch (error) {
      if (isEmailRefusal(error)) {
        void get().refreshMe();
        ctx.launcher.setState({ checkStatus: withoutEntry(get().checkStatus, key) });
        return;
      }
      deps.reportError('update check', error, key);
      setCheckStatus(key, 'error');
      // Host texts are not shown for a check.
      setPlayError(key, error instanceof ApiError && error.message ? error.message : SOMETHING_WRONG);
    }
  }

  /**
   * The host hashes what is there and answers the bytes still to fetch. Only the check that set
   * the key verifying may set it back; a later caller owns the key otherwise.
   */
  async function verifyOnly(
    key: string,
    token: number,
    build: BuildManifest,
    folder: string,
    reason: 'version' | 'republished',
    quick: QuickCheckResult | null,
  ): Promise<'current' | 'stale' | QuickCheckResult> {
    verifyingFor.set(key, token);
    hostJobs.add(key);
    const mine = () => entry(key)?.phase === 'verifying' && verifyingFor.get(key) === token;
    try {
      let answer: unknown;
      try {
        answer = await installBuild(key, build, GAMES_API_BASE, folder, 0, true);
      } catch (error) {
        if (failureText(error) !== 'paused') throw error;
        // A paused verify leaves the update counted as needed.
        if (!mine()) return 'stale';
        patch(key, { phase: 'installed', progress: 0, stage: undefined });
        return { bad: Math.max(1, quick?.bad ?? 0), bytes: quick?.bytes ?? 0 };
      }
      if (!mine()) return 'stale';
      if (typeof answer !== 'number' || !Number.isSafeInteger(answer) || answer < 0) {
        throw new Error(`the verify-only run answered ${JSON.stringify(answer)}`);
      }
      if (verifyOutcome(reason, answer) === 'current') {
        const channel = channelOf(key);
        deps.records.writeInstall(key, { dir: folder, version: build.version, build: buildFingerprint(build.files), channel });
        patch(key, { phase: 'installed', version: build.version, channel, progress: 0, stage: undefined, updateBytes: undefined });
        return 'current';
      }
      patch(key, { phase: 'installed', progress: 0, stage: undefined });
      return { bad: Math.max(1, quick?.bad ?? 0), bytes: answer };
    } catch (error) {
      if (mine()) patch(key, { phase: 'installed', progress: 0, stage: undefined });
      throw error;
    } finally {
      hostJobs.delete(key);
      if (verifyingFor.get(key) === token) verifyingFor.delete(key);
    }
  }

  function pauseDownload(key: string, by: PausedBy): void {
    const a = entry(key);
    if (!a || (a.phase !== 'downloading' && a.phase !== 'updating')) return;
    if (deps.inShell) {
      pauseReason.set(key, by);
      pauseInstall(key).catch(() => {});
    } else {
      patch(key, { phase: 'paused', speed: 0, pausedBy: by, pausedFrom: a.phase });
    }
  }

  function resumeDownload(key: string): void {
    const a = entry(key);
    if (!a || a.phase !== 'paused') return;
    const into = a.pausedFrom ?? 'downloading';
    if (isUnverifiedNow()) {
      if (a.pausedBy !== 'game') setPlayError(key, EMAIL_GATE_TEXT);
      return;
    }
    if (ctx.playPause.gameActive() && prefs().pauseOnLaunch) {
      patch(key, { pausedBy: 'game' });
      return;
    }
    if (!deps.inShell) {
      // The simulated run goes on where it stopped.
      patch(key, { phase: into, pausedBy: undefined, pausedFrom: undefined, stage: 'transfer' });
      return;
    }
    void runInstall(key, into);
  }

  async function uninstall(key: string): Promise<void> {
    const a = entry(key);
    if (!a) return;
    const unfinished = a.phase === 'downloading' || a.phase === 'updating' || a.phase === 'paused' || a.phase === 'verifying';
    if (!unfinished && a.phase !== 'installed' && a.phase !== 'update_available') return;
    if (deps.inShell && !unfinished && !a.installPath) return;
    clearPlayError(key);
    patch(key, { phase: 'uninstalling', speed: 0, stage: undefined, pausedBy: undefined, pausedFrom: undefined });
    pendingShortcut.delete(key);
    const gone = { phase: 'not_installed' as const, progress: 0, speed: 0, version: undefined, installPath: undefined, updateBytes: undefined, channel: undefined };
    if (!deps.inShell) {
      if (!ctx.query.has('holduninstall')) {
        setTimeout(() => {
          if (entry(key)?.phase === 'uninstalling') patch(key, gone);
        }, 3500);
      }
      return;
    }
    uninstallingKeys.add(key);
    try {
      if (unfinished) await discardInstall(key);
      if (savedInstall(key)) await uninstallGame(key);
      deps.records.writeInstall(key, null);
      patch(key, gone);
    } catch (error) {
      if (unfinished) {
        const wasUpdating = a.phase === 'updating' || a.pausedFrom === 'updating';
        patch(key, { phase: 'paused', speed: 0, pausedBy: 'user', pausedFrom: wasUpdating ? 'updating' : 'downloading' });
      } else {
        patch(key, { phase: a.phase });
      }
      setPlayError(key, failureText(error));
    } finally {
      uninstallingKeys.delete(key);
    }
  }

  async function moveGame(key: string, to: string): Promise<void> {
    const a = entry(key);
    if (!checkable(a) || !a!.installPath) return;
    if (isUnverifiedNow()) {
      setPlayError(key, EMAIL_GATE_TEXT);
      return;
    }
    const former = a!.phase;
    clearPlayError(key);
    const channel = a!.channel || 'live';
    try {
      const build = await currentBuildOf(key, channel);
      patch(key, { phase: 'moving', progress: 0, speed: 0, totalBytes: build.totalBytes || a!.totalBytes });
      if (!deps.inShell) {
        previewTargets.set(key, { version: build.version, to });
        return;
      }
      hostJobs.add(key);
      try {
        await moveGameFolder(key, build, GAMES_API_BASE, to);
      } finally {
        hostJobs.delete(key);
      }
      deps.records.writeInstall(key, { dir: to, version: build.version, build: buildFingerprint(build.files), channel });
      patch(key, { phase: 'installed', progress: 0, speed: 0, installPath: to, version: build.version, updateBytes: undefined, stage: undefined });
    } catch (error) {
      patch(key, { phase: former, progress: 0, speed: 0, stage: undefined });
      const text = failureText(error);
      if (text === 'paused') return;
      const refusal = await emailRefusalMessage(error, text);
      if (!refusal) deps.reportError('move', error, key);
      setPlayError(key, refusal ?? text);
    }
  }

  async function makeShortcut(key: string): Promise<void> {
    const game = gameOf(key);
    if (!game || !entry(key)?.installPath) return;
    if (!deps.inShell) {
      setNotice(key, 'Desktop shortcut created (preview).', NOTICE_SHORT);
      return;
    }
    try {
      await createShortcut(key);
      setNotice(key, `${game.name} shortcut added to your desktop.`, NOTICE_SHORT);
    } catch (error) {
      setPlayError(key, failureText(error));
    }
  }

  async function locate(key: string): Promise<void> {
    if (!deps.inShell || !entry(key)) return;
    if (isUnverifiedNow()) {
      setPlayError(key, EMAIL_GATE_TEXT);
      return;
    }
    try {
      const picked = await pickGameFolder();
      if (!picked) return;
      const build = await currentBuildOf(key);
      const { dir } = await resolveGameFolder(key, picked, build.files);
      clearPlayError(key);
      const former = entry(key)?.installPath;
      patch(key, { installPath: dir, phase: 'verifying', progress: 0 });
      await runInstall(key, 'verifying');
      const saved = savedInstall(key);
      if (!saved || saved.dir !== dir) patch(key, { installPath: former });
    } catch (error) {
      setPlayError(key, failureText(error));
    }
  }

  function previewFound(): LegacyInstall | null {
    if (!ctx.query.has('found')) return null;
    const game = gameOf('brackenmoor');
    return { installPath: '/home/player/Games/Brackenmoor', version: ctx.query.get('found') === 'old' ? '2.13.0' : (game?.version ?? null) };
  }

  async function findLegacyInstall(): Promise<void> {
    const game = gameOf('brackenmoor');
    if (!game || entry('brackenmoor')?.phase !== 'not_installed') return;
    const found = deps.inShell ? await findLegacyBrackenmoor() : previewFound();
    if (!found || typeof found.installPath !== 'string' || entry('brackenmoor')?.phase !== 'not_installed') return;
    const older = !!found.version && found.version !== game.version;
    setNotice(
      'brackenmoor',
      older
        ? `Found your Brackenmoor install (version ${found.version}). A newer version is available: press Update.`
        : 'Found your Brackenmoor install. Checking the files, nothing needs to be downloaded again.',
      NOTICE_LONG,
    );
    patch('brackenmoor', {
      installPath: found.installPath,
      version: found.version ?? undefined,
      phase: older ? 'update_available' : 'verifying',
      progress: 0,
    });
    if (older) deps.records.writeInstall('brackenmoor', { dir: found.installPath, version: found.version! });
    else await runInstall('brackenmoor', 'verifying');
  }

  function previewImport(): LegacyImport | null {
    const value = ctx.query.get('import');
    if (value === null) return null;
    if (value === 'warning') {
      return { brackenmoor: null, settings: null, warning: 'Your old Brackenmoor folder was not found (/home/player/Games/Brackenmoor).' };
    }
    const game = gameOf('brackenmoor');
    return { brackenmoor: { installPath: '/home/player/Games/Brackenmoor', version: game?.version ?? null }, settings: null, warning: null };
  }

  async function importLegacy(): Promise<void> {
    const answer = deps.inShell
      ? await hostInvoke<LegacyImport | null>('import_legacy').catch(() => null)
      : previewImport();
    if (!isPlainObject(answer)) return;
    if (answer.settings?.startWithWindows === true && !prefs().startWithWindows) deps.prefs.getState().set({ startWithWindows: true });
    const bm = answer.brackenmoor;
    if (bm && typeof bm.installPath === 'string' && entry('brackenmoor')) {
      patch('brackenmoor', { phase: 'verifying', progress: 0, installPath: bm.installPath, version: bm.version ?? undefined });
      void runInstall('brackenmoor', 'verifying');
    }
    if (typeof answer.warning === 'string' && answer.warning) setPlayError('brackenmoor', answer.warning);
  }

  function followInstallDir(): void {
    const root = prefs().installDir || defaultRoot;
    if (root && root !== get().settings.installDir) get().setSettings({ installDir: root });
  }

  async function loadDefaultRoot(): Promise<void> {
    const root = deps.inShell ? await defaultInstallRoot() : PREVIEW_ROOT;
    if (typeof root === 'string' && root !== '') defaultRoot = root;
    // The saved folder counts whatever the host answered.
    followInstallDir();
  }

  function attach(): void {
    deps.prefs.subscribe(followInstallDir);
    // The e-mail got confirmed: what the gate held back runs now.
    ctx.launcher.subscribe((state, previous) => {
      if (!isUnverified(previous.me) || !state.me || isUnverified(state.me)) return;
      let playError = state.playError;
      for (const [key, text] of Object.entries(playError)) {
        if (text === EMAIL_GATE_TEXT || text === EMAIL_REFUSED_TEXT) playError = withoutEntry(playError, key);
      }
      if (playError !== state.playError) ctx.launcher.setState({ playError });
      const keys = [...deferredVerifies];
      deferredVerifies.clear();
      if (!deps.inShell) return;
      for (const key of keys) if (entry(key)) void runInstall(key, 'verifying');
    });
  }

  const actions: InstallActions = {
    startInstall(key, { dir, autoUpdate, shortcut, build }) {
      if (entry(key)?.phase !== 'not_installed') return;
      if (isUnverifiedNow()) {
        setPlayError(key, EMAIL_GATE_TEXT);
        return;
      }
      deps.prefs.getState().setGame(key, { autoUpdate });
      if (shortcut) pendingShortcut.add(key);
      else pendingShortcut.delete(key);
      clearPlayError(key);
      patch(key, { installPath: dir });
      void runInstall(key, 'downloading', build);
    },
    togglePause(key) {
      const a = entry(key);
      if (!a) return;
      if (a.phase === 'paused') resumeDownload(key);
      else if (a.phase === 'moving') {
        if (deps.inShell) pauseInstall(key).catch(() => {});
      } else pauseDownload(key, 'user');
    },
    pauseDownload,
    resumeDownload,
    repair(key) {
      const gate = gateText(isUnverifiedNow());
      if (gate) {
        setPlayError(key, gate);
        return;
      }
      void runInstall(key, 'verifying');
    },
    checkUpdates,
    showFolder(key) {
      if (deps.inShell && entry(key)?.installPath) revealFolder(key).catch(() => {});
    },
    locate,
    uninstall,
    moveGame,
    makeShortcut,
    setSettings(change) {
      ctx.launcher.setState({ settings: { ...get().settings, ...change } });
    },
    setInstallPhase(key, phase, progress) {
      const a = entry(key);
      if (!a) return;
      const speed = phase === 'downloading' || phase === 'updating' ? PREVIEW_SPEED : 0;
      patch(key, { phase, progress: progress ?? a.progress, speed });
    },
  };

  return {
    actions,
    helpers: { patch, entry, savedInstall, runInstall, findLegacyInstall, notify: notifyUnlessPlaying },
    initialInstallState,
    isBusy: (key) => runningKeys.has(key) || hostJobs.has(key) || ['launching', 'playing'].includes(entry(key)?.phase ?? ''),
    listenInstallEvents,
    importLegacy,
    loadDefaultRoot,
    notifyUnlessPlaying,
    setNotice,
    previewTargets,
    isUninstalling: (key) => uninstallingKeys.has(key),
    attach,
  };
}
