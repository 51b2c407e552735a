// Pictures under the games origin's /media/: the preview's bundled pictures (emitted beside the
// stand-in's build) and the pictures players upload. Answers name them by their path; the page
// needs whole addresses, since its own origin is the app scheme.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Answer, Router } from './http';
import type { StandinWorld } from './world';

export const MEDIA_PATH = '/media/';

const TYPES: Record<string, string> = {
  svg: 'image/svg+xml',
  png: 'image/png',
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  webp: 'image/webp',
  gif: 'image/gif',
};

const SAFE_NAME = /^[A-Za-z0-9_-][A-Za-z0-9._-]*$/;

function picture(type: string, data: Buffer): Answer {
  return {
    status: 200,
    headers: { 'Content-Type': type, 'X-Content-Type-Options': 'nosniff', 'Cache-Control': 'max-age=3600' },
    body: data,
  };
}

export function mediaRoutes(router: Router, world: StandinWorld, assetsDir: string): void {
  router.on('GET /media/assets/:name', async (req) => {
    const name = req.params.name;
    const type = TYPES[name.split('.').pop() ?? ''];
    if (!SAFE_NAME.test(name) || !type) return { status: 404 };
    try {
      return picture(type, await readFile(join(assetsDir, name)));
    } catch {
      return { status: 404 };
    }
  });
  router.on('GET /media/uploads/:name', (req) => {
    const upload = world.uploads.get(req.params.name);
    return upload ? picture(upload.type || 'application/octet-stream', upload.data) : { status: 404 };
  });
}

/** Every text of an answer that names a path under /media/ becomes an address on `origin`. */
export function absoluteMedia<T>(value: T, origin: string): T {
  if (typeof value === 'string') return (value.startsWith(MEDIA_PATH) ? origin + value : value) as T;
  if (Array.isArray(value)) return value.map((v) => absoluteMedia(v, origin)) as T;
  if (value && typeof value === 'object' && !Buffer.isBuffer(value)) {
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, absoluteMedia(v, origin)])) as T;
  }
  return value;
}
