// Preview mode's simulated runs: every 500 ms each moving, verifying or downloading key steps on,
// as the host's progress events would move it.

/** Sums of small steps land a hair below 1. */
const DONE = 1 - 1e-9;
import { ownEntry } from '../../common/ownMap';
import type { GamesContext } from '../context';
import type { InstallSide } from '../launcher/installSide';
import { gameOfKey } from '../rules/versionLines';

export const PREVIEW_TICK_MS = 500;

export function previewTick(ctx: GamesContext, install: InstallSide): void {
  const state = ctx.launcher.getState();
  const { patch } = install.helpers;
  for (const [key, s] of Object.entries(state.install)) {
    const game = gameOfKey(state.games, state.versions, key);
    const target = install.previewTargets.get(key);
    switch (s.phase) {
      case 'moving': {
        const progress = s.progress + 0.05;
        if (progress < DONE) patch(key, { progress });
        else {
          patch(key, { phase: 'installed', progress: 0, speed: 0, installPath: target?.to ?? s.installPath, stage: undefined });
          install.previewTargets.delete(key);
        }
        break;
      }
      case 'verifying': {
        const progress = s.progress + 0.08;
        if (progress < DONE) patch(key, { progress });
        else {
          const outdated = !!s.version && !!game && s.version !== game.version;
          patch(key, { phase: outdated ? 'update_available' : 'installed', progress: 0, speed: 0, stage: undefined });
        }
        break;
      }
      case 'downloading':
      case 'updating': {
        if (s.stage === 'verifying') {
          const progress = s.progress + 0.1;
          patch(key, progress < DONE ? { progress } : { stage: 'transfer', progress: 0 });
          break;
        }
        const progress = s.progress + (s.phase === 'updating' ? 0.02 : 0.006);
        if (progress < DONE) {
          patch(key, { progress, speed: 5_200_000 + Math.round(ctx.deps.random() * 3_000_000) });
        } else {
          const version = target?.version ?? ownEntry(state.install, key)?.version ?? game?.version;
          patch(key, { phase: 'installed', progress: 0, speed: 0, stage: undefined, version, updateBytes: undefined });
          install.previewTargets.delete(key);
        }
        break;
      }
    }
  }
}

const running = new WeakSet<GamesContext>();

/** Once per page; "freeze" in the address keeps every simulated run where it is. */
export function startPreviewTick(ctx: GamesContext, install: InstallSide): void {
  if (running.has(ctx) || ctx.query.has('freeze')) return;
  running.add(ctx);
  setInterval(() => previewTick(ctx, install), PREVIEW_TICK_MS);
}
