import { ApiError } from '../api/errors';

/** A sliding window of the calls let through. */
export class SlidingLimiter {
  private times: number[] = [];

  constructor(
    private readonly limit: number,
    private readonly windowMs: number,
    private readonly now: () => number = Date.now,
  ) {}

  take(): void {
    const t = this.now();
    this.times = this.times.filter((at) => at > t - this.windowMs);
    if (this.times.length >= this.limit) throw new ApiError(429, 'rate_limited', 'Too many requests, try again later.');
    this.times.push(t);
  }
}
