// Pre-release staging: the channel records of each game and the state of each game's pre-release
// download. A pass over every game runs each minute and when the games server announces a
// release change; once a staged release goes live the install switches to it without a download.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { BuildManifest, ChannelRelease, GameChannels, SocketFrame } from '../../api/records';
import { applyStaged, onNative, pauseStage, quickCheck, stageBuild } from '../../bridge/nativeBridge';
import { isPlainObject, ownEntry, withEntry, withoutEntry, type IdMap } from '../../common/ownMap';
import { createPeriods } from '../../common/periods';
import type { GamesContext } from '../context';
import { failureText } from '../launcher/failures';
import { buildFingerprint, parseKbps } from '../rules/builds';
import { findChannel, hostChannel, preStagePlan } from '../rules/channels';
import { classifyRefusal, EMAIL_REFUSED_TEXT, emailRefusalText, isEmailRefusal, isUnverified } from '../rules/emailGate';
import { gameChannel, isVersionLineKey } from '../rules/versionLines';
import type { ChannelChoice } from '../rules/channels';
import type { PausedBy, StageEntry } from '../types';
import { previewPausedBy } from '../preview/previewStates';

export const STAGE_TICK = 60_000;
export const FOLDER_NOT_KNOWN_TEXT = "This game's install folder is not known yet.";
const PREVIEW_STAGE_STEP_MS = 400;
const PREVIEW_ERROR_TEXT = 'Not enough free space on the drive.';
/** The host's answer when a staged file does not match the list it is applied with. */
const INTEGRITY_FAILURE = / failed its integrity check; it will be downloaded again\.$/;

export interface StageState {
  data: IdMap<GameChannels>;
  stage: IdMap<StageEntry>;
  refresh(game: string): Promise<void>;
  tick(): Promise<void>;
  setChoice(game: string, choice: ChannelChoice): Promise<void>;
  stageNow(game: string): Promise<void>;
  resume(game: string): Promise<void>;
  pause(game: string, by?: PausedBy): void;
  afterVerified(): void;
  start(): void;
  stop(): void;
}

interface StageProgress {
  game: string;
  version: string;
  done: number;
  total: number;
  speed: number;
}

const EMPTY_ENTRY: StageEntry = { version: '', phase: 'ready', progress: 0, speed: 0, totalBytes: 0, goLiveAt: null };

