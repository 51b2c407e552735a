// When an update may start on its own, and what pauses while a game is played.
import type { PausedBy } from '../types';

function minutesOfDay(time: string | null | undefined): number {
  const [h, m] = String(time ?? '').split(':');
  const read = (part: string | undefined) => {
    const n = parseInt(part ?? '', 10);
    return Number.isFinite(n) ? n : 0;
  };
  return read(h) * 60 + read(m);
}

export function inUpdateHours(hoursOn: boolean, from: string, to: string, now: Date): boolean {
  if (!hoursOn) return true;
  const a = minutesOfDay(from);
  const b = minutesOfDay(to);
  const t = now.getHours() * 60 + now.getMinutes();
  if (a === b) return true;
  if (a < b) return a <= t && t < b;
  return t >= a || t < b;
}

export function hoursLength(from: string, to: string): number {
  const minutes = (minutesOfDay(to) - minutesOfDay(from) + 1440) % 1440 || 1440;
  return Math.round((minutes / 60) * 10) / 10;
}

export interface AutoUpdateFacts {
  policy: string;
  gamePolicyOn: boolean;
  playedRecently: boolean;
  windowOk: boolean;
  gameRunning: boolean;
  pauseOnLaunch: boolean;
}

export function autoUpdateAllowed(f: AutoUpdateFacts): boolean {
  if (f.policy === 'never' || (f.gameRunning && f.pauseOnLaunch) || !f.windowOk || !f.gamePolicyOn) return false;
  return f.policy === 'perGame' ? true : f.playedRecently;
}

/** The items not among the previous ids; the first load (no previous ids) counts nothing as new. */
export function newItems<T extends { id: string }>(previousIds: readonly string[] | null, items: readonly T[]): T[] {
  if (previousIds === null) return [];
  return items.filter((item) => !previousIds.includes(item.id));
}

export interface DownloadItem {
  game: string;
  kind: 'stage' | 'install';
  phase: string;
  pausedBy?: PausedBy;
}

export interface PlayPausePlan {
  pause: DownloadItem[];
  resume: DownloadItem[];
}

/**
 * While a game is active pre-release downloads always pause, installs only with pauseOnLaunch;
 * once none is, what the game paused resumes. A pause by the user is never undone here.
 */
export function playPausePlan(active: boolean, items: readonly DownloadItem[], pauseOnLaunch: boolean): PlayPausePlan {
  if (active) {
    const pause = items.filter((i) =>
      i.kind === 'stage' ? i.phase === 'downloading' : pauseOnLaunch && (i.phase === 'downloading' || i.phase === 'updating'),
    );
    return { pause, resume: [] };
  }
  return { pause: [], resume: items.filter((i) => i.phase === 'paused' && i.pausedBy === 'game') };
}
