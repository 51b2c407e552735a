// While a game is being started or played, downloads step aside: pre-release downloads always,
// installs and updates when the user asked for it. What the game paused resumes when it ends.
import type { GamesContext, PlayPause } from './context';
import { playPausePlan, type DownloadItem } from './rules/updatePolicy';

export function createPlayPause(ctx: GamesContext): PlayPause {
  let launchPending = false;
  let lastActivity = false;
  let watching = false;

  const isPlaying = () => Object.values(ctx.launcher.getState().install).some((s) => s.phase === 'playing');
  const gameActive = () => launchPending || isPlaying();

  function collectDownloads(): DownloadItem[] {
    const items: DownloadItem[] = [];
    for (const [game, e] of Object.entries(ctx.stage.getState().stage)) {
      items.push({ game, kind: 'stage', phase: e.phase, pausedBy: e.pausedBy });
    }
    for (const [game, s] of Object.entries(ctx.launcher.getState().install)) {
      items.push({ game, kind: 'install', phase: s.phase, pausedBy: s.pausedBy });
    }
    return items;
  }

  function applyPlayPause(active: boolean): void {
    const plan = playPausePlan(active, collectDownloads(), ctx.deps.prefs.getState().p.pauseOnLaunch);
    for (const item of plan.pause) {
      if (item.kind === 'stage') ctx.stage.getState().pause(item.game, 'game');
      else ctx.launcher.getState().pauseDownload(item.game, 'game');
    }
    for (const item of plan.resume) {
      if (item.kind === 'stage') void ctx.stage.getState().resume(item.game);
      else ctx.launcher.getState().resumeDownload(item.game);
    }
  }

  return {
    isPlaying,
    gameActive,
    onLaunchStart() {
      launchPending = true;
      lastActivity = true;
      applyPlayPause(true);
    },
    onLaunchEnd() {
      launchPending = false;
      lastActivity = gameActive();
      applyPlayPause(lastActivity);
    },
    watchPlaying() {
      if (watching) return;
      watching = true;
      lastActivity = gameActive();
      ctx.launcher.subscribe(() => {
        if (isPlaying()) launchPending = false;
        const active = gameActive();
        if (active === lastActivity) return;
        lastActivity = active;
        applyPlayPause(active);
      });
    },
    // The end of a launch resumes only what was paused by then; the host's "paused" can come later.
    outlivedLaunch: (pausedBy) => pausedBy === 'game' && !gameActive(),
  };
}
