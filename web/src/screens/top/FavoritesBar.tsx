// The favourite games as icons, with a progress ring while one of their installs is busy and a
// card on hover, and a button to the whole library.
import { useEffect, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import type { GameInfo } from '../../api/records';
import { ownEntry } from '../../common/ownMap';
import { LauncherStore } from '../../games';
import { prefsStore } from '../../prefs/store';
import { splitInstallKey } from '../../games/rules/versionLines';
import { presentationOf } from '../../links/catalog';
import { Icon, Popover } from '../../ui';
import { useDownloadRows, type DownloadRow } from '../downloads/downloadRows';
import { busyKeyOfGame, channelLabel, downloadShortStatus } from '../downloads/rowView';

const SHOW_AFTER = 180;
const HIDE_AFTER = 140;
const RING_R = 6.5;
const RING = 2 * Math.PI * RING_R;

function Ring({ fraction, paused }: { fraction: number; paused: boolean }) {
  return (
    <span className={`fav-ring ${paused ? 'paused' : 'active'}`} aria-hidden="true">
      <svg width={18} height={18} viewBox="0 0 18 18">
        <circle className="track" cx={9} cy={9} r={RING_R} />
        <circle className="arc" cx={9} cy={9} r={RING_R} strokeDasharray={`${fraction * RING} ${RING}`} transform="rotate(-90 9 9)" />
      </svg>
      <Icon name="download" size={9} strokeWidth={2.6} className={paused ? undefined : 'arrow-loop'} />
    </span>
  );
}

function HoverCard({ game, row }: { game: GameInfo; row: DownloadRow }) {
  const channel = useStore(prefsStore, (s) => ownEntry(s.p.games, game.id)?.channel);
  const lineName = splitInstallKey(row.key).track !== 'main' ? row.game?.name : null;
  const version = `Version: ${channelLabel(channel ?? row.st.channel, lineName)}`;
  return (
    <div className="fav-card" role="tooltip">
      <strong className="fav-card-name" title={game.name}>
        {game.name}
      </strong>
      <span className="fav-card-version" title={version}>
        {version}
      </span>
      <button type="button" className="fav-card-status" onClick={() => LauncherStore.getState().navigate('game', splitInstallKey(row.key).gameId)}>
        <Icon name="download" size={13} className={row.view.active ? 'arrow-loop' : undefined} />
        <span>{downloadShortStatus(row.st)}</span>
        <span className="fav-card-pct">{row.view.pct}</span>
      </button>
      <span className="fav-card-note">Playable at 100%</span>
    </div>
  );
}

export function FavoritesBar() {
  const { games, favorites, tab, gameId, install } = useStore(
    LauncherStore,
    useShallow((s) => ({ games: s.games, favorites: s.favorites, tab: s.tab, gameId: s.gameId, install: s.install })),
  );
  const rows = useDownloadRows();
  const [card, setCard] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => clearTimeout(timer.current ?? undefined), []);

  // One timer for the whole bar: each hover or leave replaces what was pending.
  const later = (ms: number, next: string | null) => {
    clearTimeout(timer.current ?? undefined);
    timer.current = setTimeout(() => setCard(next), ms);
  };
  // A card whose game stopped being busy closes, so that it cannot come back with the next run.
  const cardBusy = card !== null && busyKeyOfGame(card, install) !== null;
  useEffect(() => {
    if (card !== null && !cardBusy) setCard(null);
  }, [card, cardBusy]);
  const shownBase = gameId ? splitInstallKey(gameId).gameId : null;
  const L = () => LauncherStore.getState();

  return (
    <div className="favbar">
      <span className="fav-label" title="Favorites">
        <span className="fav-word">FAVORITES</span>
        <Icon name="star" size={14} />
      </span>
      <div className="fav-slots">
        {games
          .filter((g) => favorites.includes(g.id))
          .map((g) => {
            const key = busyKeyOfGame(g.id, install);
            const row = key ? rows.find((r) => r.key === key) : undefined;
            const current = tab === 'game' && shownBase === g.id;
            const phase = ownEntry(install, g.id)?.phase;
            return (
              <div
                key={g.id}
                className="fav-slot"
                onMouseEnter={() => (row ? later(SHOW_AFTER, g.id) : undefined)}
                onMouseLeave={() => later(HIDE_AFTER, null)}
              >
                <button
                  type="button"
                  className={`fav-button${current ? ' current' : ''}`}
                  aria-current={current ? 'page' : undefined}
                  aria-label={row ? `${g.name}, ${row.view.status} ${row.view.pct}` : g.name}
                  title={row ? undefined : g.name}
                  onClick={() => L().navigate('game', g.id)}
                >
                  <img src={presentationOf(g).icon} alt={g.name} width={28} height={28} />
                  {row ? <Ring fraction={row.view.fraction} paused={row.view.paused} /> : null}
                  {!row && phase === 'update_available' ? <span className="fav-dot" aria-hidden="true" /> : null}
                </button>
                {row ? (
                  <Popover show={card === g.id}>
                    <div className="fav-card-box" onMouseEnter={() => later(SHOW_AFTER, g.id)} onMouseLeave={() => later(HIDE_AFTER, null)}>
                      <HoverCard game={g} row={row} />
                    </div>
                  </Popover>
                ) : null}
              </div>
            );
          })}
      </div>
      <button type="button" className="fav-all" aria-label="All games" title="All games" onClick={() => L().navigate('games')}>
        <Icon name="plus" size={16} />
      </button>
    </div>
  );
}

