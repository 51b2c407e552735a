// What the preview adds for the main window's screens: the build before each game's current one,
// so an update check ends in "Update available" with its size, and bundled stand-ins for the news
// archive's pictures, whose addresses are the games server's.
import type { BuildManifest, ManifestFile } from '../api/records';
import { registerPictureStandIns } from '../api/pictureStandIns';
import { GAMES_ORIGIN } from '../config/services';
import { olderVersion } from '../games/preview/previewStates';
import archive1 from './pictures/archive-1.svg';
import archive2 from './pictures/archive-2.svg';
import archive3 from './pictures/archive-3.svg';
import archive4 from './pictures/archive-4.svg';
import archive5 from './pictures/archive-5.svg';
import archive6 from './pictures/archive-6.svg';

const ARCHIVE_PICTURES = [archive1, archive2, archive3, archive4, archive5, archive6];
const NEWS_PICTURES = GAMES_ORIGIN + '/static/news/';
const DAY = 86_400_000;

/** The version released before `version`. */
export function previousVersion(version: string): string {
  return olderVersion(version);
}

function otherDigest(sha: string): string {
  return [...sha].map((c) => '0123456789abcdef'[(parseInt(c, 16) + 7) % 16]).join('');
}

/**
 * The build before `current`: the same files, except the program and the smallest package, which
 * changed (other digests, a little smaller).
 */
export function previousBuild(current: BuildManifest): BuildManifest {
  let smallest = current.files.length > 1 ? 1 : 0;
  current.files.forEach((f, i) => {
    if (i > 0 && f.size < current.files[smallest].size) smallest = i;
  });
  const files: ManifestFile[] = current.files.map((f, i) =>
    i === 0 || i === smallest ? { path: f.path, size: Math.max(0, Math.floor(f.size * 0.97)), sha256: otherDigest(f.sha256) } : { ...f },
  );
  const published = Date.parse(current.publishedAt);
  return {
    ...current,
    version: previousVersion(current.version),
    publishedAt: new Date((Number.isNaN(published) ? Date.now() : published) - 30 * DAY).toISOString(),
    totalBytes: files.reduce((n, f) => n + f.size, 0),
    files,
  };
}

/** A bundled picture for a news picture of the games server; null for any other address. */
export function archivePictureStandIn(url: string): string | null {
  if (!url.startsWith(NEWS_PICTURES)) return null;
  let hash = 0;
  for (let i = 0; i < url.length; i++) hash = (hash * 31 + url.charCodeAt(i)) >>> 0;
  return ARCHIVE_PICTURES[hash % ARCHIVE_PICTURES.length];
}

export function bundleNewsPictures(): void {
  registerPictureStandIns(archivePictureStandIn);
}
