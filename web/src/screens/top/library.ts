// The library page's rules: the state line of a cover, the filters and their counts, search and sort.
import type { GameInfo } from '../../api/records';
import { ownEntry, type IdMap } from '../../common/ownMap';
import type { InstallState } from '../../games/types';
import { presentationOf } from '../../links/catalog';

export const SHOW_HIDDEN_KEY = 'tw-show-hidden';

const pct = (p: number) => `${Math.round((Number.isFinite(p) ? p : 0) * 100)}%`;

/** The state text under a game's cover. */
export function libraryLabel(s: InstallState | null | undefined): string {
  if (!s) return '';
  switch (s.phase) {
    case 'not_installed':
      return 'Not installed';
    case 'downloading':
      return `Installing ${pct(s.progress)}`;
    case 'paused':
      return `Paused ${pct(s.progress)}`;
    case 'updating':
      return `Updating ${pct(s.progress)}`;
    case 'update_available':
      return 'Update available';
    case 'verifying':
      return `Checking files ${pct(s.progress)}`;
    case 'launching':
      return 'Launching';
    case 'playing':
      return 'Playing';
    case 'uninstalling':
      return 'Uninstalling';
    default:
      return 'Installed';
  }
}

/** Installed for the library: a state other than not installed, installing or paused. */
export function isLibraryInstalled(s: InstallState | null | undefined): boolean {
  return !!s && s.phase !== 'not_installed' && s.phase !== 'downloading' && s.phase !== 'paused';
}

export type LibraryFilter = 'mine' | 'installed' | 'favorites' | 'all' | 'Shooters' | 'invite';

export const FILTER_TITLES: Record<LibraryFilter, string> = {
  mine: 'My Games',
  installed: 'Installed',
  favorites: 'Favorites',
  all: 'All Games',
  Shooters: 'Shooters',
  invite: 'Invite only',
};

export interface LibraryFacts {
  games: readonly GameInfo[];
  /** Games without access that have side art, when hidden games are shown. */
  hidden: readonly GameInfo[];
  install: IdMap<InstallState>;
  favorites: readonly string[];
}

const tagged = (g: GameInfo, tag: string) => (presentationOf(g).tags ?? []).includes(tag);

export function filterGames(filter: LibraryFilter, f: LibraryFacts): GameInfo[] {
  switch (filter) {
    case 'mine':
      return [...f.games];
    case 'installed':
      return f.games.filter((g) => isLibraryInstalled(ownEntry(f.install, g.id)));
    case 'favorites':
      return f.games.filter((g) => f.favorites.includes(g.id));
    case 'all':
      return [...f.games, ...f.hidden];
    case 'Shooters':
      return [...f.games, ...f.hidden].filter((g) => tagged(g, 'Shooters'));
    case 'invite':
      return [...f.hidden];
  }
}

/** The locked games shown on the page: only those with art, and only while hidden games are shown. */
export function hiddenGames(locked: readonly GameInfo[], showHidden: boolean): GameInfo[] {
  return showHidden ? locked.filter((g) => !!presentationOf(g).sideArt) : [];
}

export function searchGames(list: readonly GameInfo[], text: string): GameInfo[] {
  const wanted = text.trim().toLowerCase();
  return wanted === '' ? [...list] : list.filter((g) => g.name.toLowerCase().includes(wanted));
}

export type LibrarySort = 'played' | 'name';

export function sortGames(list: readonly GameInfo[], sort: LibrarySort, lastPlayed: IdMap<number>): GameInfo[] {
  const byName = (a: GameInfo, b: GameInfo) => a.name.localeCompare(b.name);
  if (sort === 'name') return [...list].sort(byName);
  const at = (g: GameInfo) => ownEntry(lastPlayed, g.id) ?? 0;
  return [...list].sort((a, b) => at(b) - at(a) || byName(a, b));
}

/** "0" hides invite-only games; anything else, nothing stored or an unreadable storage shows them. */
export function readShowHidden(): boolean {
  try {
    return localStorage.getItem(SHOW_HIDDEN_KEY) !== '0';
  } catch {
    return true;
  }
}

export function writeShowHidden(on: boolean): void {
  try {
    localStorage.setItem(SHOW_HIDDEN_KEY, on ? '1' : '0');
  } catch {
    // A refused storage keeps the choice for this page only.
  }
}
