// The time left before the next update check may run, and how the Options menu writes it.
export const CHECK_GAP = 60_000;

export function checkWaitMs(statusAt: number | null | undefined, clock: number): number {
  return typeof statusAt === 'number' ? Math.max(0, CHECK_GAP - (clock - statusAt)) : 0;
}

/** " (0:59)", or empty when no wait is left. */
export function countdownText(waitMs: number): string {
  if (waitMs <= 0) return '';
  const seconds = Math.ceil(waitMs / 1000);
  return ` (${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, '0')})`;
}

/** The clock ticks each second while a check status exists for the key, else every 30 s. */
export function clockInterval(hasStatus: boolean): number {
  return hasStatus ? 1000 : 30_000;
}
