// Named points on the page's performance timeline. The desktop benchmarks read them to say where
// the time between a click and what it shows goes; they cost a list entry each.
export function traceMark(name: string): void {
  try {
    performance.mark(name);
  } catch {
    // No timeline (an old engine, a test's fake clock): nothing to note it on.
  }
}
