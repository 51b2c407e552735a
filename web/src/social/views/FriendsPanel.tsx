// The friends column: the player's own picture, name and status with the account menu, the
// add-friend and friend-settings buttons, the search, the requests, the favourites, the other
// friends and the chats. Docked in the main window, folded to a rail there when it is narrow, or
// alone in the friends-list pop-out window.
import { useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type MouseEvent as ReactMouseEvent } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import type { Friend, FriendRequest } from '../../api/records';
import { LauncherStore } from '../../games';
import { prefsStore } from '../../prefs/store';
import { Avatar, Icon, Popover, watchOutsidePress } from '../../ui';
import { DialogStore } from '../../ui/DialogStore';
import { ChatSide } from '../chatSide';
import {
  displayNames,
  hiddenByOffline,
  isThere,
  matchesFriendSearch,
  namePart,
  pillText,
  REQUEST_LABELS,
  realIdErrorText,
  SOMETHING_WRONG,
  STATUS_LABELS,
  statusLabel,
  type PresenceStatus,
  type RequestKind,
} from '../friendRules';
import { FriendNotesStore, FriendsRailStore, FriendWidgetsStore, SocialStore } from '../index';
import { ApiError } from '../../api/errors';
import { IconButton } from './controls';
import { FriendCard, useHoverCard } from './FriendCard';
import { openFriendMenu } from './friendMenu';
import { friendSubLine } from './friendText';
import { LOOK_EASE, LOOK_FADE_MS, rowArt, rowDelay, rowLookClass, useLook, useLookCycle, type LookId } from './gameLook';
import './social.css';

export const COLUMN_WIDTH = 320;
export const RAIL_WIDTH = 136;

