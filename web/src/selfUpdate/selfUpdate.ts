// The page's side of the launcher's self-update: a quick update before sign-in, a background
// check that downloads what it finds, the automatic install while the user is away, the updates
// dialog's check, and the state the launcher keeps across the restart. Main window, shell only.
import type { StoreApi } from 'zustand/vanilla';
import type { LauncherState } from '../games/launcher/state';
import type { InstallPhase } from '../games/types';
import { createAfterUpdate, type AfterUpdateStorage } from './afterUpdate';
import {
  applyDecision,
  AUTO_APPLY_EVERY,
  CHECK_AFTER_GAME_EXIT,
  CHECK_SECS,
  FOCUS_CHECK_GAP,
  type InstallTrigger,
  isManualTrigger,
  isUpdateBusy,
  MANUAL_CHECK_WAIT,
  PAGE_VERSION,
  SELF_UPDATE_INTERVAL,
  STARTUP_CHECK_RACE,
  STARTUP_CHECK_SECS,
  STARTUP_DOWNLOAD_WAIT,
} from './rules';
import type { SelfUpdateState } from './store';

export interface SelfUpdateHost {
  check(secs: number): Promise<string | null>;
  download(): Promise<void>;
  /** False while a game holds the install back; never resolves when the launcher is replaced. */
  install(manual: boolean): Promise<boolean>;
  version(): Promise<string>;
}

export interface SelfUpdateDeps {
  inShell: boolean;
  host: SelfUpdateHost;
  store: StoreApi<SelfUpdateState>;
  launcher: StoreApi<LauncherState>;
  setInstallFolder(key: string, dir: string): void;
  storage: () => AfterUpdateStorage;
  /** The window the input, focus and blur events come from. */
  events: Pick<Window, 'addEventListener'>;
  focused(): boolean;
  onGameExited(listener: () => void): void;
  now(): number;
  log(...parts: unknown[]): void;
}

export type ManualCheckResult = { kind: 'unavailable' } | { kind: 'ready'; version: string } | { kind: 'uptodate' } | { kind: 'error' };

const INPUT_EVENTS = ['pointerdown', 'keydown', 'wheel', 'mousemove'] as const;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
function within<T>(ms: number, work: Promise<T>, otherwise: T): Promise<T> {
  return Promise.race([work, sleep(ms).then(() => otherwise)]);
}

export function createSelfUpdate(deps: SelfUpdateDeps) {
  const after = createAfterUpdate(deps);
  let checksRunning = 0;
  let lastCheckAt = 0;
  let lastInputAt = deps.now();
  let installing = false;
  let loopStarted = false;

  const ready = () => deps.store.getState().ready;

  async function startupSelfUpdate(showSplash: (version: string) => void): Promise<void> {
    if (!deps.inShell) return;
    try {
      const version = await within(STARTUP_CHECK_RACE, deps.host.check(STARTUP_CHECK_SECS), null);
      if (!version) return;
      showSplash(version);
      const download = deps.host.download().then(() => true);
      if (!(await within(STARTUP_DOWNLOAD_WAIT, download, false))) {
        // The sign-in goes on; the package, once here, waits for the automatic install.
        download.then(
          () => deps.store.getState().setReady(version),
          (error: unknown) => deps.log('startup update skipped:', error),
        );
        return;
      }
      if (!(await deps.host.install(isManualTrigger('startup')))) {
        deps.store.getState().setReady(version);
        deps.log('startup update skipped:', 'a game is running');
      }
    } catch (error) {
      deps.log('startup update skipped:', error);
    }
  }

  async function runCheck(): Promise<string | null> {
    checksRunning++;
    lastCheckAt = deps.now();
    try {
      const version = await deps.host.check(CHECK_SECS);
      if (!version) return null;
      await deps.host.download();
      deps.store.getState().setReady(version);
      return version;
    } finally {
      checksRunning--;
    }
  }

  async function checkSelfUpdate(): Promise<void> {
    if (checksRunning > 0) return;
    try {
      if (await runCheck()) autoApplyUpdate();
    } catch (error) {
      deps.log('background update skipped:', error);
    }
  }

  async function manualUpdateCheck(): Promise<ManualCheckResult> {
    if (!deps.inShell) return { kind: 'unavailable' };
    const held = ready();
    if (held) return { kind: 'ready', version: held };
    if (checksRunning > 0) await sleep(MANUAL_CHECK_WAIT);
    try {
      const version = await runCheck();
      return version ? { kind: 'ready', version } : { kind: 'uptodate' };
    } catch (error) {
      deps.log('update check failed:', error);
      return { kind: 'error' };
    }
  }

  function autoApplyUpdate(): void {
    if (!ready() || installing) return;
    const phases = Object.values(deps.launcher.getState().install).map((s) => s.phase as InstallPhase);
    const decision = applyDecision({ busy: isUpdateBusy(phases), focused: deps.focused(), idleMs: deps.now() - lastInputAt });
    if (decision === 'apply') void installSelfUpdate('auto');
  }

  async function installSelfUpdate(trigger: InstallTrigger): Promise<void> {
    if (installing) return;
    installing = true;
    after.save();
    try {
      if (!(await deps.host.install(isManualTrigger(trigger)))) {
        after.discard();
        deps.log('update waiting: a game is running');
      }
    } catch (error) {
      after.discard();
      deps.log('update install failed, keeping this version:', error);
    } finally {
      installing = false;
    }
  }

  function startSelfUpdateLoop(): void {
    if (loopStarted || !deps.inShell) return;
    loopStarted = true;
    setInterval(() => void checkSelfUpdate(), SELF_UPDATE_INTERVAL);
    setInterval(autoApplyUpdate, AUTO_APPLY_EVERY);
    const noteInput = () => (lastInputAt = deps.now());
    for (const name of INPUT_EVENTS) deps.events.addEventListener(name, noteInput, { passive: true });
    deps.events.addEventListener('blur', autoApplyUpdate);
    deps.events.addEventListener('focus', () => {
      if (deps.now() - lastCheckAt > FOCUS_CHECK_GAP) void checkSelfUpdate();
    });
    deps.onGameExited(() => setTimeout(() => void checkSelfUpdate(), CHECK_AFTER_GAME_EXIT));
  }

  async function launcherVersion(): Promise<string> {
    if (!deps.inShell) return PAGE_VERSION;
    try {
      return await deps.host.version();
    } catch {
      return PAGE_VERSION;
    }
  }

  return {
    startupSelfUpdate,
    checkSelfUpdate,
    manualUpdateCheck,
    installSelfUpdate,
    autoApplyUpdate,
    startSelfUpdateLoop,
    saveAfterUpdate: after.save,
    restoreAfterUpdate: after.restore,
    launcherVersion,
  };
}

export type SelfUpdate = ReturnType<typeof createSelfUpdate>;
