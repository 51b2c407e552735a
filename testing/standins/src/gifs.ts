// The GIF service: search and trending with pages, under "/api/v1/<key>/gifs/", and the animated
// pictures its answers name, served by the same listener. Words in the query choose the cases a
// client has to survive:
//   "flat"    the list at the top level of the answer ({"data": [...]}, no paging flag)
//   "xs"      items whose only rendition is "xs"
//   "hostile" items mixed with ones whose addresses must be refused
//   "slow"    the answer comes after SLOW_MS
//   "error"   status 500
//   "nothing" no items
import services from '../../../config/services.json';
import { json, type Answer, type Incoming, type Router } from './http';

export const GIF_API_KEY = services.profiles.loopback.GIF_API_KEY;
export const SLOW_MS = 3000;
const PAGE_SIZE_LIMIT = 50;
const TRENDING_COUNT = 60;
const SEARCH_COUNT = 30;
const RENDITIONS = { hd: [240, 180], md: [160, 120], sm: [96, 72], xs: [48, 36] } as const;
type Rendition = keyof typeof RENDITIONS;

// ----- pictures: two-frame GIF89a animations, written by hand -----

const PALETTE = [
  [0x1e, 0x1f, 0x24],
  [0xec, 0xee, 0xf2],
  [0x3f, 0x8c, 0xff],
  [0xff, 0x08, 0x44],
];

/** LZW data that never grows its code table: a clear code before every second pixel. */
function lzwUncompressed(pixels: Uint8Array): Buffer {
  const minCodeSize = 2;
  const clear = 1 << minCodeSize;
  const end = clear + 1;
  const width = minCodeSize + 1;
  const bytes: number[] = [];
  let acc = 0;
  let bits = 0;
  const put = (code: number) => {
    acc |= code << bits;
    bits += width;
    while (bits >= 8) {
      bytes.push(acc & 0xff);
      acc >>= 8;
      bits -= 8;
    }
  };
  for (let i = 0; i < pixels.length; i++) {
    if (i % 2 === 0) put(clear);
    put(pixels[i]);
  }
  put(end);
  if (bits > 0) bytes.push(acc & 0xff);
  const blocks: number[] = [minCodeSize];
  for (let i = 0; i < bytes.length; i += 255) {
    const chunk = bytes.slice(i, i + 255);
    blocks.push(chunk.length, ...chunk);
  }
  blocks.push(0);
  return Buffer.from(blocks);
}

function u16(n: number): number[] {
  return [n & 0xff, n >> 8];
}

/** Diagonal stripes in the item's colour that move between the two frames. */
export function stripesGif(width: number, height: number, colour: number): Buffer {
  const parts: Buffer[] = [Buffer.from('GIF89a', 'ascii')];
  parts.push(Buffer.from([...u16(width), ...u16(height), 0xf1, 0, 0]));
  parts.push(Buffer.from(PALETTE.flat()));
  parts.push(Buffer.from([0x21, 0xff, 11, ...Buffer.from('NETSCAPE2.0', 'ascii'), 3, 1, 0, 0, 0]));
  for (let frame = 0; frame < 2; frame++) {
    const pixels = new Uint8Array(width * height);
    for (let y = 0; y < height; y++) {
      for (let x = 0; x < width; x++) pixels[y * width + x] = ((x + y + frame * 6) >> 3) % 2 === 0 ? colour : 0;
    }
    parts.push(Buffer.from([0x21, 0xf9, 4, 0, ...u16(40), 0, 0]));
    parts.push(Buffer.from([0x2c, 0, 0, 0, 0, ...u16(width), ...u16(height), 0]));
    parts.push(lzwUncompressed(pixels));
  }
  parts.push(Buffer.from([0x3b]));
  return Buffer.concat(parts);
}

// ----- answers -----

interface GifFile {
  gif: { url: string; width: number; height: number };
}

interface GifItem {
  id: string;
  slug: string;
  title: string;
  file: Partial<Record<Rendition, GifFile>>;
}

function picture(origin: string, id: string, size: Rendition): GifFile {
  const [width, height] = RENDITIONS[size];
  return { gif: { url: `${origin}/media/gifs/${id}-${size}.gif`, width, height } };
}

function item(origin: string, id: string, title: string, only?: Rendition): GifItem {
  const sizes = only ? [only] : (Object.keys(RENDITIONS) as Rendition[]);
  return { id, slug: `${id}-slug`, title, file: Object.fromEntries(sizes.map((s) => [s, picture(origin, id, s)])) };
}