/** The rail follows the window's width (the main window's column only). */
export function useRailFollowsWindow(): void {
  useEffect(() => {
    const onResize = () => FriendsRailStore.getState().resized(window.innerWidth);
    onResize();
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
}

const presenceOf = (status: string) => (status === 'invisible' ? 'offline' : status);

export function FriendsPanel({ undockedWindow = false }: { undockedWindow?: boolean }) {
  const collapsed = useStore(FriendsRailStore, (s) => s.collapsed);
  const rail = collapsed && !undockedWindow;
  const look = useLook();
  const lookOn = useLookCycle(look);
  const style = { '--look-fade': `${LOOK_FADE_MS}ms`, '--look-ease': LOOK_EASE } as CSSProperties;
  return (
    <aside
      className={`friends-panel${rail ? ' rail' : ''}${undockedWindow ? ' undocked-window' : ''}`}
      style={style}
      aria-label="Friends"
      data-rail={rail ? 'true' : 'false'}
    >
      <AccountArea rail={rail} look={look} lookOn={lookOn} />
      <FriendList rail={rail} look={look} lookOn={lookOn} />
      <ChatsRow rail={rail} />
      {!undockedWindow ? (
        <button
          type="button"
          className="fp-rail-toggle"
          aria-label={rail ? 'Expand friends list' : 'Collapse friends list'}
          title={rail ? 'Expand friends list' : 'Collapse friends list'}
          onClick={() => FriendsRailStore.getState().toggle()}
        >
          <Icon name={rail ? 'moveLeft' : 'moveRight'} size={16} />
        </button>
      ) : null}
    </aside>
  );
}

function AccountArea({ rail, look, lookOn }: { rail: boolean; look: LookId | null; lookOn: boolean }) {
  const { me, profiles, gameId } = useStore(LauncherStore, useShallow((s) => ({ me: s.me, profiles: s.profiles, gameId: s.gameId })));
  const status = useStore(SocialStore, (s) => s.status);
  const [menu, setMenu] = useState(false);
  const [settingsOpen, setSettingsOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  const settingsRef = useRef<HTMLDivElement>(null);
  watchOutsidePress(ref, () => setMenu(false));
  watchOutsidePress(settingsRef, () => setSettingsOpen(false));
  if (!me) return null;
  const own = look && gameId && Object.hasOwn(profiles, gameId) ? profiles[gameId] : null;
  const gameIcon = look ? own?.iconUrl || rowArt(look, null).icon : null;
  return (
    <div className="fp-account">
      <div className="fp-me" ref={ref}>
        <button
          type="button"
          className="fp-avatar-button"
          aria-label="Change Avatar"
          title="Change Avatar"
          onClick={() => DialogStore.getState().show('avatar')}
        >
          <Avatar icon={me.avatarUrl} presence={presenceOf(status)} size={40} gameIcon={gameIcon} morph={lookOn} />
        </button>
        {!rail ? (
          <button type="button" className="fp-me-button" aria-expanded={menu} aria-haspopup="menu" onClick={() => setMenu((m) => !m)}>
            <span className="fp-me-name">
              {namePart(me.playerTag)}
              <Icon name="chevronDown" size={12} />
            </span>
            <span className={`fp-me-status st-${presenceOf(status)}`}>{statusLabel(status)}</span>
          </button>
        ) : null}
        <Popover show={menu}>
          <AccountMenu playerTag={me.playerTag} status={status} close={() => setMenu(false)} />
        </Popover>
      </div>
      {!rail ? (
        <div className="fp-actions" ref={settingsRef}>
          <button
            type="button"
            className="fp-square"
            aria-label="Add a Friend"
            title="Add a Friend"
            onClick={() => FriendWidgetsStore.getState().show('addFriend')}
          >
            <PersonGlyph accent="plus" />
          </button>
          <button
            type="button"
            className="fp-square"
            aria-label="Friend settings"
            title="Friend settings"
            aria-expanded={settingsOpen}
            onClick={() => setSettingsOpen((o) => !o)}
          >
            <PersonGlyph accent="cog" />
          </button>
          <Popover show={settingsOpen}>
            <FriendSettingsMenu close={() => setSettingsOpen(false)} />
          </Popover>
        </div>
      ) : null}
    </div>
  );
}

/** A filled person, 22 px wide and 0.8 of that high, with a plus or a small cog in the accent. */
function PersonGlyph({ accent }: { accent: 'plus' | 'cog' }) {
  return (
    <svg className="fp-glyph" width={22} height={17.6} viewBox="0 0 25 20" aria-hidden="true" focusable="false">
      <circle cx="9" cy="5.5" r="4.5" fill="currentColor" />
      <path d="M0.5 19.5c0-4.9 3.8-8 8.5-8s8.5 3.1 8.5 8z" fill="currentColor" />
      {accent === 'plus' ? (
        <path d="M20.5 6v8M16.5 10h8" stroke="var(--tw-accent)" strokeWidth="2.2" strokeLinecap="round" />
      ) : (
        <g fill="none" stroke="var(--tw-accent)" strokeWidth="1.8">
          <circle cx="20.5" cy="12" r="2.6" />
          <path d="M20.5 7.6v1.6M20.5 14.8v1.6M16.1 12h1.6M23.3 12h1.6M17.4 8.9l1.1 1.1M22.5 14l1.1 1.1M17.4 15.1l1.1-1.1M22.5 10l1.1-1.1" strokeLinecap="round" />
        </g>
      )}
    </svg>
  );
}

function AccountMenu({ playerTag, status, close }: { playerTag: string; status: string; close: () => void }) {
  const [copied, setCopied] = useState(false);
  useEffect(() => {
    if (!copied) return;
    const t = setTimeout(() => setCopied(false), 1500);
    return () => clearTimeout(t);
  }, [copied]);
  const copy = () => {
    void navigator.clipboard?.writeText(playerTag).then(
      () => setCopied(true),
      () => {},
    );
  };
  const link = (key: 'account' | 'accountDetails') => {
    close();
    FriendWidgetsStore.getState().openLink(key);
  };
  return (
    <div className="menu fp-account-menu" role="menu">
      <div className="fp-menu-tag">
        <div>
          <div className="fp-menu-tag-name selectable">{playerTag}</div>
          <div className="menu-muted fp-menu-region">Connected to: Europe</div>
        </div>
        <button type="button" className="fp-copy" aria-label="Copy PlayerTag" title="Copy PlayerTag" onClick={copy}>
          <Icon name={copied ? 'check' : 'copy'} size={15} />
        </button>
      </div>
      <div className="menu-sep" />
      {STATUS_LABELS.map(([id, label]) => (
        <button
          key={id}
          type="button"
          role="menuitemradio"
          aria-checked={status === id}
          className="menu-item"
          onClick={() => {
            SocialStore.getState().setStatus(id as PresenceStatus);
            close();
          }}
        >
          <span className={`pres ${presenceOf(id)} inline`} />
          <span className="fp-menu-label">{label}</span>
          {status === id ? <Icon name="check" size={14} className="fp-check" /> : null}
        </button>
      ))}
      <div className="menu-sep" />
      <button type="button" role="menuitem" className="menu-item" onClick={() => link('account')}>
        <Icon name="user" size={15} /> My Profile
      </button>
      <button type="button" role="menuitem" className="menu-item" onClick={() => link('accountDetails')}>
        <Icon name="userGear" size={15} /> Account Settings
      </button>
      <div className="menu-sep" />
      <button
        type="button"
        role="menuitem"
        className="menu-item"
        onClick={() => {
          close();
          LauncherStore.getState().signOut();
        }}
      >
        <Icon name="logout" size={15} /> Log Out
      </button>
    </div>
  );
}

function FriendSettingsMenu({ close }: { close: () => void }) {
  const undocked = useStore(FriendWidgetsStore, (s) => s.undocked);
  const run = (action: () => void) => () => {
    close();
    action();
  };
  const widgets = () => FriendWidgetsStore.getState();
  return (
    <div className="menu fp-settings-menu" role="menu">
      <button type="button" role="menuitem" className="menu-item" onClick={run(() => widgets().show('sentRequests'))}>
        View Sent Friend Requests
      </button>
      <button type="button" role="menuitem" className="menu-item" onClick={run(() => LauncherStore.getState().openSettings('friends'))}>
        Friend &amp; Chat Settings
      </button>
      <button type="button" role="menuitem" className="menu-item" onClick={run(() => widgets().openLink('accountPrivacy'))}>
        Privacy Settings <Icon name="external" size={13} className="fp-external" />
      </button>
      <button type="button" role="menuitem" className="menu-item" onClick={run(() => widgets().openLink('accountConnections'))}>
        Connected Accounts <Icon name="external" size={13} className="fp-external" />
      </button>
      <div className="menu-sep" />
      <button type="button" role="menuitem" className="menu-item" onClick={run(() => (undocked ? widgets().dock() : widgets().undock()))}>
        <Icon name="popout" size={15} /> {undocked ? 'Dock Friends List' : 'Undock Friends List'}
      </button>
    </div>
  );
}

type Groups = { req: boolean; fav: boolean; friends: boolean };

function FriendList({ rail, look, lookOn }: { rail: boolean; look: LookId | null; lookOn: boolean }) {
  const { friends, requests, requestsFocus, icons } = useStore(
    SocialStore,
    useShallow((s) => ({ friends: s.friends, requests: s.requests, requestsFocus: s.requestsFocus, icons: s.icons })),
  );
  const { showRealNames, hideOffline } = useStore(prefsStore, useShallow((s) => ({ showRealNames: s.p.showRealNames, hideOffline: s.p.hideOffline })));
  const gameId = useStore(LauncherStore, (s) => s.gameId);
  const [query, setQuery] = useState('');
  const [open, setOpen] = useState<Groups>({ req: true, fav: true, friends: true });
  const reqHeader = useRef<HTMLButtonElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const lastFocus = useRef(requestsFocus);

  useEffect(() => {
    if (!look || !gameId) return;
    void SocialStore.getState().loadIcons(gameId);
  }, [look, gameId, requests]);

  // A deep link to the requests: unfold them and bring their header into view.
  useLayoutEffect(() => {
    if (requestsFocus === lastFocus.current) return;
    lastFocus.current = requestsFocus;
    if (requestsFocus === 0) return;
    setOpen((o) => ({ ...o, req: true }));
    setQuery('');
    const frame = requestAnimationFrame(() => {
      const header = reqHeader.current;
      const list = listRef.current;
      if (!header || !list) return;
      list.scrollTop = header.offsetTop - list.offsetTop;
      header.focus();
    });
    return () => cancelAnimationFrame(frame);
  }, [requestsFocus]);

  const requestRows: Array<{ r: FriendRequest; kind: RequestKind }> = [
    ...requests.incoming.map((r) => ({ r, kind: 'incoming' as const })),
    ...requests.realIdIncoming.map((r) => ({ r, kind: 'realIdIncoming' as const })),
    ...requests.outgoing.map((r) => ({ r, kind: 'outgoing' as const })),
    ...requests.realIdOutgoing.map((r) => ({ r, kind: 'realIdOutgoing' as const })),
  ];
  const favourites = friends.filter((f) => f.isFavorite);
  const others = friends.filter((f) => !f.isFavorite);
  const favShown = favourites.filter((f) => matchesFriendSearch(f, query, showRealNames));
  const now = Date.now();
  const othersShown = others.filter((f) => matchesFriendSearch(f, query, showRealNames) && !hiddenByOffline(f, hideOffline, now));
  let index = 0;
  const toggle = (g: keyof Groups) => setOpen((o) => ({ ...o, [g]: !o[g] }));
  const expandRail = () => FriendsRailStore.getState().toggle();

  return (
    <>
      {!rail ? (
        <div className="fp-search">
          <Icon name="search" size={14} />
          <input
            type="search"
            style={{ paddingLeft: 30 }}
            aria-label="Search friends"
            placeholder="Search friends"
            value={query}
            spellCheck={false}
            autoComplete="off"
            onChange={(e) => setQuery(e.target.value)}
          />
        </div>
      ) : null}
      <div className="fp-list" ref={listRef}>
        {requestRows.length > 0 ? (
          <section className="fp-group">
            <GroupHeader ref={reqHeader} open={open.req} onClick={() => toggle('req')} label="Friend Requests - " first={requestRows.length} rail={rail} />
            {open.req
              ? requestRows.map(({ r, kind }) => (
                  <RequestRow
                    key={`${kind}:${r.id}`}
                    request={r}
                    kind={kind}
                    index={index++}
                    look={look}
                    lookOn={lookOn}
                    rail={rail}
                    onRailClick={expandRail}
                    art={
                      look
                        ? kind === 'realIdIncoming' || kind === 'realIdOutgoing'
                          ? rowArt(look, friends.find((f) => f.userId === r.userId)?.games)
                          : rowArt(look, gameIconsFor(icons, gameId, r.userId))
                        : null
                    }
                  />
                ))
              : null}
          </section>
        ) : null}
        <section className="fp-group">
          <GroupHeader
            open={open.fav}
            onClick={() => toggle('fav')}
            label="Favorites - "
            first={favourites.filter(isThere).length}
            total={favourites.length}
            rail={rail}
          />
          {open.fav ? favShown.map((f) => <FriendRow key={f.userId} friend={f} index={index++} look={look} lookOn={lookOn} rail={rail} />) : null}
        </section>
        <section className="fp-group">
          <GroupHeader open={open.friends} onClick={() => toggle('friends')} label="Friends - " first={others.filter(isThere).length} total={others.length} rail={rail} />
          {open.friends ? othersShown.map((f) => <FriendRow key={f.userId} friend={f} index={index++} look={look} lookOn={lookOn} rail={rail} />) : null}
        </section>
      </div>
    </>
  );
}

function gameIconsFor(
  icons: Record<string, Record<string, { iconUrl: string | null; namecardUrl: string | null }>>,
  gameId: string | null,
  userId: string,
) {
  if (!gameId || !Object.hasOwn(icons, gameId) || !Object.hasOwn(icons[gameId], userId)) return null;
  return { [gameId]: icons[gameId][userId] };
}

const GroupHeader = ({
  ref,
  open,
  onClick,
  label,
  first,
  total,
  rail,
}: {
  ref?: React.Ref<HTMLButtonElement>;
  open: boolean;
  onClick: () => void;
  label: string;
  first: number;
  total?: number;
  rail: boolean;
}) => (
  <button ref={ref} type="button" className="fp-group-head" aria-expanded={open} onClick={onClick}>
    <Icon name={open ? 'caretDown' : 'caretRight'} size={10} />
    {rail ? <span>{first}</span> : <span>{label}{first}{total !== undefined ? `/${total}` : ''}</span>}
  </button>
);

function FriendRow({ friend, index, look, lookOn, rail }: { friend: Friend; index: number; look: LookId | null; lookOn: boolean; rail: boolean }) {
  const showRealNames = useStore(prefsStore, (s) => s.p.showRealNames);
  const note = useStore(FriendNotesStore, (s) => (Object.hasOwn(s.notes, friend.userId) ? s.notes[friend.userId] : null));
  const unread = useStore(ChatSide, (s) => (Object.hasOwn(s.unreadByPeer, friend.userId) ? s.unreadByPeer[friend.userId] : 0));
  const games = useStore(LauncherStore, (s) => s.games);
  const rowRef = useRef<HTMLDivElement>(null);
  const card = useHoverCard(rowRef);
  const names = displayNames(friend, showRealNames);
  const sub = friendSubLine(friend, games);
  const playingGame = friend.playing ? games.find((g) => g.id === friend.playing) : undefined;
  const art = look ? rowArt(look, friend.games) : null;
  const offline = friend.status === 'offline';

  const menuAt = (e: ReactMouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
    card.closeNow();
    openFriendMenu(friend, { x: e.clientX, y: e.clientY });
  };
  return (
    <div
      ref={rowRef}
      className={`fp-row friend-row${offline ? ' off' : ''}${rowLookClass(look, lookOn)}`}
      style={{ '--d': rowDelay(index) } as CSSProperties}
      data-user={friend.userId}
      onPointerEnter={card.pointerEnter}
      onPointerLeave={card.pointerLeave}
      onFocus={card.focusIn}
      onBlur={card.focusOut}
      onKeyDown={(e) => {
        if (e.key === 'Escape') card.closeNow();
      }}
      onContextMenu={menuAt}
      onDoubleClick={() => {
        card.closeForWindow();
        ChatSide.getState().openChat(friend.userId);
      }}
    >
      {art?.namecard ? <img className="fp-namecard" src={art.namecard} alt="" draggable={false} /> : null}
      <div className="fp-pic">
        <Avatar icon={friend.avatarUrl} presence={presenceOf(friend.status)} size={rail ? 44 : 34} gameIcon={art?.icon} gameFallback={art ? rowArt(look!, null).icon : null} morph={lookOn} />
        {rail && unread > 0 ? <span className="pill fp-pill-on-pic">{pillText(unread)}</span> : null}
      </div>
      {!rail ? (
        <div className="fp-text">
          <div className="fp-name">
            <span className="fp-primary">{names.primary}</span>
            {names.secondary ? <span className="fp-secondary">{names.secondary}</span> : null}
            {friend.isFavorite ? <Icon name="star" size={12} className="fp-star" /> : null}
            {note ? (
              <span className="fp-note" title={note} aria-label="Has a friend note">
                <Icon name="notes" size={12} />
              </span>
            ) : null}
          </div>
          <div className={`fp-sub st-${presenceOf(friend.status)}`}>{sub}</div>
        </div>
      ) : null}
      {!rail ? (
        <div className="fp-side">
          {unread > 0 ? (
            <span className="pill" aria-label={`${unread} unread`}>
              {pillText(unread)}
            </span>
          ) : null}
          {playingGame?.art.icon ? <img className="fp-game-icon" src={playingGame.art.icon} alt="" /> : null}
          <IconButton
            className="fp-options"
            label="Friend options"
            icon="more"
            size={14}
            onClick={(e) => {
              card.closeNow();
              openFriendMenu(friend, e.currentTarget);
            }}
          />
        </div>
      ) : null}
      <FriendCard friend={friend} row={rowRef} state={card} look={look} lookOn={lookOn} note={note} />
    </div>
  );
}

function RequestRow({
  request,
  kind,
  index,
  look,
  lookOn,
  rail,
  onRailClick,
  art,
}: {
  request: FriendRequest;
  kind: RequestKind;
  index: number;
  look: LookId | null;
  lookOn: boolean;
  rail: boolean;
  onRailClick: () => void;
  art: { icon: string; namecard: string | null } | null;
}) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const realId = kind === 'realIdIncoming' || kind === 'realIdOutgoing';
  const run = async (action: 'accept' | 'decline' | 'cancel') => {
    setBusy(true);
    setError(null);
    const s = SocialStore.getState();
    try {
      if (realId) await (action === 'accept' ? s.realIdAccept : action === 'decline' ? s.realIdDecline : s.realIdCancel)(request.id);
      else await (action === 'accept' ? s.accept : action === 'decline' ? s.decline : s.cancel)(request.id);
    } catch (e) {
      if (realId) setError(e instanceof ApiError ? realIdErrorText(e, namePart(request.playerTag), 'answer') : SOMETHING_WRONG);
    } finally {
      setBusy(false);
    }
  };
  const incoming = kind === 'incoming' || kind === 'realIdIncoming';
  return (
    <div
      className={`fp-row request-row${rowLookClass(look, lookOn)}`}
      style={{ '--d': rowDelay(index) } as CSSProperties}
      data-request={request.id}
      data-kind={kind}
      onClickCapture={
        rail
          ? (e) => {
              e.stopPropagation();
              e.preventDefault();
              onRailClick();
            }
          : undefined
      }
    >
      {art?.namecard ? <img className="fp-namecard" src={art.namecard} alt="" draggable={false} /> : null}
      <div className="fp-pic">
        <Avatar icon={request.avatarUrl} size={rail ? 44 : 34} gameIcon={art?.icon} gameFallback={art ? rowArt(look!, null).icon : null} morph={lookOn} />
      </div>
      {!rail ? (
        <>
          <div className="fp-text">
            <div className="fp-name">
              <span className="fp-primary">{namePart(request.playerTag)}</span>
            </div>
            <div className={error ? 'fp-sub error-line' : 'fp-sub'} role={error ? 'alert' : undefined}>
              {error ?? REQUEST_LABELS[kind]}
            </div>
          </div>
          <div className="fp-side">
            {incoming ? (
              <>
                <IconButton className="fp-answer accept" label="Accept" icon="check" size={14} disabled={busy} onClick={() => void run('accept')} />
                <IconButton className="fp-answer" label="Decline" icon="close" size={14} disabled={busy} onClick={() => void run('decline')} />
              </>
            ) : (
              <IconButton className="fp-answer" label="Cancel request" icon="close" size={14} disabled={busy} onClick={() => void run('cancel')} />
            )}
          </div>
        </>
      ) : null}
    </div>
  );
}

function ChatsRow({ rail }: { rail: boolean }) {
  const total = useStore(ChatSide, (s) => s.totalUnread);
  const open = () => ChatSide.getState().openChat();
  if (rail) {
    return (
      <button type="button" className="fp-chats rail" aria-label="Chats" title="Chats" onClick={open}>
        <Icon name="chat" size={18} />
        {total > 0 ? <span className="pill">{pillText(total)}</span> : null}
      </button>
    );
  }
  return (
    <button type="button" className="fp-chats" onClick={open}>
      <Icon name="chat" size={16} />
      <span>Chats</span>
      {total > 0 ? <span className="pill">{pillText(total)}</span> : null}
    </button>
  );
}

