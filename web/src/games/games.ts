// The games stores of the main window, built once from their dependencies: the launcher store
// (installs and sign-in), the staging store, the pause-for-play rule, the desktop wiring and the
// start sequence. Tests build their own from scripted dependencies.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { traceMark } from '../common/traceMark';
import type { GamesContext, GamesDeps } from './context';
import { createInstallSide } from './launcher/installSide';
import { createSessionSide, LAST_PLAYED_KEY, VERSION_LINES_KEY } from './launcher/sessionSide';
import { initialLauncherData, type LauncherState } from './launcher/state';
import { isMapOf, readStored } from './launcher/storedView';
import { createPlayPause } from './playPause';
import { startPreviewTick } from './preview/previewTick';
import { createStageStore, type StageState } from './stage/stageStore';
import { createWiring, type Wiring } from './wiring';

/**
 * Launcher self-update steps of the start sequence (the self-update's own module supplies them):
 * the check before sign-in, the restore of what the user had before an update, and the loop.
 */
export interface SelfUpdateSteps {
  startupSelfUpdate(showSplash: (version: string) => void): Promise<void>;
  restoreAfterUpdate(): boolean;
  startSelfUpdateLoop(): void;
}

const NO_SELF_UPDATE: SelfUpdateSteps = {
  startupSelfUpdate: async () => {},
  restoreAfterUpdate: () => false,
  startSelfUpdateLoop: () => {},
};

export interface Games {
  launcher: StoreApi<LauncherState>;
  stage: StoreApi<StageState>;
  wiring: Wiring;
  ctx: GamesContext;
  /** The main window's start, once per page: wiring, resume or sign-in, then what follows it. */
  runStartSequence(options?: { selfUpdate?: SelfUpdateSteps; showSplash?: (version: string) => void }): Promise<void>;
}

export function createGames(deps: GamesDeps): Games {
  const ctx = { deps, query: new URLSearchParams(deps.search) } as GamesContext;
  const install = createInstallSide(ctx);
  const session = createSessionSide(ctx, install);
  ctx.installs = install.helpers;
  ctx.playPause = createPlayPause(ctx);
  ctx.launcher = createStore<LauncherState>()(() => ({
    ...initialLauncherData({
      lastPlayed: readStored(LAST_PLAYED_KEY, {}, isMapOf('number')),
      selectedLine: readStored(VERSION_LINES_KEY, {}, isMapOf('string')),
    }),
    ...install.actions,
    ...session.actions,
  }));
  ctx.stage = createStageStore(ctx);
  install.attach();
  session.attach();
  if (!deps.inShell) {
    // Preview mode: the simulated runs start with the first session.
    ctx.launcher.subscribe((state, previous) => {
      if (state.auth === 'signedIn' && previous.auth !== 'signedIn') startPreviewTick(ctx, install);
    });
  }
  const wiring = createWiring(ctx);

  let started: Promise<void> | null = null;
  async function startSequence(selfUpdate: SelfUpdateSteps, showSplash: (version: string) => void): Promise<void> {
    wiring.startShellWiring();
    const signInAsked = ctx.query.has('signedin');
    // The stored-session question only reads the keyring, and its answer is used only once the
    // check is done: asked alongside it, the answer is in hand when the sign-in screen may come.
    const stored = signInAsked ? undefined : ctx.deps.auth.storedSession();
    traceMark('tw-start-check-asked');
    await selfUpdate.startupSelfUpdate(showSplash);
    traceMark('tw-start-check-done');
    const launcher = ctx.launcher.getState();
    if (signInAsked) await launcher.signIn();
    else await launcher.resume(stored);
    traceMark('tw-start-first-screen-known');
    const restored = selfUpdate.restoreAfterUpdate();
    if (ctx.launcher.getState().auth === 'signedIn') {
      wiring.afterSignedIn(restored);
    } else {
      // A first-time user signs in from the sign-in screen: what follows a sign-in runs then.
      const stop = ctx.launcher.subscribe((state) => {
        if (state.auth !== 'signedIn') return;
        stop();
        wiring.afterSignedIn(false);
      });
    }
    selfUpdate.startSelfUpdateLoop();
  }

  return {
    launcher: ctx.launcher,
    stage: ctx.stage,
    wiring,
    ctx,
    runStartSequence(options = {}) {
      started ??= startSequence(options.selfUpdate ?? NO_SELF_UPDATE, options.showSplash ?? (() => {}));
      return started;
    },
  };
}
