// Browser timers hold a signed 32-bit count of milliseconds: a longer delay fires at once. Every
// delay the page takes from a server goes through here, so no answer can turn a timer into a loop.

export const MAX_TIMER_DELAY_MS = 2 ** 31 - 1;

/** `ms` limited to what a timer keeps; a value that is not a number counts as `floor`. */
export function timerDelay(ms: number, floor = 0): number {
  if (Number.isNaN(ms)) return floor;
  return Math.min(MAX_TIMER_DELAY_MS, Math.max(floor, ms));
}
