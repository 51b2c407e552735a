import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import type { GifAddressRules } from '../rules';
import { gifAddressAllowed } from '../rules';
import { createGifSearch, fetchGifJson, gifCustomerId, gifRequestUrl, gifsAvailable, parseGifPage, type GifPage } from './gifClient';
import { GifPicker } from './GifPicker';

const RULES: GifAddressRules = { domain: 'klipy.com', standInOrigin: null };
const allowed = (a: string) => gifAddressAllowed(a, RULES);
const good = (n: string) => `https://static1.klipy.com/ii/${n}.gif`;
const file = (sizes: Record<string, string>) =>
  Object.fromEntries(Object.entries(sizes).map(([size, url]) => [size, { gif: { url, width: 100, height: 60 } }]));

describe('reading answers', () => {
  it('the nested and the flat list read alike; only the nested one can say there is more', () => {
    const item = { id: 7, title: 'Cat', file: file({ md: good('m'), sm: good('s') }) };
    const nested = parseGifPage({ data: { data: [item], has_next: true } }, allowed);
    const flat = parseGifPage({ data: [item], has_next: true }, allowed);
    expect(nested).toEqual({ items: [{ id: '7', title: 'Cat', url: good('m'), previewUrl: good('s'), width: 100, height: 60 }], hasNext: true });
    expect(flat).toEqual({ ...nested, hasNext: false });
    expect(parseGifPage({ data: { data: [], hasNext: true } }, allowed).hasNext).toBe(true);
    for (const odd of [null, 'x', [item], { data: 'x' }]) expect(parseGifPage(odd, allowed)).toEqual({ items: [], hasNext: false });
  });

  it('renditions: full prefers md, preview sm; an item with only xs uses it for both; sizes default to 200 by 120', () => {
    const [only] = parseGifPage({ data: [{ slug: 'x-slug', file: { xs: { gif: { url: good('x'), width: -1 } } } }] }, allowed).items;
    expect(only).toEqual({ id: 'x-slug', title: '', url: good('x'), previewUrl: good('x'), width: 200, height: 120 });
    const [both] = parseGifPage({ data: [{ file: file({ hd: good('h'), xs: good('xs') }) }] }, allowed).items;
    expect(both).toMatchObject({ id: good('h'), url: good('h'), previewUrl: good('xs') });
  });

  it('items with a hostile address in either rendition never appear', () => {
    const bad = [
      'https://static1.klipy.com.evil.example/x.gif',
      'https://evil.example/https://static1.klipy.com/x.gif',
      'https://static1.klipy.com/a b.gif',
      'javascript:alert(1)',
      'http://static1.klipy.com/x.gif',
    ];
    const answer = {
      data: [
        { id: 'ok', file: file({ md: good('1'), sm: good('2') }) },
        ...bad.map((url, i) => ({ id: `bad-${i}`, file: file({ md: url, sm: good('2') }) })),
        { id: 'half', file: file({ md: good('1'), sm: 'https://evil.example/s.gif' }) },
        { id: 'none', file: {} },
        'not an item',
      ],
    };
    expect(parseGifPage(answer, allowed).items.map((i) => i.id)).toEqual(['ok']);
  });

  it('request addresses: trending for a blank query, the key as one path segment, parameters in order', () => {
    expect(gifRequestUrl('https://api.klipy.com', 'k/1', '  ', 1, 'cid')).toBe(
      'https://api.klipy.com/api/v1/k%2F1/gifs/trending?page=1&per_page=24&customer_id=cid&locale=en',
    );
    expect(gifRequestUrl('https://api.klipy.com', 'KEY', ' happy cat ', 2, 'cid')).toBe(
      'https://api.klipy.com/api/v1/KEY/gifs/search?page=2&per_page=24&customer_id=cid&locale=en&q=happy+cat',
    );
  });

  it('the customer id is 24 hex digits of SHA-256 over prefix and user, or "anonymous"', async () => {
    expect(await gifCustomerId('u-1', 'tarnwick-launch')).toBe('e9c9d7ec5a11d923894fdeab');
    expect(await gifCustomerId('u-1', 'x', null)).toBe('anonymous');
    expect(await gifCustomerId('u-1', 'x', { digest: () => Promise.reject(new Error('no')) } as unknown as SubtleCrypto)).toBe('anonymous');
  });

  it('a status outside 2xx fails with the service\'s status; JSON is parsed otherwise', async () => {
    await expect(fetchGifJson('x', async () => ({ status: 500, text: () => '' }))).rejects.toThrow('Klipy answered 500');
    const seen: unknown[] = [];
    expect(await fetchGifJson('x', async (_a, init) => (seen.push(init), { status: 200, text: () => '{"a":1}' }))).toEqual({ a: 1 });
    expect(seen).toEqual([{ headers: { Accept: 'application/json' } }]);
  });

  it('availability: an empty key switches GIFs off only in the shell; the preview makes tiles, more for pages 1 and 2', async () => {
    expect([gifsAvailable(true, ''), gifsAvailable(true, 'k'), gifsAvailable(false, '')]).toEqual([false, true, true]);
    const fetcher = vi.fn();
    const search = createGifSearch({ inShell: false, base: '', key: '', customerPrefix: '', fetcher, wait: async () => {} });
    const page = await search('dancing cats', 1, 'u');
    expect(page.items).toHaveLength(12);
    expect(page.items[0].title).toMatch(/^DANCING /);
    expect((await search('', 3, 'u')).hasNext).toBe(false);
    expect(fetcher).not.toHaveBeenCalled();
  });
});