export function createStageStore(ctx: GamesContext): StoreApi<StageState> {
  const { deps } = ctx;
  // One step per game at a time.
  const stageBusy = new Set<string>();
  const stagePauseReason = new Map<string, PausedBy>();
  const stageEmailFailed = new Set<string>();
  let timer: ReturnType<typeof setInterval> | null = null;
  let unsubscribe: (() => void) | null = null;
  let listening = false;
  let simulating = false;
  const periods = createPeriods();

  const prefs = () => deps.prefs.getState().p;
  const launcher = () => ctx.launcher.getState();
  const isUnverifiedNow = () => isUnverified(launcher().me);
  const mainGames = () => launcher().games.map((g) => g.id).filter((id) => !isVersionLineKey(id));
  // The preview's demonstration entry stays as the address set it.
  const demoGame = () => (!deps.inShell && ctx.query.has('pre') ? launcher().gameId : null);

  const store = createStore<StageState>()((set, get) => {
    const entry = (game: string) => ownEntry(get().stage, game);

    function patchStage(game: string, patch: Partial<StageEntry> | null): void {
      if (patch === null) {
        if (entry(game)) set({ stage: withoutEntry(get().stage, game) });
        return;
      }
      set({ stage: withEntry(get().stage, game, { ...(entry(game) ?? EMPTY_ENTRY), ...patch }) });
    }

    async function refresh(game: string): Promise<void> {
      const live = periods.mark();
      try {
        const channels = await deps.api().channels(game);
        if (live()) set({ data: withEntry(get().data, game, channels) });
      } catch {
        // A failed refresh keeps the last record.
      }
    }

    const installEntry = (game: string) => ctx.installs.entry(game);

    async function stageDecide(game: string): Promise<void> {
      if (stageBusy.has(game) || isUnverifiedNow() || game === demoGame()) return;
      const a = installEntry(game);
      if (!a || (a.phase !== 'installed' && a.phase !== 'update_available')) return;
      const plan = preStagePlan({
        ch: ownEntry(get().data, game),
        choice: gameChannel(prefs(), game),
        policyPre: prefs().autoUpdate === 'recentPre',
        installedVersion: a.version,
        stagedVersion: ownEntry(deps.records.readStaged(), game) ?? null,
        requestedVersion: ownEntry(deps.records.readPreRequested(), game) ?? null,
        now: deps.now(),
      });
      const e = entry(game);
      switch (plan.kind) {
        case 'none':
          if (e && e.phase !== 'downloading' && e.phase !== 'applying') patchStage(game, null);
          return;
        case 'ready':
          if (!e || e.phase === 'error' || e.phase === 'paused') {
            const r = plan.release;
            patchStage(game, { version: r.version, phase: 'ready', progress: 1, speed: 0, goLiveAt: r.goLiveAt, totalBytes: r.totalBytes, error: undefined });
          }
          return;
        case 'stage':
          // A paused or failed download waits for the user (or the end of play).
          if (!e || (e.phase !== 'downloading' && e.phase !== 'paused' && e.phase !== 'error')) await stageDownload(game, plan.release);
          return;
        case 'apply':
          await applyStagedRelease(game, plan.release);
      }
    }

    async function stageDownload(game: string, release: ChannelRelease): Promise<void> {
      const a = installEntry(game);
      if (!a || stageBusy.has(game) || isUnverifiedNow()) return;
      const e = entry(game);
      const progress = e && e.version === release.version ? e.progress : 0;
      const base = { version: release.version, progress, speed: 0, totalBytes: release.totalBytes, goLiveAt: release.goLiveAt, error: undefined };
      if (ctx.playPause.gameActive()) {
        patchStage(game, { ...base, phase: 'paused', pausedBy: 'game' });
        return;
      }
      patchStage(game, { ...base, phase: 'downloading', pausedBy: undefined });
      if (!deps.inShell) return;
      const live = periods.mark();
      stageBusy.add(game);
      try {
        if (!a.installPath || !a.version) throw FOLDER_NOT_KNOWN_TEXT;
        const [next, known] = await Promise.all([deps.api().manifest(game, release.version), deps.api().manifest(game, a.version)]);
        if (!live()) return;
        await stageBuild(game, next, a.installPath, known.files, parseKbps(prefs().limitPre));
        if (!live()) return;
        deps.records.writeStaged(game, release.version);
        patchStage(game, { phase: 'ready', progress: 1, speed: 0 });
      } catch (error) {
        if (!live()) return;
        const text = failureText(error);
        const refusal = classifyRefusal(error, text);
        let emailText: string | null = null;
        if (refusal?.kind === 'email') {
          emailText = refusal.message;
          void launcher().refreshMe();
        } else if (refusal?.kind === 'check') {
          await launcher().refreshMe();
          if (isUnverifiedNow()) emailText = EMAIL_REFUSED_TEXT;
        }
        if (emailText) {
          stageEmailFailed.add(game);
          patchStage(game, { phase: 'error', speed: 0, error: emailText });
        } else if (text === 'paused') {
          // The host pauses pre-release downloads itself when it starts a game.
          const by = stagePauseReason.get(game) ?? (ctx.playPause.gameActive() ? 'game' : 'user');
          patchStage(game, { phase: 'paused', speed: 0, pausedBy: by });
        } else {
          patchStage(game, { phase: 'error', speed: 0, error: text });
        }
      } finally {
        stagePauseReason.delete(game);
        stageBusy.delete(game);
      }
      const after = entry(game);
      if (live() && after?.phase === 'paused' && ctx.playPause.outlivedLaunch(after.pausedBy)) await get().resume(game);
    }

    async function applyStagedRelease(game: string, release: ChannelRelease): Promise<void> {
      const a = installEntry(game);
      if (!a || stageBusy.has(game) || a.phase === 'launching' || a.phase === 'playing') return;
      const live = periods.mark();
      stageBusy.add(game);
      patchStage(game, { version: release.version, phase: 'applying', progress: 1, speed: 0 });
      try {
        if (!a.installPath) throw FOLDER_NOT_KNOWN_TEXT;
        const manifest = await deps.api().manifest(game, release.version);
        if (!live()) return;
        let bad = { bad: 0, bytes: 0 };
        if (deps.inShell) {
          await applyStaged(game, manifest, a.installPath);
          bad = await quickCheck(game, manifest.files);
        }
        // The host changed the install's files: that holds whoever is signed in now.
        deps.records.writeStaged(game, null);
        deps.records.writePreRequested(game, null);
        if (!live()) {
          if (bad.bad === 0) recordApplied(game, a.installPath, release.version, manifest);
          return;
        }
        if (bad.bad > 0) {
          // What the staging did not bring is fetched by an update to that version.
          ctx.installs.patch(game, { version: release.version, phase: 'update_available', updateBytes: bad.bytes });
          await launcher().primaryAction(game);
        } else {
          recordApplied(game, a.installPath, release.version, manifest);
        }
        patchStage(game, null);
      } catch (error) {
        if (!live()) return;
        const text = failureText(error);
        // The staged copy is not the build: stage it again rather than apply it without the file.
        if (INTEGRITY_FAILURE.test(text)) deps.records.writeStaged(game, null);
        if (isEmailRefusal(error)) {
          stageEmailFailed.add(game);
          void launcher().refreshMe();
          patchStage(game, { phase: 'error', error: emailRefusalText(error) });
        } else {
          patchStage(game, { phase: 'error', error: text });
        }
      } finally {
        stageBusy.delete(game);
      }
    }

    function recordApplied(game: string, dir: string, version: string, manifest: BuildManifest): void {
      deps.records.writeInstall(game, { dir, version, build: buildFingerprint(manifest.files), channel: 'live' });
      ctx.installs.patch(game, { version, phase: 'installed', channel: 'live', updateBytes: undefined });
    }

    async function stageNow(game: string): Promise<void> {
      if (!installEntry(game)) return;
      const pre = findChannel(ownEntry(get().data, game), 'pre');
      if (!pre || !pre.allowed || !pre.release) return;
      const release = pre.release;
      deps.records.writePreRequested(game, release.version);
      const e = entry(game);
      if (e && (e.phase === 'downloading' || e.phase === 'applying' || (e.phase === 'ready' && e.version === release.version))) return;
      if (e && e.version !== release.version) patchStage(game, null);
      await stageDownload(game, release);
    }

    function onProgress(p: StageProgress): void {
      if (!p || typeof p.game !== 'string') return;
      const e = entry(p.game);
      // A late event of a finished download must not reopen it.
      if (!e || e.phase === 'paused' || !stageBusy.has(p.game)) return;
      const total = Number(p.total) || 0;
      patchStage(p.game, {
        phase: 'downloading',
        progress: total > 0 ? Number(p.done) / total : 0,
        speed: Number(p.speed) || 0,
        totalBytes: total || e.totalBytes,
      });
    }

    function previewStep(): void {
      for (const [game, e] of Object.entries(get().stage)) {
        if (e.phase !== 'downloading') continue;
        const progress = e.progress + 0.08;
        if (progress >= 1 - 1e-9) {
          deps.records.writeStaged(game, e.version);
          patchStage(game, { phase: 'ready', progress: 1, speed: 0 });
        } else {
          patchStage(game, { progress, speed: 243.02 * 1024 + Math.round(deps.random() * 60_000) });
        }
      }
    }

    function previewDemo(): void {
      const game = demoGame();
      const pre = game ? findChannel(ownEntry(get().data, game), 'pre') : null;
      const release = pre?.allowed ? pre.release : null;
      if (!game || !release) return;
      const base = { version: release.version, progress: 0.35, speed: 0, totalBytes: release.totalBytes, goLiveAt: release.goLiveAt };
      switch (ctx.query.get('pre')) {
        case 'downloading':
          return patchStage(game, { ...base, phase: 'downloading', speed: 243.02 * 1024 });
        case 'paused':
          return patchStage(game, { ...base, phase: 'paused', pausedBy: previewPausedBy(ctx.query) });
        case 'waiting':
          return patchStage(game, { ...base, phase: 'ready', progress: 1 });
        case 'downloaded':
          deps.records.writeStaged(game, release.version);
          return patchStage(game, { ...base, phase: 'ready', progress: 1 });
        case 'applying':
          return patchStage(game, { ...base, phase: 'applying', progress: 1 });
        case 'error':
          return patchStage(game, { ...base, phase: 'error', error: PREVIEW_ERROR_TEXT });
      }
    }

    async function tick(): Promise<void> {
      const live = periods.mark();
      const games = mainGames();
      await Promise.all(games.map(refresh));
      for (const game of games) {
        if (!live()) return;
        try {
          await stageDecide(game);
        } catch {
          // One game's failed pass does not stop the others.
        }
      }
    }

    function onFrame(frame: SocketFrame): void {
      if (frame.type !== 'release_changed') return;
      const release = frame.release;
      const game = isPlainObject(release) && typeof release.game === 'string' ? release.game : null;
      if (!game || !mainGames().includes(game)) return;
      const live = periods.mark();
      void refresh(game).then(() => (live() ? stageDecide(game) : undefined));
    }

    return {
      data: {},
      stage: {},
      refresh,
      tick,
      async setChoice(game, choice) {
        const live = periods.mark();
        const before = hostChannel(gameChannel(prefs(), game));
        deps.prefs.getState().setGame(game, { channel: choice });
        if (hostChannel(choice) !== before) await launcher().checkUpdates(game, true);
        if (live()) await stageDecide(game);
      },
      stageNow,
      async resume(game) {
        if (entry(game)?.phase === 'paused') await stageNow(game);
      },
      pause(game, by = 'user') {
        if (entry(game)?.phase !== 'downloading') return;
        if (deps.inShell) {
          stagePauseReason.set(game, by);
          pauseStage(game).catch(() => {});
        } else {
          patchStage(game, { phase: 'paused', speed: 0, pausedBy: by });
        }
      },
      afterVerified() {
        for (const game of stageEmailFailed) if (entry(game)?.phase === 'error') patchStage(game, null);
        stageEmailFailed.clear();
        void tick();
      },
      start() {
        periods.next();
        if (deps.inShell && !listening) {
          listening = true;
          void onNative<StageProgress>('stage-progress', onProgress);
        }
        const first = tick();
        if (!deps.inShell) void first.then(previewDemo);
        timer ??= setInterval(() => void tick(), STAGE_TICK);
        unsubscribe?.();
        unsubscribe = deps.api().subscribe(onFrame);
        if (!deps.inShell && !simulating && !ctx.query.has('freeze')) {
          simulating = true;
          setInterval(previewStep, PREVIEW_STAGE_STEP_MS);
        }
      },
      stop() {
        periods.next();
        if (timer !== null) clearInterval(timer);
        timer = null;
        unsubscribe?.();
        unsubscribe = null;
        set({ data: {}, stage: {} });
      },
    };
  });
  return store;
}
