// Game builds served from a folder that a generator fills (layout in README.md):
//
//   <folder>/index.json                          {"<game>": {"<channel>": "<version>", ...}, ...}
//   <folder>/<game>/<version>/manifest.json      the build's BuildManifest
//   <folder>/<game>/<version>/files/<path>       each file the manifest lists
//
// The build lookup and manifest routes answer from it (after the preview's access checks), and
// build files are served whole or in ranges, honouring If-Range against the file's SHA-256.
import { createHash } from 'node:crypto';
import { createReadStream } from 'node:fs';
import { Transform, type Readable } from 'node:stream';
import { mkdir, readFile, stat, writeFile } from 'node:fs/promises';
import { dirname, join } from 'node:path';
import type { BuildManifest, ManifestFile } from '../../../web/src/api/records';
import { fail, type Answer, type Incoming } from './http';

export type BuildIndex = Record<string, Record<string, string>>;

const SEGMENT = /^[^/\\\0]+$/;

// Build files go out a MiB per read: at the default 64 KiB the stand-in itself set the pace of a
// fetch (every read a turn of its one event loop), and a small file asked while large ones
// streamed waited tens of milliseconds behind them.
const STREAM_PIECE = 1024 * 1024;

/** A manifest path as folder-relative pieces, refusing anything that could leave the folder. */
export function safePieces(path: string): string[] | null {
  const pieces = path.split('/');
  if (pieces.some((p) => !SEGMENT.test(p) || p === '.' || p === '..' || p.includes(':'))) return null;
  return pieces;
}

export class BuildFolder {
  constructor(readonly root: string) {}

  async index(): Promise<BuildIndex> {
    try {
      return JSON.parse(await readFile(join(this.root, 'index.json'), 'utf8')) as BuildIndex;
    } catch {
      return {};
    }
  }

  private buildDir(game: string, version: string): string | null {
    if (!safePieces(game) || !safePieces(version) || game.includes('/') || version.includes('/')) return null;
    return join(this.root, game, version);
  }

  async manifest(game: string, version: string): Promise<BuildManifest | null> {
    const dir = this.buildDir(game, version);
    if (!dir) return null;
    try {
      return JSON.parse(await readFile(join(dir, 'manifest.json'), 'utf8')) as BuildManifest;
    } catch {
      return null;
    }
  }

  /** The build a channel points at: the game id's base game, the channel (else the id's variant, else live). */
  async current(gameId: string, channel: string | null): Promise<BuildManifest | null> {
    const [game, variant] = gameId.split('.', 2);
    const version = (await this.index())[game]?.[channel || variant || 'live'];
    return version ? this.manifest(game, version) : null;
  }

  /** The listed file of a build, with its size and digest. */
  async file(game: string, version: string, path: string): Promise<{ file: string; entry: ManifestFile } | null> {
    const manifest = await this.manifest(game, version);
    const pieces = safePieces(path);
    const entry = manifest?.files.find((f) => f.path === path);
    const dir = this.buildDir(game, version);
    if (!entry || !pieces || !dir) return null;
    return { file: join(dir, 'files', ...pieces), entry };
  }
}

/** Writes one build into a folder and points a channel at it: the generator's and the tests' way in. */
export async function addBuild(
  root: string,
  build: { game: string; version: string; channel: string; publishedAt?: string; files: Record<string, Uint8Array | string> },
): Promise<BuildManifest> {
  const dir = join(root, build.game, build.version);
  const files: ManifestFile[] = [];
  for (const [path, content] of Object.entries(build.files)) {
    const pieces = safePieces(path);
    if (!pieces) throw new Error(`unsafe build path: ${path}`);
    const bytes = typeof content === 'string' ? Buffer.from(content) : content;
    const target = join(dir, 'files', ...pieces);
    await mkdir(dirname(target), { recursive: true });
    await writeFile(target, bytes);
    files.push({ path, size: bytes.length, sha256: createHash('sha256').update(bytes).digest('hex') });
  }
  const manifest: BuildManifest = {
    game: build.game,
    version: build.version,
    totalBytes: files.reduce((n, f) => n + f.size, 0),
    publishedAt: build.publishedAt ?? new Date().toISOString(),
    files,
    channel: build.channel,
  };
  await writeFile(join(dir, 'manifest.json'), JSON.stringify(manifest, null, 2));
  const folder = new BuildFolder(root);
  const index = await folder.index();
  index[build.game] = { ...index[build.game], [build.channel]: build.version };
  await writeFile(join(root, 'index.json'), JSON.stringify(index, null, 2));
  return manifest;
}

type ByteRange = { start: number; end: number };

/** One "bytes=a-" or "bytes=a-b" range within size; null when the header asks for none we serve. */
export function parseRange(header: string, size: number): ByteRange | 'unsatisfiable' | null {
  const m = /^bytes=(\d+)-(\d*)$/.exec(header.trim());
  if (!m) return null;
  const start = Number(m[1]);
  const end = m[2] === '' ? size - 1 : Math.min(Number(m[2]), size - 1);
  if (!Number.isSafeInteger(start) || start >= size || end < start) return 'unsatisfiable';
  return { start, end };
}

/** Passes bytes on at no more than `rate` a second, in small pieces. */
function throttled(source: Readable, rate: number): Readable {
  const piece = Math.max(1024, Math.min(64 * 1024, Math.floor(rate / 10)));
  const started = Date.now();
  let sent = 0;
  const pace = new Transform({
    transform(chunk: Buffer, _encoding, done) {
      const pieces: Buffer[] = [];
      for (let at = 0; at < chunk.length; at += piece) pieces.push(chunk.subarray(at, at + piece));
      const next = () => {
        const part = pieces.shift();
        if (!part || this.destroyed) return done();
        sent += part.length;
        this.push(part);
        setTimeout(next, Math.max(0, started + (sent / rate) * 1000 - Date.now()));
      };
      next();
    },
  });
  source.on('error', (e) => pace.destroy(e));
  return source.pipe(pace);
}

/** A build file: whole (200), or the asked range (206) unless If-Range names another version. */
export async function fileAnswer(req: Incoming, file: string, entry: ManifestFile, rate: number | null = null): Promise<Answer> {
  let size: number;
  try {
    size = (await stat(file)).size;
  } catch {
    fail(404, 'no_such_file', 'That build has no such file.');
  }
  const etag = `"${entry.sha256}"`;
  const headers: Record<string, string> = { 'Content-Type': 'application/octet-stream', 'Accept-Ranges': 'bytes', ETag: etag };
  const rangeHeader = req.headers.range;
  const ifRange = req.headers['if-range'];
  const range = rangeHeader && (ifRange === undefined || ifRange === etag) ? parseRange(rangeHeader, size) : null;
  if (range === 'unsatisfiable') return { status: 416, headers: { ...headers, 'Content-Range': `bytes */${size}` } };
  const paced = (source: Readable) => (rate ? throttled(source, rate) : source);
  if (!range) return { status: 200, headers, length: size, stream: () => paced(createReadStream(file, { highWaterMark: STREAM_PIECE })) };
  return {
    status: 206,
    headers: { ...headers, 'Content-Range': `bytes ${range.start}-${range.end}/${size}` },
    length: range.end - range.start + 1,
    stream: () => paced(createReadStream(file, { start: range.start, end: range.end, highWaterMark: STREAM_PIECE })),
  };
}