/** Items whose addresses a client must refuse, each failing the pattern another way. */
function hostileItems(origin: string): GifItem[] {
  const host = new URL(origin);
  const bad = (id: string, url: string): GifItem => ({
    id,
    slug: id,
    title: `Hostile ${id}`,
    file: { md: { gif: { url, width: 160, height: 120 } }, sm: { gif: { url, width: 96, height: 72 } } },
  });
  return [
    bad('other-port', `http://${host.hostname}:${Number(host.port) + 1}/media/gifs/x.gif`),
    bad('origin-in-path', `http://127.0.0.2/${origin}/media/gifs/x.gif`),
    bad('blank-in-path', `${origin}/media/gifs/a b.gif`),
    bad('script', 'javascript:alert(1)'),
    bad('lookalike-host', 'https://static1.klipy.com.evil.example/x.gif'),
    { ...item(origin, 'half-bad', 'Hostile half-bad'), file: { ...item(origin, 'half-bad', '').file, sm: { gif: { url: 'https://evil.example/x.gif', width: 96, height: 72 } } } },
  ];
}

interface Query {
  key: string;
  kind: 'search' | 'trending';
  q: string;
  page: number;
  perPage: number;
}

function listFor(origin: string, query: Query): GifItem[] {
  const q = query.q.toLowerCase();
  if (q.includes('nothing')) return [];
  const count = query.kind === 'trending' ? TRENDING_COUNT : SEARCH_COUNT;
  const label = query.kind === 'trending' ? 'Trending' : query.q.trim().slice(0, 20);
  const prefix = query.kind === 'trending' ? 'trend' : `q${[...q].reduce((h, c) => (h * 31 + c.charCodeAt(0)) >>> 0, 7).toString(36)}`;
  const list = Array.from({ length: count }, (_, i) => item(origin, `${prefix}-${i + 1}`, `${label} ${i + 1}`, q.includes('xs') ? 'xs' : undefined));
  if (q.includes('hostile')) list.splice(1, 0, ...hostileItems(origin));
  return list;
}

export function gifAnswer(origin: string, query: Query): unknown {
  const list = listFor(origin, query);
  const start = (query.page - 1) * query.perPage;
  const data = list.slice(start, start + query.perPage);
  if (query.q.toLowerCase().includes('flat')) return { result: true, data };
  return {
    result: true,
    data: { data, current_page: query.page, per_page: query.perPage, has_next: start + query.perPage < list.length },
  };
}

function readQuery(req: Incoming, kind: Query['kind']): Query | Answer {
  const page = Number(req.query.get('page') ?? '1');
  const perPage = Number(req.query.get('per_page') ?? '24');
  if (!Number.isInteger(page) || page < 1) return json({ result: false, errors: { message: ['page must be a whole number from 1'] } }, 422);
  if (!Number.isInteger(perPage) || perPage < 1 || perPage > PAGE_SIZE_LIMIT) {
    return json({ result: false, errors: { message: [`per_page must be from 1 to ${PAGE_SIZE_LIMIT}`] } }, 422);
  }
  if (!req.query.get('customer_id')) return json({ result: false, errors: { message: ['customer_id is required'] } }, 422);
  return { key: req.params.key, kind, q: kind === 'search' ? (req.query.get('q') ?? '') : '', page, perPage };
}

export function gifRoutes(router: Router, origin: string): void {
  const answer = (kind: Query['kind']) => async (req: Incoming): Promise<Answer> => {
    if (req.params.key !== GIF_API_KEY) return json({ result: false, errors: { message: ['invalid api key'] } }, 401);
    const query = readQuery(req, kind);
    if (!('kind' in query)) return query;
    const q = query.q.toLowerCase();
    if (q.includes('slow')) await new Promise((ok) => setTimeout(ok, SLOW_MS));
    if (q.includes('error')) return json({ result: false, errors: { message: ['the service failed'] } }, 500);
    return json(gifAnswer(origin, query));
  };
  router.on('GET /api/v1/:key/gifs/search', answer('search'));
  router.on('GET /api/v1/:key/gifs/trending', answer('trending'));

  const pictures = new Map<string, Buffer>();
  router.on('GET /media/gifs/:name', (req) => {
    const m = /^([a-z0-9-]+)-(hd|md|sm|xs)\.gif$/.exec(req.params.name);
    if (!m) return { status: 404 };
    let data = pictures.get(req.params.name);
    if (!data) {
      const [width, height] = RENDITIONS[m[2] as Rendition];
      const colour = 1 + ([...m[1]].reduce((h, c) => h + c.charCodeAt(0), 0) % (PALETTE.length - 1));
      data = stripesGif(width, height, colour);
      if (pictures.size >= 1000) pictures.clear();
      pictures.set(req.params.name, data);
    }
    return { status: 200, headers: { 'Content-Type': 'image/gif', 'X-Content-Type-Options': 'nosniff', 'Cache-Control': 'max-age=3600' }, body: data };
  });
}
