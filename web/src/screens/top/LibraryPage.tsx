// "All Games": filters with counts, search, sorting, favourites, and the invite-only games.
import { useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import type { GameInfo } from '../../api/records';
import { ownEntry } from '../../common/ownMap';
import { LauncherStore } from '../../games';
import { presentationOf } from '../../links/catalog';
import { Icon, Popover } from '../../ui';
import { menuKeyHandler, useFocusOnOpen } from '../common/menuKeys';
import { cssBackground } from '../game/cssPicture';
import {
  filterGames,
  FILTER_TITLES,
  hiddenGames,
  isLibraryInstalled,
  libraryLabel,
  readShowHidden,
  searchGames,
  sortGames,
  writeShowHidden,
  type LibraryFilter,
  type LibrarySort,
} from './library';

const SORT_LABELS: Record<LibrarySort, string> = { played: 'Last Played', name: 'Name' };
const MENU_CLOSE_AFTER_BLUR = 120;

function SortControl({ sort, onSort }: { sort: LibrarySort; onSort: (s: LibrarySort) => void }) {
  const [open, setOpen] = useState(false);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useFocusOnOpen(open, list);
  useEffect(() => () => clearTimeout(timer.current ?? undefined), []);
  // The menu closes a moment after the button loses the focus, unless the focus went into it.
  const onBlur = () => {
    clearTimeout(timer.current ?? undefined);
    timer.current = setTimeout(() => {
      if (!list.current?.contains(document.activeElement)) setOpen(false);
    }, MENU_CLOSE_AFTER_BLUR);
  };
  const choose = (s: LibrarySort) => {
    onSort(s);
    setOpen(false);
    button.current?.focus();
  };
  return (
    <div className="sort-control">
      <span className="sort-label">Sort by:</span>
      <button ref={button} type="button" className="sort-button" aria-haspopup="listbox" aria-expanded={open} onClick={() => setOpen((o) => !o)} onBlur={onBlur}>
        {SORT_LABELS[sort]}
        <Icon name="chevronDown" size={14} />
      </button>
      <Popover show={open}>
        <div ref={list} role="listbox" aria-label="Sort by" className="menu sort-list" onKeyDown={menuKeyHandler(list, button, () => setOpen(false))} onBlur={onBlur}>
          {(Object.keys(SORT_LABELS) as LibrarySort[]).map((s) => (
            <button
              key={s}
              type="button"
              role="option"
              aria-selected={s === sort}
              className={s === sort ? 'menu-item selected' : 'menu-item'}
              onMouseDown={(e) => {
                e.preventDefault();
                choose(s);
              }}
              onKeyDown={(e) => {
                if (e.key === 'Enter' || e.key === ' ') {
                  e.preventDefault();
                  choose(s);
                }
              }}
            >
              {SORT_LABELS[s]}
              {s === sort ? <Icon name="check" size={14} /> : null}
            </button>
          ))}
        </div>
      </Popover>
    </div>
  );
}

function Cover({ game, locked }: { game: GameInfo; locked: boolean }) {
  const { state, favorite } = useStore(
    LauncherStore,
    useShallow((s) => ({ state: ownEntry(s.install, game.id), favorite: s.favorites.includes(game.id) })),
  );
  const p = presentationOf(game);
  const L = () => LauncherStore.getState();
  const installed = isLibraryInstalled(state) && state?.phase !== 'update_available';
  let line: ReactNode;
  if (locked) line = 'Invite only';
  else if (installed)
    line = (
      <>
        <Icon name="check" size={13} className="cover-check" /> {libraryLabel(state)}
      </>
    );
  else if ((!state || state.phase === 'not_installed') && p.genre) line = p.genre;
  else line = libraryLabel(state);
  return (
    <li className={locked ? 'cover locked' : 'cover'}>
      <div className="cover-art-box">
        <button
          type="button"
          className="cover-art"
          disabled={locked}
          aria-label={game.name}
          style={{ backgroundImage: cssBackground(p.sideArt), backgroundPosition: p.coverPosition ?? '30% 50%' }}
          onClick={() => L().navigate('game', game.id)}
        >
          <span className="tile-shade" />
          {p.logo ? <img src={p.logo} alt="" className="tile-logo" /> : null}
          {locked ? <Icon name="lock" size={26} className="cover-lock" /> : null}
        </button>
        {locked ? null : (
          <button
            type="button"
            className={favorite ? 'cover-star on' : 'cover-star'}
            aria-label={favorite ? 'Remove from favorites' : 'Add to favorites'}
            title={favorite ? 'Remove from favorites' : 'Add to favorites'}
            aria-pressed={favorite}
            onClick={() => L().toggleFavorite(game.id)}
          >
            <Icon name={favorite ? 'starFilled' : 'star'} size={16} />
          </button>
        )}
      </div>
      <div className="cover-name">{game.name}</div>
      <div className="cover-state">{line}</div>
    </li>
  );
}

const SIDE: Array<LibraryFilter | 'divider'> = ['mine', 'installed', 'favorites', 'divider', 'all', 'Shooters', 'invite'];

export function LibraryPage() {
  const { games, lockedGames, install, favorites, lastPlayed } = useStore(
    LauncherStore,
    useShallow((s) => ({ games: s.games, lockedGames: s.lockedGames, install: s.install, favorites: s.favorites, lastPlayed: s.lastPlayed })),
  );
  const [filter, setFilter] = useState<LibraryFilter>('mine');
  const [sort, setSort] = useState<LibrarySort>('played');
  const [search, setSearch] = useState('');
  const [showHidden, setShowHidden] = useState(readShowHidden);

  const hidden = useMemo(() => hiddenGames(lockedGames, showHidden), [lockedGames, showHidden]);
  const facts = { games, hidden, install, favorites };
  const anyInvite = lockedGames.some((g) => !!presentationOf(g).sideArt);
  const shown = sortGames(searchGames(filterGames(filter, facts), search), sort, lastPlayed);
  const lockedIds = new Set(lockedGames.map((g) => g.id));

  return (
    <div className="library-page rise-in">
      <aside className="library-side">
        <div className="library-search">
          <Icon name="search" size={15} />
          <input type="search" placeholder="Search games" aria-label="Search games" spellCheck={false} value={search} onChange={(e) => setSearch(e.target.value)} />
        </div>
        <ul className="library-filters">
          {SIDE.filter((f) => f !== 'invite' || anyInvite).map((f, i) =>
            f === 'divider' ? (
              <li key={`d${i}`} className="library-divider" role="separator" />
            ) : (
              <li key={f}>
                <button type="button" className={filter === f ? 'on' : undefined} aria-current={filter === f ? 'true' : undefined} onClick={() => setFilter(f)}>
                  <span>{FILTER_TITLES[f]}</span>
                  <span className="count">{filterGames(f, facts).length}</span>
                </button>
              </li>
            ),
          )}
        </ul>
        <label className="check-row">
          <input
            type="checkbox"
            checked={showHidden}
            onChange={(e) => {
              setShowHidden(e.target.checked);
              writeShowHidden(e.target.checked);
            }}
          />
          Show hidden games
        </label>
      </aside>
      <section className="library-main">
        <div className="library-head">
          <h1>{FILTER_TITLES[filter]}</h1>
          <SortControl sort={sort} onSort={setSort} />
        </div>
        {shown.length === 0 ? <p className="library-empty">No games here yet.</p> : null}
        <ul className="cover-grid">
          {shown.map((g) => (
            <Cover key={g.id} game={g} locked={lockedIds.has(g.id)} />
          ))}
        </ul>
      </section>
    </div>
  );
}
