// When the launcher may replace itself: never while a game is being installed or played, and on
// its own only when the user is away from the window.
import type { InstallPhase } from '../games/types';

export const BUSY_PHASES: readonly InstallPhase[] = ['downloading', 'updating', 'verifying', 'launching', 'playing'];
export const IDLE_APPLY_AFTER = 2 * 60_000;
export const SELF_UPDATE_INTERVAL = 10 * 60_000;
export const FOCUS_CHECK_GAP = 2 * 60_000;
export const AUTO_APPLY_EVERY = 15_000;
export const STARTUP_CHECK_SECS = 4;
export const STARTUP_CHECK_RACE = 5000;
/** How long the start waits for a found update's download before it goes on to sign-in. */
export const STARTUP_DOWNLOAD_WAIT = 60_000;
export const CHECK_SECS = 15;
export const CHECK_AFTER_GAME_EXIT = 5000;
export const MANUAL_CHECK_WAIT = 1500;
export const AFTER_UPDATE_VALID = 10 * 60_000;
export const PAGE_VERSION = '0.3.27';

export type InstallTrigger = 'startup' | 'click' | 'auto';

export function isUpdateBusy(phases: readonly InstallPhase[], extra = false): boolean {
  return extra || phases.some((p) => BUSY_PHASES.includes(p));
}

export function isManualTrigger(trigger: InstallTrigger): boolean {
  return trigger !== 'auto';
}

export function applyDecision({ busy, focused, idleMs }: { busy: boolean; focused: boolean; idleMs: number }): 'pill' | 'apply' {
  if (busy) return 'pill';
  return !focused || idleMs >= IDLE_APPLY_AFTER ? 'apply' : 'pill';
}
