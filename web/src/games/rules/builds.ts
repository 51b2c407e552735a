// What identifies a published build, why an installed one needs an update, and what changed
// between two builds.
import type { ManifestFile } from '../../api/records';

const MAX_KBPS = 10_000_000;

function hex8(n: number): string {
  return (n >>> 0).toString(16).padStart(8, '0');
}

/**
 * The file count and 16 hex digits over the sorted lines "path NUL size NUL sha256": a build
 * republished under the same version with other files gets another fingerprint.
 */
export function buildFingerprint(files: readonly ManifestFile[]): string {
  const lines = files.map((f) => `${f.path}\u0000${f.size}\u0000${f.sha256}`).sort();
  let h1 = 3735928559;
  let h2 = 1103547991;
  const feed = (c: number) => {
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  };
  for (const line of lines) {
    for (let i = 0; i < line.length; i++) feed(line.charCodeAt(i));
    feed(10);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return `${files.length}-${hex8(h2)}${hex8(h1)}`;
}

export type UpdateReason = 'version' | 'republished' | 'files';

export interface UpdateFacts {
  installedVersion?: string | null;
  latestVersion?: string | null;
  installedBuild?: string | null;
  latestBuild?: string | null;
  badFiles?: number | null;
}

/** Why an installed build needs an update, in order of priority; null when it does not. */
export function updateReason(f: UpdateFacts): UpdateReason | null {
  if (f.installedVersion && f.installedVersion !== f.latestVersion) return 'version';
  if (f.installedBuild && f.installedBuild !== f.latestBuild) return 'republished';
  if ((f.badFiles ?? 0) > 0) return 'files';
  return null;
}

/** A republished build whose files all check out needs nothing fetched: it is current. */
export function verifyOutcome(reason: UpdateReason | null, bytesToFetch: number): 'current' | 'update' {
  return reason === 'republished' && bytesToFetch === 0 ? 'current' : 'update';
}

/** A KB/s limit from what the user typed; 0 means no limit. */
export function parseKbps(text: string): number {
  const digits = String(text ?? '').replace(/\D/g, '');
  const value = digits === '' ? NaN : parseInt(digits, 10);
  return value > 0 ? Math.min(value, MAX_KBPS) : 0;
}

export interface ChangedFiles {
  files: number;
  bytes: number;
  unchanged: ManifestFile[];
}

/** The new build's files that differ from the old one's (paths exact, digests in any case). */
export function changedFiles(oldFiles: readonly ManifestFile[], newFiles: readonly ManifestFile[]): ChangedFiles {
  const old = new Map<string, string>();
  for (const f of oldFiles) old.set(f.path, String(f.sha256).toLowerCase());
  const out: ChangedFiles = { files: 0, bytes: 0, unchanged: [] };
  for (const f of newFiles) {
    if (old.get(f.path) === String(f.sha256).toLowerCase()) {
      out.unchanged.push(f);
    } else {
      out.files += 1;
      out.bytes += Math.max(0, f.size);
    }
  }
  return out;
}
