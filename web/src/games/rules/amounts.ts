// Sizes, speeds and progress as the page writes them. Sizes step by 1000, speeds by 1024.

export function sizeText(bytes: number): string {
  if (bytes >= 1e9) return `${(bytes / 1e9).toFixed(2)} GB`;
  if (bytes >= 1e6) return `${Math.round(bytes / 1e6)} MB`;
  return `${Math.max(0, Math.round(bytes / 1000))} KB`;
}

export function speedText(bytesPerSecond: number): string {
  const k = Math.max(0, Number.isFinite(bytesPerSecond) ? bytesPerSecond : 0) / 1024;
  return k < 1000 ? `${k.toFixed(2)} KB/s` : `${(k / 1024).toFixed(2)} MB/s`;
}

export function clampProgress(p: number): number {
  if (!Number.isFinite(p)) return 0;
  return Math.min(1, Math.max(0, p));
}

export function percentText(p: number): string {
  // The small addend keeps 0.29 x 100 = 28.999... at 29.
  return `${Math.floor(clampProgress(p) * 100 + 1e-9)}%`;
}

export function gbText(bytes: number): string {
  return (Math.max(0, bytes) / 1e9).toFixed(2);
}

export function gbAmount(p: number, total: number): string {
  return `${gbText(clampProgress(p) * total)} / ${gbText(total)} GB`;
}

/** "12.34/56.78 MB": megabytes below one gigabyte, gigabytes from there. */
export function progressAmount(p: number, total: number): string {
  const n = Math.max(0, Number.isFinite(total) ? total : 0);
  const [unit, name] = n < 1e9 ? [1e6, 'MB'] : [1e9, 'GB'];
  return `${((clampProgress(p) * n) / unit).toFixed(2)}/${(n / unit).toFixed(2)} ${name}`;
}

export interface SpaceCheck {
  ok: boolean;
  known: boolean;
  short: number;
}

export function spaceCheck(freeBytes: number | null | undefined, neededBytes: number): SpaceCheck {
  if (freeBytes === null || freeBytes === undefined) return { ok: true, known: false, short: 0 };
  return { ok: freeBytes >= neededBytes, known: true, short: Math.max(0, neededBytes - freeBytes) };
}
