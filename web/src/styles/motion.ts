const REDUCED = '(prefers-reduced-motion: reduce)';

/** Whether the system asks for reduced motion right now (read at each use, it can change). */
export function prefersReducedMotion(): boolean {
  return typeof window !== 'undefined' && typeof window.matchMedia === 'function'
    ? window.matchMedia(REDUCED).matches
    : false;
}
