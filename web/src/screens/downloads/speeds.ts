// The speeds reported with the host's progress events jump from event to event; an exponential
// filter with a time constant of 3 s smooths them, so the speed and the time left read steadily.
import { ownEntry, putEntry, type IdMap } from '../../common/ownMap';
import type { InstallState } from '../../games/types';

export const SPEED_TIME_CONSTANT = 3000;

export interface SmoothedSpeed {
  /** Bytes per second. */
  speed: number;
  /** Bytes done at `at`. */
  done: number;
  /** Ms since 1970. */
  at: number;
}

const BUSY = new Set(['downloading', 'updating', 'paused', 'verifying']);

export function isBusyPhase(phase: string | undefined): boolean {
  return phase !== undefined && BUSY.has(phase);
}

/** Data is coming in: a download or update past its file check. */
export function isTransferring(s: InstallState): boolean {
  return (s.phase === 'downloading' || s.phase === 'updating') && s.stage !== 'verifying';
}

/** One key's next entry from its previous one and its state now. */
export function smoothOne(p: SmoothedSpeed | undefined, s: InstallState, now: number): SmoothedSpeed {
  const done = (Number.isFinite(s.progress) ? s.progress : 0) * (s.totalBytes || 0);
  if (!isTransferring(s)) return { speed: 0, done, at: now };
  const dt = p ? now - p.at : 0;
  let o = Number.isFinite(s.speed) && s.speed > 0 ? s.speed : 0;
  if (o === 0 && p && dt > 0 && done > p.done) o = ((done - p.done) * 1000) / dt;
  if (!p || p.speed <= 0) return { speed: o, done, at: now };
  if (dt <= 0) return { speed: p.speed, done, at: p.at };
  if (o === 0) return { speed: p.speed, done, at: now };
  const k = 1 - Math.exp(-dt / SPEED_TIME_CONSTANT);
  return { speed: p.speed + k * (o - p.speed), done, at: now };
}

/** The entries of every key busy now; keys that stopped being busy are dropped. */
export function smoothSpeeds(previous: IdMap<SmoothedSpeed>, install: IdMap<InstallState>, now: number): IdMap<SmoothedSpeed> {
  const next: IdMap<SmoothedSpeed> = {};
  for (const [key, s] of Object.entries(install)) {
    if (isBusyPhase(s.phase)) putEntry(next, key, smoothOne(ownEntry(previous, key), s, now));
  }
  return next;
}
