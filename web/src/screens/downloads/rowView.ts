// What a busy install key shows: in the download manager's cards, in the favourites bar's rings
// and under the game page's button.
import { ownEntry, type IdMap } from '../../common/ownMap';
import { clampProgress, gbAmount, percentText, speedText } from '../../games/rules/amounts';
import type { InstallState } from '../../games/types';
import { isBusyPhase, isTransferring } from './speeds';

/** Above this the time left is a guess not worth showing. */
const LONGEST_ETA_SECONDS = 99 * 3600;

export interface RowView {
  status: string;
  paused: boolean;
  /** Paused by a running game. */
  waiting: boolean;
  checking: boolean;
  active: boolean;
  fraction: number;
  pct: string;
  doneBytes: number;
  totalBytes: number;
  speed: number;
  eta: string | null;
  download: { amount: string; speed: string };
  disk: { amount: string; speed: string };
}

/** "1h 2m left", "1m 5s left", "4s left"; null when unknown or over 99 hours. */
export function timeLeftText(remaining: number, speed: number): string | null {
  if (!Number.isFinite(remaining) || !Number.isFinite(speed) || remaining <= 0 || speed <= 0) return null;
  const seconds = Math.ceil(remaining / speed);
  if (seconds > LONGEST_ETA_SECONDS) return null;
  const h = Math.floor(seconds / 3600);
  const m = Math.floor((seconds % 3600) / 60);
  const s = seconds % 60;
  if (h > 0) return `${h}h ${m}m left`;
  if (m > 0) return `${m}m ${s}s left`;
  return `${s}s left`;
}

const isChecking = (s: InstallState) => s.phase === 'verifying' || s.stage === 'verifying';

export function downloadStatusText(s: InstallState): string {
  if (s.phase === 'paused') return s.pausedBy === 'game' ? 'Paused while you play' : 'Paused';
  if (s.phase === 'verifying') return 'Checking files';
  if (s.stage === 'verifying') return 'Initializing';
  if (s.phase === 'updating') return 'Updating';
  return 'Installing';
}

export function downloadShortStatus(s: InstallState): string {
  if (s.phase === 'paused') return 'Paused';
  if (isChecking(s)) return 'Checking';
  if (s.phase === 'updating') return 'Updating';
  return 'Installing';
}

export function channelLabel(channel: string | null | undefined, lineName?: string | null): string {
  if (lineName) return lineName;
  if (channel === 'test') return 'Test';
  if (!channel || channel === 'live' || channel === 'pre') return 'Live';
  return channel[0].toUpperCase() + channel.slice(1);
}

/** The game's own key when it is busy, else its first busy version-line key. */
export function busyKeyOfGame(gameId: string, install: IdMap<InstallState>): string | null {
  if (isBusyPhase(ownEntry(install, gameId)?.phase)) return gameId;
  const prefix = gameId + '.';
  for (const [key, s] of Object.entries(install)) {
    if (key.startsWith(prefix) && isBusyPhase(s.phase)) return key;
  }
  return null;
}

/** The row view of a state; `smoothed` is the filtered speed, when the filter has an entry. */
export function rowView(s: InstallState, smoothed: number | undefined): RowView {
  const fraction = clampProgress(s.progress);
  const total = Math.max(0, s.totalBytes || 0);
  const done = fraction * total;
  const active = isTransferring(s);
  const checking = isChecking(s);
  const speed = active ? Math.max(0, smoothed ?? s.speed ?? 0) : 0;
  const amount = gbAmount(fraction, total);
  const speedShown = speedText(speed);
  return {
    status: downloadStatusText(s),
    paused: s.phase === 'paused',
    waiting: s.phase === 'paused' && s.pausedBy === 'game',
    checking,
    active,
    fraction,
    pct: percentText(fraction),
    doneBytes: done,
    totalBytes: total,
    speed,
    eta: active && !checking ? timeLeftText(total - done, speed) : null,
    download: { amount, speed: speedShown },
    disk: { amount, speed: speedShown },
  };
}
