// What the launcher's host asks of the games server itself: build files (whole or in ranges),
// the crash-report upload, and the self-update check with the package it offers.
import { createReadStream } from 'node:fs';
import { stat } from 'node:fs/promises';
import { gunzipSync } from 'node:zlib';
import { BuildFolder, fileAnswer } from './builds';
import { fail, json, type Answer, type Router } from './http';
import { bearerUser, type TokenBook } from './tokens';
import type { StandinWorld } from './world';

const REPORT_LIMIT = 8 * 1024 * 1024;

export interface CrashReport {
  at: string;
  /** The Bearer token's player, when a good token came with the report. */
  userId: string | null;
  headers: Record<string, string>;
  report: unknown;
}

export interface UpdateOffer {
  version: string;
  notes: string;
  /** The package file, as the driver wrote it. */
  packagePath: string;
  /** The package's minisign signature, as the self-update expects it. */
  signature: string;
  pubDate: string;
}

/** What the host sent and what is offered to it. */
export class LauncherDesk {
  reports: CrashReport[] = [];
  offer: UpdateOffer | null = null;
  /** Build files go out at most this fast (bytes a second), so a test can stop a download midway. */
  fileRate: number | null = null;
}

/** A file rate as typed: whole bytes a second, 0 for full speed (null). */
export function readFileRate(text: string): number | null {
  const rate = Number(text);
  if (!/^\d+$/.test(text) || !Number.isSafeInteger(rate)) throw new Error(`a file rate is whole bytes a second, 0 for full speed: ${text}`);
  return rate === 0 ? null : rate;
}

function semver(text: string): [number, number, number] | null {
  const m = /^v?(\d+)\.(\d+)\.(\d+)(?:[-+].*)?$/.exec(text);
  return m ? [Number(m[1]), Number(m[2]), Number(m[3])] : null;
}

/** Whether `a` is a higher version than `b`; an unreadable version is never higher. */
export function isNewer(a: string, b: string): boolean {
  const x = semver(a);
  const y = semver(b);
  if (!x || !y) return false;
  for (let i = 0; i < 3; i++) if (x[i] !== y[i]) return x[i] > y[i];
  return false;
}

export function launcherRoutes(
  router: Router,
  world: StandinWorld,
  tokens: TokenBook,
  desk: LauncherDesk,
  builds: BuildFolder | null,
  origin: string,
): void {
  router.on('GET /api/games/:game/builds/:build/files/*', async (req) => {
    bearerUser(tokens, req);
    const found = builds ? await builds.file(req.params.game, req.params.build, req.params['*']) : null;
    if (!found) fail(404, 'no_such_file', 'That build has no such file.');
    return fileAnswer(req, found.file, found.entry, desk.fileRate);
  });

  router.on('POST /api/crash-reports', (req) => {
    if (req.body.length > REPORT_LIMIT) return json({ error: 'too_large', message: 'The report is too large.' }, 413);
    let text: string;
    try {
      text = (req.headers['content-encoding'] === 'gzip' ? gunzipSync(req.body) : req.body).toString('utf8');
    } catch {
      return json({ error: 'bad_request', message: 'The body is not gzip.' }, 400);
    }
    let report: unknown;
    try {
      report = JSON.parse(text);
    } catch {
      return json({ error: 'bad_request', message: 'The report is not JSON.' }, 400);
    }
    const auth = req.headers.authorization ?? '';
    const userId = auth.startsWith('Bearer ') ? tokens.userOf(auth.slice(7)) : null;
    const headers: Record<string, string> = {};
    for (const name of ['content-type', 'content-encoding', 'user-agent', 'authorization']) {
      const value = req.headers[name];
      if (typeof value === 'string') headers[name] = value;
    }
    desk.reports.push({ at: new Date(world.now()).toISOString(), userId, headers, report });
    return json({ id: `report-${desk.reports.length}` }, 201);
  });

  router.on('GET /api/launcher/update/:target/:current', (req): Answer => {
    const offer = desk.offer;
    if (!offer || !isNewer(offer.version, req.params.current)) return { status: 204 };
    const url = `${origin}/api/launcher/packages/${encodeURIComponent(offer.version)}/${encodeURIComponent(req.params.target)}`;
    const entry = { url, signature: offer.signature };
    return json({
      version: offer.version,
      notes: offer.notes,
      pub_date: offer.pubDate,
      ...entry,
      platforms: { [req.params.target]: entry, 'linux-x86_64': entry },
    });
  });

  router.on('GET /api/launcher/packages/:version/:target', async (req): Promise<Answer> => {
    const offer = desk.offer;
    if (!offer || offer.version !== req.params.version) return { status: 404 };
    let size: number;
    try {
      size = (await stat(offer.packagePath)).size;
    } catch {
      return { status: 404 };
    }
    return {
      status: 200,
      headers: { 'Content-Type': 'application/octet-stream' },
      length: size,
      stream: () => createReadStream(offer.packagePath),
    };
  });
}