describe('GifPicker', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  function picker(search: (q: string, page: number) => Promise<GifPage>, available = true) {
    const calls: Array<[string, number]> = [];
    const onPick = vi.fn();
    const onClose = vi.fn();
    const view = render(
      <GifPicker
        userId="u-1"
        available={available}
        search={(q, p) => {
          calls.push([q, p]);
          return search(q, p);
        }}
        onPick={onPick}
        onClose={onClose}
      />,
    );
    const box = view.getByLabelText('Search KLIPY') as HTMLInputElement;
    return { ...view, calls, onPick, onClose, box };
  }
  const page = (ids: string[], hasNext = false): GifPage => ({
    items: ids.map((id) => ({ id, title: id, url: good(id), previewUrl: good(id), width: 10, height: 10 })),
    hasNext,
  });
  const flush = () => act(() => vi.advanceTimersByTimeAsync(0));

  it('trending shows at once; five quick keys send one search 350 ms after the last; clearing shows trending at once', async () => {
    const p = picker(async (q) => page([q || 'trend']));
    await flush();
    expect(p.calls).toEqual([['', 1]]);
    for (const text of ['c', 'ca', 'cat', 'cats', 'catsy']) {
      fireEvent.change(p.box, { target: { value: text } });
      await act(() => vi.advanceTimersByTimeAsync(100));
    }
    expect(p.calls).toHaveLength(1);
    await act(() => vi.advanceTimersByTimeAsync(250));
    expect(p.calls).toEqual([['', 1], ['catsy', 1]]);
    fireEvent.change(p.box, { target: { value: '' } });
    await flush();
    expect(p.calls.at(-1)).toEqual(['', 1]);
    expect(document.activeElement).toBe(p.box);
  });

  it('a slow answer to an earlier query that arrives after a newer one is ignored', async () => {
    const answers = new Map<string, (page: GifPage) => void>();
    const p = picker((q) => new Promise((ok) => answers.set(q, ok)));
    await flush();
    fireEvent.change(p.box, { target: { value: 'slow' } });
    await act(() => vi.advanceTimersByTimeAsync(350));
    fireEvent.change(p.box, { target: { value: 'fast' } });
    await act(() => vi.advanceTimersByTimeAsync(350));
    answers.get('fast')!(page(['fast-1']));
    await flush();
    answers.get('slow')!(page(['slow-1']));
    await flush();
    expect(p.getAllByRole('img').map((i) => i.getAttribute('alt'))).toEqual(['fast-1']);
    expect(p.queryByText('Loading...')).toBeNull();
  });

  it('pages append; an empty first page gives its note; a failure keeps the items and says so', async () => {
    let fail = false;
    const p = picker(async (q, n) => {
      if (fail) throw new Error('down');
      if (q.trim() === '' && q !== '') return page([]);
      return page([`${q}-${n}`], n === 1);
    });
    await flush();
    fireEvent.click(p.getByText('Load more'));
    await flush();
    expect(p.getAllByRole('img')).toHaveLength(2);
    expect(p.calls.at(-1)).toEqual(['', 2]);
    fail = true;
    fireEvent.change(p.box, { target: { value: 'x' } });
    await act(() => vi.advanceTimersByTimeAsync(350));
    expect(p.getByText('Could not reach the GIF service. Try again in a moment.')).toBeTruthy();
    expect(p.getAllByRole('img')).toHaveLength(2);
    fail = false;
    fireEvent.change(p.box, { target: { value: '   ' } });
    await act(() => vi.advanceTimersByTimeAsync(350));
    expect(p.getByText('No GIFs found for that.')).toBeTruthy();
  });

  it('a pick hands over the item; Escape closes and goes no further', async () => {
    const p = picker(async () => page(['a']));
    await flush();
    fireEvent.click(p.getByTitle('a'));
    expect(p.onPick).toHaveBeenCalledWith(expect.objectContaining({ id: 'a', url: good('a') }));
    const outer = vi.fn();
    window.addEventListener('keydown', outer);
    fireEvent.keyDown(p.box, { key: 'Escape' });
    window.removeEventListener('keydown', outer);
    expect(p.onClose).toHaveBeenCalled();
    expect(outer).not.toHaveBeenCalled();
  });

  it('without GIFs it says so and asks nothing', async () => {
    const p = picker(async () => page(['a']), false);
    await flush();
    expect(p.getByText('GIFs are not available in this build of Tarnwick.')).toBeTruthy();
    expect(p.box.disabled).toBe(true);
    expect(p.calls).toEqual([]);
    expect(p.getByText('Powered by KLIPY')).toBeTruthy();
  });
});
