// The GIF service stand-in: the answer shapes and hostile items a client must handle, and
// pictures a real browser decodes.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { launchChromium } from '../../../web/tests/e2e/browser';
import { GIF_API_KEY } from '../src/gifs';
import { RunningStandins } from './standins';

let s: RunningStandins;
beforeAll(async () => {
  s = await RunningStandins.start(['--sign-in-as=u-self']);
});
afterAll(() => s?.stop());

interface Rendition {
  gif: { url: string; width: number; height: number };
}
interface Item {
  id: string;
  title: string;
  file: Record<string, Rendition>;
}
interface Nested {
  data: { data: Item[]; has_next: boolean; current_page: number };
}

function url(kind: 'search' | 'trending', params: Record<string, string> = {}, key = GIF_API_KEY) {
  const q = new URLSearchParams({ page: '1', per_page: '24', customer_id: '0123456789abcdef01234567', locale: 'en', ...params });
  return `${s.addresses.gif}/api/v1/${encodeURIComponent(key)}/gifs/${kind}?${q.toString()}`;
}

async function answer<T = Nested>(kind: 'search' | 'trending', params: Record<string, string> = {}): Promise<T> {
  const res = await fetch(url(kind, params), { headers: { Accept: 'application/json' } });
  expect(res.status).toBe(200);
  return (await res.json()) as T;
}

describe('answers', () => {
  it('trending pages through 60 items, 24 a page, with has_next until the last page', async () => {
    const pages = await Promise.all(['1', '2', '3'].map((page) => answer('trending', { page })));
    expect(pages.map((p) => [p.data.data.length, p.data.has_next, p.data.current_page])).toEqual([
      [24, true, 1],
      [24, true, 2],
      [12, false, 3],
    ]);
    const ids = pages.flatMap((p) => p.data.data.map((i) => i.id));
    expect(new Set(ids).size).toBe(60);
    const first = pages[0].data.data[0];
    expect(Object.keys(first.file)).toEqual(['hd', 'md', 'sm', 'xs']);
    expect(first.file.sm.gif).toEqual({ url: `${s.addresses.gif}/media/gifs/${first.id}-sm.gif`, width: 96, height: 72 });
  });

  it('a search names its items after the query; "flat" answers the list at the top level without paging', async () => {
    const found = await answer('search', { q: 'otters' });
    expect(found.data.data[0].title).toBe('otters 1');
    const flat = await answer<{ data: Item[] }>('search', { q: 'flat cats' });
    expect(Array.isArray(flat.data)).toBe(true);
    expect(flat.data).toHaveLength(24);
  });

  it('"xs" gives items with that rendition only; "nothing" gives none', async () => {
    const xs = await answer('search', { q: 'xs' });
    expect(xs.data.data.every((i) => Object.keys(i.file).join() === 'xs')).toBe(true);
    expect((await answer('search', { q: 'nothing at all' })).data).toMatchObject({ data: [], has_next: false });
  });

  it('"hostile" mixes in items whose addresses leave the service or carry blanks and scripts', async () => {
    const items = (await answer('search', { q: 'hostile' })).data.data;
    const origin = s.addresses.gif;
    const sane = (u: string) => u.startsWith(`${origin}/`) && !/\s/.test(u);
    const bad = items.filter((i) => !Object.values(i.file).every((r) => sane(r.gif.url)));
    expect(bad.map((i) => i.id)).toEqual(['other-port', 'origin-in-path', 'blank-in-path', 'script', 'lookalike-host', 'half-bad']);
    expect(items.length - bad.length).toBeGreaterThan(10);
  });

  it.each([
    ['a wrong key', () => url('trending', {}, 'x'.repeat(64)), 401],
    ['a page size over 50', () => url('trending', { per_page: '51' }), 422],
    ['no customer id', () => url('trending', { customer_id: '' }), 422],
    ['"error" in the query', () => url('search', { q: 'error please' }), 500],
  ])('%s answers %i', async (_what, address, status) => {
    expect((await fetch(address())).status).toBe(status);
  });

  it('"slow" answers late, and right', async () => {
    const started = performance.now();
    const slow = await answer('search', { q: 'slow' });
    expect(performance.now() - started).toBeGreaterThanOrEqual(3000 - 1);
    expect(slow.data.data).toHaveLength(24);
  });
});

describe('pictures', () => {
  it('every rendition it names is an animated GIF of the named size that a browser decodes', async () => {
    const item = (await answer('trending')).data.data[3];
    const browser = await launchChromium();
    try {
      const page = await browser.newPage();
      for (const rendition of Object.values(item.file)) {
        const res = await fetch(rendition.gif.url);
        expect(res.headers.get('content-type')).toBe('image/gif');
        const bytes = Buffer.from(await res.arrayBuffer());
        expect(bytes.subarray(0, 6).toString('ascii')).toBe('GIF89a');
        const seen = await page.evaluate(async (src) => {
          const img = new Image();
          img.src = src;
          await img.decode();
          const canvas = document.createElement('canvas');
          canvas.width = img.naturalWidth;
          canvas.height = img.naturalHeight;
          const ctx = canvas.getContext('2d')!;
          ctx.drawImage(img, 0, 0);
          const colours = new Set<string>();
          const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
          for (let i = 0; i < data.length; i += 4) colours.add(`${data[i]},${data[i + 1]},${data[i + 2]}`);
          return { width: img.naturalWidth, height: img.naturalHeight, colours: colours.size };
        }, `data:image/gif;base64,${bytes.toString('base64')}`);
        expect(seen).toEqual({ width: rendition.gif.width, height: rendition.gif.height, colours: 2 });
      }
    } finally {
      await browser.close();
    }
    expect((await fetch(`${s.addresses.gif}/media/gifs/..%2Fx-sm.gif`)).status).toBe(404);
  });
});
