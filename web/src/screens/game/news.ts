// What the game page's news shows for a record: the compiled selection of the games the page
// knows, or the server's entries for any other game.
import type { GameInfo } from '../../api/records';
import { longDateText } from '../../common/longDate';
import { ownEntry } from '../../common/ownMap';
import { GAMES_ORIGIN } from '../../config/services';
import { BRACKENMOOR_ENTRIES, BRACKENMOOR_SLIDE_TITLES, CF1_ARCHIVE, CF1_KEYS, type ArchiveEntry } from './newsArchive';

export interface ShownNews {
  title: string;
  /** A calendar date, "2025-11-18". */
  date: string;
  summary: string;
  image: string;
  category?: string;
  url?: string;
}

export interface NewsSelection {
  slides: ShownNews[];
  featured: ShownNews[];
  news: ShownNews[];
}

const DAY = 86_400_000;
const newestFirst = (a: { date: string }, b: { date: string }) => (a.date < b.date ? 1 : a.date > b.date ? -1 : 0);
const dayNumber = (date: string) => Math.round(Date.parse(date + 'T00:00:00Z') / DAY);

function brackenmoorSelection(): NewsSelection {
  const items: ShownNews[] = BRACKENMOOR_ENTRIES.map((e) => ({ title: e.title, date: e.date, summary: e.summary, image: e.image, category: e.category }));
  const isSlide = (n: ShownNews) => BRACKENMOOR_SLIDE_TITLES.includes(n.title);
  return { slides: items.filter(isSlide), featured: items.filter((n) => !isSlide(n)), news: [...items].sort(newestFirst) };
}

/** The archive's selection for one release: the news nearest the release first. */
export function archiveSelection(release: string): NewsSelection {
  const archive = CF1_ARCHIVE[release];
  const around = dayNumber(archive.releaseDate);
  const distance = (e: ArchiveEntry) => Math.abs(dayNumber(e.date) - around);
  const order = [...archive.entries].sort((a, b) => distance(a) - distance(b) || newestFirst(a, b));
  const slides = order.filter((e) => !e.standIn).slice(0, 3);
  const featured = order.filter((e) => !slides.includes(e)).slice(0, 5);
  const shown = (e: ArchiveEntry): ShownNews => ({
    title: e.title,
    date: e.date,
    summary: e.summary,
    image: e.hero,
    ...(e.patchNotes ? { category: 'Patch Notes' } : {}),
    url: `${GAMES_ORIGIN}/news/cf1/${release}/${e.slug}`,
  });
  return { slides: slides.map(shown), featured: featured.map(shown), news: [...archive.entries].sort(newestFirst).map(shown) };
}

function compile(): Record<string, NewsSelection> {
  const table: Record<string, NewsSelection> = { brackenmoor: brackenmoorSelection() };
  for (const [key, release] of Object.entries(CF1_KEYS)) table[key] = archiveSelection(release);
  return table;
}

/** The ready selection of each install key the page knows, computed once. */
export const COMPILED_NEWS: Readonly<Record<string, NewsSelection>> = compile();

export function newsFor(record: Pick<GameInfo, 'id' | 'news'>): NewsSelection {
  const dot = record.id.indexOf('.');
  const compiled = ownEntry(COMPILED_NEWS, record.id) ?? (dot >= 0 ? ownEntry(COMPILED_NEWS, record.id.slice(0, dot)) : undefined);
  if (compiled) return compiled;
  const items: ShownNews[] = (Array.isArray(record.news) ? record.news : [])
    .filter((n) => n && typeof n === 'object')
    .map((n) => ({
      title: String(n.title ?? ''),
      date: String(n.date ?? ''),
      summary: '',
      image: typeof n.image === 'string' ? n.image : '',
      ...(typeof n.category === 'string' && n.category ? { category: n.category } : {}),
      ...(typeof n.url === 'string' && n.url ? { url: n.url } : {}),
    }));
  const k = Math.max(1, items.length - 3);
  return { slides: items.slice(0, k), featured: items.slice(k, k + 3), news: [] };
}

/** The local date of that day's midnight, "18 November 2025" in the system's locale; empty when the date does not parse. */
export function newsDateText(date: string, locale?: string): string {
  const m = /^(\d{4})-(\d{2})-(\d{2})/.exec(date ?? '');
  if (!m) return '';
  const [y, mo, d] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const at = new Date(y, mo - 1, d);
  if (at.getFullYear() !== y || at.getMonth() !== mo - 1 || at.getDate() !== d) return '';
  return longDateText(at, locale);
}

/** A card, row or slide leads somewhere only with an http or https address. */
export function usableLink(url: string | undefined): string | null {
  if (!url) return null;
  try {
    const parsed = new URL(url);
    return parsed.protocol === 'https:' || parsed.protocol === 'http:' ? parsed.href : null;
  } catch {
    return null;
  }
}
