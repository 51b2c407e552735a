// The signed-in periods of a store that sign-out stops. Each start and stop opens a new one; a
// call takes a mark when it begins, and its answer, arriving after the store stopped or in a
// later period (perhaps another player's), finds the mark stale and changes nothing.

export interface Periods {
  /** Opens a new period: every mark taken before now goes stale. */
  next(): void;
  /** A check that holds while the period current now lasts. */
  mark(): () => boolean;
}

export function createPeriods(): Periods {
  let current = 0;
  return {
    next() {
      current++;
    },
    mark() {
      const at = current;
      return () => at === current;
    },
  };
}
