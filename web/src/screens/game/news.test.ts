import { afterEach, describe, expect, it } from 'vitest';
import type { NewsItem } from '../../api/records';
import { registerPictureStandIns } from '../../api/pictureStandIns';
import { GAMES_ORIGIN } from '../../config/services';
import { cssBackground, trustedPicture } from './cssPicture';
import { archiveSelection, COMPILED_NEWS, newsDateText, newsFor, usableLink } from './news';
import { BRACKENMOOR_ENTRIES, CF1_ARCHIVE } from './newsArchive';

const serverNews = (n: number): NewsItem[] =>
  Array.from({ length: n }, (_, i) => ({ title: `T${i}`, date: `2025-01-0${i + 1}`, url: `https://x.example/${i}`, image: '', category: i === 0 ? 'Update' : '' }));

describe('newsFor', () => {
  it.each([
    ['brackenmoor', 'brackenmoor'],
    ['cf1', 'cf1'],
    ['cf1.beta', 'cf1.beta'],
    ['cf1.v1-28', 'cf1.v1-28'],
    // A line the table does not know shows its base game's news.
    ['cf1.v2-0', 'cf1'],
  ])('%s shows the compiled selection of %s', (id, key) => {
    expect(newsFor({ id, news: serverNews(4) })).toBe(COMPILED_NEWS[key]);
  });

  it.each([
    [0, 0, 0],
    [1, 1, 0],
    [3, 1, 2],
    [4, 1, 3],
    [6, 3, 3],
    [9, 6, 3],
  ])('%s server entries: %s slides, %s cards, no list', (n, slides, featured) => {
    const s = newsFor({ id: 'ashfall', news: serverNews(n) });
    expect([s.slides.length, s.featured.length, s.news.length]).toEqual([slides, featured, 0]);
  });

  it('maps a server entry with an empty summary, keeping its category and address', () => {
    const [first, second] = newsFor({ id: 'ashfall', news: [...serverNews(2), ...serverNews(3)] }).slides;
    expect(first).toEqual({ title: 'T0', date: '2025-01-01', summary: '', image: '', category: 'Update', url: 'https://x.example/0' });
    expect(second).not.toHaveProperty('category');
  });

  it("keeps Brackenmoor's fixed lists: three slides, the other five as cards, all eight newest first", () => {
    const s = COMPILED_NEWS.brackenmoor;
    expect([s.slides.length, s.featured.length, s.news.length]).toEqual([3, 5, 8]);
    expect(new Set([...s.slides, ...s.featured].map((n) => n.title)).size).toBe(8);
    expect(s.news.map((n) => n.date)).toEqual([...s.news.map((n) => n.date)].sort().reverse());
    expect(BRACKENMOOR_ENTRIES.filter((e) => e.category === 'Engine')).toHaveLength(1);
    expect(new Set(BRACKENMOOR_ENTRIES.map((e) => e.image)).size).toBe(7);
  });

  it('picks the entries nearest the release, three with their own pictures as slides', () => {
    const s = archiveSelection('1.28');
    // 1.28 came out on 2018-09-11: the slides are the three nearest with pictures of their own.
    expect(s.slides.map((n) => n.date)).toEqual(['2018-09-11', '2018-09-25', '2018-08-28']);
    // Borrowed pictures may be cards; equal distances put the later date first.
    expect(s.featured.map((n) => n.date)).toEqual(['2018-09-01', '2018-08-18', '2018-10-09', '2018-08-14', '2018-10-16']);
    expect(s.news).toHaveLength(10);
    expect(s.slides[0]).toMatchObject({ category: 'Patch Notes', url: `${GAMES_ORIGIN}/news/cf1/1.28/patch-1-28` });
    expect(s.slides[1]).not.toHaveProperty('category');
  });

  it('holds the archive in its stated shape', () => {
    const counts = Object.fromEntries(Object.entries(CF1_ARCHIVE).map(([k, r]) => [k, r.entries.length]));
    expect(counts).toEqual({ '1.74': 11, '1.28': 10, '1.23': 9, beta: 9 });
    for (const [key, release] of Object.entries(CF1_ARCHIVE)) {
      for (const e of release.entries) {
        expect(e.hero).toMatch(new RegExp(`^${GAMES_ORIGIN.replace(/[.]/g, '\\.')}/static/news/cf1/${key.replace('.', '\\.')}/[0-9a-f]{16}\\.(png|jpg)$`));
      }
    }
  });
});

describe('news dates and links', () => {
  it.each([
    ['2025-11-18', '18 November 2025'],
    ['2025-11-18T23:59:00Z', '18 November 2025'],
    ['2025-02-30', ''],
    ['not a date', ''],
    ['', ''],
  ])('%j reads %j', (date, text) => {
    expect(newsDateText(date, 'en-GB')).toBe(text);
  });

  it.each([
    ['https://games.example/news/1', 'https://games.example/news/1'],
    ['http://127.0.0.1:47801/news', 'http://127.0.0.1:47801/news'],
    ['javascript:alert(1)', null],
    ['/news/relative', null],
    [undefined, null],
  ])('%s leads to %s', (url, link) => {
    expect(usableLink(url)).toBe(link);
  });
});

describe('pictures as backgrounds', () => {
  afterEach(() => registerPictureStandIns(() => null));

  it.each([
    ['https://cdn.example/a.png', false, 'url("https://cdn.example/a.png")'],
    ['http://cdn.example/a.png', false, undefined],
    ['http://127.0.0.1:47801/a.png', true, 'url("http://127.0.0.1:47801/a.png")'],
    ['/assets/own.svg', false, `url("${location.origin}/assets/own.svg")`],
    ['https://x.example/a.png") ; background: url("https://evil.example/t', false, 'url("https://x.example/a.png%22)%20;%20background:%20url(%22https://evil.example/t")'],
    ['data:image/svg+xml,<svg/>', false, undefined],
    ['javascript:alert(1)', false, undefined],
    ['', false, undefined],
  ])('%j (plain http %s) draws %s', (value, plainHttp, css) => {
    expect(cssBackground(value, plainHttp)).toBe(css);
  });

  it('escapes what a quoted url() would end on', () => {
    expect(trustedPicture('https://x.example/a"b\\c', false)).toBe('https://x.example/a%22b/c');
  });

  it('draws the registered stand-in of a server address', () => {
    registerPictureStandIns((url) => (url.startsWith('https://games.example/static/') ? '/assets/stand-in.svg' : null));
    expect(cssBackground('https://games.example/static/x.jpg', false)).toBe(`url("${location.origin}/assets/stand-in.svg")`);
  });
});
