// The page of the selected game or of the version line chosen for it: the logo over the action
// area on the side, and the links, the e-mail banner and the news on the main column.
import { useEffect, useRef, useState, type WheelEvent } from 'react';
import { useStore } from 'zustand';
import { openLink } from '../../auth/linkPolicy';
import { LauncherStore } from '../../games';
import { hasLineChoice, MAIN_TRACK, splitInstallKey } from '../../games/rules/versionLines';
import { presentationOf } from '../../links/catalog';
import { Icon } from '../../ui';
import { GameActionArea } from '../action/GameActionArea';
import { VersionLinePicker } from '../action/VersionLinePicker';
import { cssBackground } from './cssPicture';
import { EmailBanner } from './EmailBanner';
import { GameLinkBar } from './GameLinkBar';
import { newsDateText, newsFor, usableLink, type ShownNews } from './news';
import { NewsCarousel } from './NewsCarousel';
import { useShownRecord } from './shownRecord';

const BACK_TO_TOP_AFTER = 280;

function NewsCard({ item }: { item: ShownNews }) {
  const link = usableLink(item.url);
  return (
    <li>
      <button type="button" className="news-card" aria-disabled={!link || undefined} onClick={() => (link ? void openLink(link) : undefined)}>
        <span className="news-card-art" style={{ backgroundImage: cssBackground(item.image) }} />
        <span className="news-card-text">
          {item.category ? <span className="news-category">{item.category.toUpperCase()}</span> : null}
          <span className="news-card-title">{item.title}</span>
        </span>
      </button>
    </li>
  );
}

function NewsRow({ item }: { item: ShownNews }) {
  const link = usableLink(item.url);
  const date = newsDateText(item.date);
  return (
    <li>
      <button type="button" className="news-row" aria-disabled={!link || undefined} onClick={() => (link ? void openLink(link) : undefined)}>
        <span className="news-row-art" style={{ backgroundImage: cssBackground(item.image) }} />
        <span className="news-row-text">
          <span className="news-row-title">{item.title}</span>
          {item.summary ? <span className="news-row-summary">{item.summary}</span> : null}
          {date ? <span className="news-date">{date}</span> : null}
        </span>
      </button>
    </li>
  );
}

/** A deep link or address can name a version line's key: the page then shows that line. */
function useLineOfAddress(gameId: string | null): void {
  const versions = useStore(LauncherStore, (s) => s.versions);
  const done = useRef<string | null>(null);
  useEffect(() => {
    if (!gameId || done.current === gameId) return;
    const { gameId: base, track } = splitInstallKey(gameId);
    if (track === MAIN_TRACK) return;
    if (!Object.hasOwn(versions, base)) return;
    done.current = gameId;
    LauncherStore.getState().selectLine(base, track);
  }, [gameId, versions]);
}

export function GamePage() {
  const gameId = useStore(LauncherStore, (s) => s.gameId);
  useLineOfAddress(gameId);
  const shown = useShownRecord();
  const scroll = useRef<HTMLDivElement>(null);
  const [farDown, setFarDown] = useState(false);
  const recordId = shown?.record.id ?? null;

  // Another game's page starts at the top of its news. A column just made is there already, and
  // setting its scroll would lay the whole window out ahead of the first frame, which held that
  // frame back (13 ms of layout, the frame 16 ms later in the page benchmark).
  const scrolledFor = useRef(recordId);
  useEffect(() => {
    if (scrolledFor.current === recordId) return;
    scrolledFor.current = recordId;
    if (scroll.current) scroll.current.scrollTop = 0;
    setFarDown(false);
  }, [recordId]);

  if (!shown) return <p className="gamepage-empty">No games on this account yet.</p>;
  const { game, record, lines } = shown;
  const p = presentationOf(record);
  const { track } = splitInstallKey(record.id);
  const news = newsFor(record);

  const onWheel = (e: WheelEvent<HTMLDivElement>) => {
    const column = scroll.current;
    if (!column || column.contains(e.target as Node)) return;
    column.scrollTop += e.deltaY;
  };

  return (
    <div className={track !== MAIN_TRACK ? `gamepage line-${track}` : 'gamepage'}>
      <div className="gp-side">
        <img key={record.id} className="gp-logo" src={p.logo} alt={record.name} />
        <GameActionArea
          record={record}
          region={p.region}
          picker={hasLineChoice(lines) ? <VersionLinePicker gameId={game.id} lines={lines ?? []} shownKey={record.id} /> : null}
        />
      </div>
      <div className="gp-main" onWheel={onWheel}>
        <GameLinkBar links={p.links} />
        <EmailBanner />
        <div ref={scroll} className="gp-scroll" onScroll={(e) => setFarDown(e.currentTarget.scrollTop > BACK_TO_TOP_AFTER)}>
          <div className="gp-scroll-inner">
            {news.slides.length > 0 ? <NewsCarousel key={record.id} slides={news.slides} /> : null}
            {news.featured.length > 0 ? (
              <>
                <h2 className="section-title">Featured</h2>
                <ul className={`news-cards cards n${news.featured.length}`}>
                  {news.featured.map((item) => (
                    <NewsCard key={`${item.title}|${item.date}`} item={item} />
                  ))}
                </ul>
              </>
            ) : null}
            {news.news.length > 0 ? (
              <>
                <h2 className="section-title">News</h2>
                <ul className="news-rows">
                  {news.news.map((item) => (
                    <NewsRow key={`${item.title}|${item.date}`} item={item} />
                  ))}
                </ul>
              </>
            ) : null}
          </div>
        </div>
        {farDown ? (
          <button type="button" className="back-to-top" aria-label="Back to top" title="Back to top" onClick={() => scroll.current?.scrollTo({ top: 0, behavior: 'smooth' })}>
            <Icon name="chevronUp" size={18} />
          </button>
        ) : null}
      </div>
    </div>
  );
}
