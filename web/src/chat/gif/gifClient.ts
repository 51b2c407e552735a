// The GIF service's client: search, trending and pages, read into items whose two addresses both
// pass the GIF rule, so that every pick can be sent. In the shell its requests go through the
// shell's fetch from the chat window; the preview in a browser answers with placeholder tiles.
import { isPlainObject } from '../../common/ownMap';
import { gifAddressAllowed } from '../rules';

export const GIF_PAGE_SIZE = 24;
export const GIF_LOCALE = 'en';
export const GIF_SEARCH_DEBOUNCE_MS = 350;
export const GIF_QUERY_MAX = 80;

export interface GifItem {
  id: string;
  title: string;
  url: string;
  previewUrl: string;
  width: number;
  height: number;
}

export interface GifPage {
  items: GifItem[];
  hasNext: boolean;
}

export function gifsAvailable(inShell: boolean, key: string): boolean {
  return !inShell || key !== '';
}

/** The first 12 bytes of SHA-256 over the prefix and the user id, in hex; "anonymous" without hashing. */
export async function gifCustomerId(userId: string, prefix: string, subtle: SubtleCrypto | null | undefined = globalThis.crypto?.subtle): Promise<string> {
  try {
    if (!subtle) return 'anonymous';
    const digest = new Uint8Array(await subtle.digest('SHA-256', new TextEncoder().encode(prefix + userId)));
    return Array.from(digest.subarray(0, 12), (b) => b.toString(16).padStart(2, '0')).join('');
  } catch {
    return 'anonymous';
  }
}

export function gifRequestUrl(base: string, key: string, query: string, page: number, customerId: string, perPage = GIF_PAGE_SIZE): string {
  const params = new URLSearchParams();
  params.set('page', String(page));
  params.set('per_page', String(perPage));
  params.set('customer_id', customerId);
  params.set('locale', GIF_LOCALE);
  const q = query.trim();
  const root = `${base}/api/v1/${encodeURIComponent(key)}/gifs/`;
  if (q) {
    params.set('q', q);
    return `${root}search?${params.toString()}`;
  }
  return `${root}trending?${params.toString()}`;
}

export interface GifResponse {
  status: number;
  text(): string | Promise<string>;
}

export async function fetchGifJson(address: string, fetcher: (address: string, init: { headers: Record<string, string> }) => Promise<GifResponse>): Promise<unknown> {
  const response = await fetcher(address, { headers: { Accept: 'application/json' } });
  if (response.status < 200 || response.status > 299) throw new Error(`Klipy answered ${response.status}`);
  return JSON.parse(await response.text());
}

interface Rendition {
  url: string;
  width: number;
  height: number;
}

function pickRendition(file: unknown, sizes: readonly string[]): Rendition | null {
  if (!isPlainObject(file)) return null;
  for (const size of sizes) {
    const entry = Object.hasOwn(file, size) ? file[size] : undefined;
    const gif = isPlainObject(entry) && isPlainObject(entry.gif) ? entry.gif : null;
    if (gif && typeof gif.url === 'string' && gif.url !== '') {
      const positive = (n: unknown, fallback: number) => (typeof n === 'number' && Number.isFinite(n) && n > 0 ? n : fallback);
      return { url: gif.url, width: positive(gif.width, 200), height: positive(gif.height, 120) };
    }
  }
  return null;
}

const FULL_ORDER = ['md', 'hd', 'sm', 'xs'];
const PREVIEW_ORDER = ['sm', 'xs', 'md', 'hd'];

export function parseGifPage(answer: unknown, allowed: (address: string) => boolean = (a) => gifAddressAllowed(a)): GifPage {
  if (!isPlainObject(answer)) return { items: [], hasNext: false };
  const data = answer.data;
  const list = isPlainObject(data) && Array.isArray(data.data) ? data.data : Array.isArray(data) ? data : [];
  const items: GifItem[] = [];
  for (const entry of list) {
    if (!isPlainObject(entry)) continue;
    const full = pickRendition(entry.file, FULL_ORDER);
    const preview = pickRendition(entry.file, PREVIEW_ORDER);
    if (!full || !preview || !allowed(full.url) || !allowed(preview.url)) continue;
    const id = entry.id ?? entry.slug ?? full.url;
    items.push({
      id: String(id),
      title: typeof entry.title === 'string' ? entry.title : '',
      url: full.url,
      previewUrl: preview.url,
      width: preview.width,
      height: preview.height,
    });
  }
  const hasNext = isPlainObject(data) && (data.has_next === true || data.hasNext === true);
  return { items, hasNext };
}

const PLACEHOLDER_WORDS = ['YES', 'LOL', 'GG', 'WOW', 'NICE', 'OK', 'HI', 'BYE', 'OOPS', 'GO', 'YAY', 'HMM'];
const PLACEHOLDER_COLOURS = ['#f07e0f', '#3f8cff', '#70d929', '#e5484d', '#ffb400', '#9b6bff'];

function placeholderTile(query: string, page: number, i: number): GifItem {
  const head = query.trim().slice(0, 8).toUpperCase();
  const word = PLACEHOLDER_WORDS[(i + page * 5) % PLACEHOLDER_WORDS.length];
  const colour = PLACEHOLDER_COLOURS[(i + page) % PLACEHOLDER_COLOURS.length];
  const label = head ? `${head} ${word}` : word;
  const escaped = label.replace(/[<>&"']/g, '');
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" width="200" height="120" viewBox="0 0 200 120">` +
    `<rect width="200" height="120" fill="${colour}"/>` +
    `<text x="100" y="68" font-family="sans-serif" font-size="22" font-weight="700" text-anchor="middle" fill="#fff">${escaped}</text></svg>`;
  const url = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(svg);
  return { id: `preview-${page}-${i}`, title: label, url, previewUrl: url, width: 200, height: 120 };
}

export interface GifClientDeps {
  inShell: boolean;
  base: string;
  key: string;
  customerPrefix: string;
  fetcher: (address: string, init: { headers: Record<string, string> }) => Promise<GifResponse>;
  wait?: (ms: number) => Promise<void>;
}

export type SearchGifs = (query: string, page: number, userId: string) => Promise<GifPage>;

export function createGifSearch(deps: GifClientDeps): SearchGifs {
  const wait = deps.wait ?? ((ms) => new Promise<void>((ok) => setTimeout(ok, ms)));
  return async (query, page, userId) => {
    if (!deps.inShell) {
      await wait(150);
      return { items: Array.from({ length: 12 }, (_, i) => placeholderTile(query, page, i)), hasNext: page <= 2 };
    }
    const customer = await gifCustomerId(userId, deps.customerPrefix);
    return parseGifPage(await fetchGifJson(gifRequestUrl(deps.base, deps.key, query, page, customer), deps.fetcher));
  };
}
