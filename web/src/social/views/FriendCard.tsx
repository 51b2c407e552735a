// A friend's hover card: opened by the row (pointer after 300 ms, focus at once), placed left of
// the friends column beside the row and kept inside the window.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type CSSProperties, type RefObject } from 'react';
import { useStore } from 'zustand';
import type { Friend } from '../../api/records';
import { LauncherStore } from '../../games';
import { prefsStore } from '../../prefs/store';
import { Avatar, Icon, Popover } from '../../ui';
import { ContextMenuStore } from '../../ui/ContextMenuStore';
import { ChatSide } from '../chatSide';
import { friendsSinceText, namePart, numberPart, realNameOf } from '../friendRules';
import { FloatingWindowsStore, FriendWidgetsStore } from '../index';
import { IconButton } from './controls';
import { openFriendMenu } from './friendMenu';
import { friendSubLine } from './friendText';
import { rowArt, type LookId } from './gameLook';

export const CARD_OPEN_MS = 300;
export const CARD_CLOSE_MS = 180;
export const CARD_WIDTH = 312;
const EDGE = 8;

export interface HoverCard {
  open: boolean;
  pointerEnter(): void;
  pointerLeave(): void;
  focusIn(): void;
  focusOut(e: React.FocusEvent): void;
  closeNow(): void;
  /** Closes without the exit animation: the action taken moves on to another window. */
  closeForWindow(): void;
  /** Whether the last close was closeForWindow. */
  closedForWindow: boolean;
  keep(): void;
}

export function useHoverCard(row: RefObject<HTMLElement | null>): HoverCard {
  const [open, setOpen] = useState(false);
  const [closedForWindow, setClosedForWindow] = useState(false);
  if (open && closedForWindow) setClosedForWindow(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const clear = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
  };
  useEffect(() => clear, []);
  const closeNow = useCallback(() => {
    clear();
    setOpen(false);
  }, []);
  const closeForWindow = useCallback(() => {
    clear();
    setClosedForWindow(true);
    setOpen(false);
  }, []);
  return {
    open,
    closedForWindow,
    closeForWindow,
    pointerEnter() {
      clear();
      if (open) return;
      timer.current = setTimeout(() => {
        if (!ContextMenuStore.getState().open) setOpen(true);
      }, CARD_OPEN_MS);
    },
    pointerLeave() {
      clear();
      timer.current = setTimeout(() => setOpen(false), CARD_CLOSE_MS);
    },
    focusIn() {
      clear();
      setOpen(true);
    },
    focusOut(e) {
      if (row.current && e.relatedTarget instanceof Node && row.current.contains(e.relatedTarget)) return;
      closeNow();
    },
    closeNow,
    keep: clear,
  };
}

/** Where the card sits: beside the row, left of the column, inside the window. */
export function cardPlacement(row: DOMRect, columnLeft: number, height: number, win: { width: number; height: number }) {
  const centre = row.top + row.height / 2;
  const top = Math.max(EDGE, Math.min(centre - height / 2, win.height - height - EDGE));
  const right = Math.min(win.width - columnLeft + 10, Math.max(EDGE, win.width - CARD_WIDTH - EDGE));
  const pointer = Math.max(18, Math.min(centre - top, height - 18));
  return { top, right, pointer };
}

export function FriendCard({
  friend,
  row,
  state,
  look,
  lookOn,
  note,
}: {
  friend: Friend;
  row: RefObject<HTMLElement | null>;
  state: HoverCard;
  look: LookId | null;
  lookOn: boolean;
  note: string | null;
}) {
  return (
    <Popover show={state.open} exitAnimation={!state.closedForWindow}>
      <CardBox friend={friend} row={row} state={state} look={look} lookOn={lookOn} note={note} />
    </Popover>
  );
}

function CardBox({ friend, row, state, look, lookOn, note }: Omit<Parameters<typeof FriendCard>[0], never>) {
  const box = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState<{ top: number; right: number; pointer: number } | null>(null);
  const showRealNames = useStore(prefsStore, (s) => s.p.showRealNames);
  const games = useStore(LauncherStore, (s) => s.games);
  const remote = useStore(FriendWidgetsStore, (s) => s.remote);
  const art = look ? rowArt(look, friend.games) : null;

  useLayoutEffect(() => {
    const r = row.current;
    const b = box.current;
    if (!r || !b) return;
    const column = r.closest('.friends-panel');
    const left = column ? column.getBoundingClientRect().left : r.getBoundingClientRect().left;
    setPlace(cardPlacement(r.getBoundingClientRect(), left, b.offsetHeight, { width: window.innerWidth, height: window.innerHeight }));
  }, [row, friend.userId, friend.playing, note]);

  const real = realNameOf(friend, showRealNames);
  const since = friendsSinceText(friend);
  const game = friend.playing ? games.find((g) => g.id === friend.playing) : undefined;
  const style: CSSProperties = place
    ? { top: place.top, right: place.right, '--pointer': `${place.pointer}px` } as CSSProperties
    : { visibility: 'hidden', top: 0, right: 0 };
  const chat = () => {
    state.closeForWindow();
    ChatSide.getState().openChat(friend.userId);
  };
  return (
    <div ref={box} className={`friend-card${art?.namecard ? ' has-namecard' : ''}${lookOn ? ' gl-on' : ''}`} style={style} role="dialog" aria-label={`${namePart(friend.playerTag)} card`} onPointerEnter={state.keep} onPointerLeave={state.pointerLeave}>
      {art?.namecard ? <img className="fc-namecard" src={art.namecard} alt="" draggable={false} /> : null}
      <div className="fc-head">
        <Avatar icon={friend.avatarUrl} presence={friend.status === 'invisible' ? 'offline' : friend.status} size={72} gameIcon={art?.icon} gameFallback={art ? rowArt(look!, null).icon : null} morph={lookOn} />
        <div className="fc-names">
          {real ? (
            <>
              <div className="fc-name">{real}</div>
              <div className="fc-tag" title={friend.playerTag}>
                {friend.playerTag}
              </div>
            </>
          ) : (
            <div className="fc-name">
              {namePart(friend.playerTag)}
              <span className="fc-number"> #{numberPart(friend.playerTag)}</span>
            </div>
          )}
          <div className={`fc-sub st-${friend.status}`} title={friendSubLine(friend, games)}>
            {friendSubLine(friend, games)}
          </div>
          {since ? <div className="fc-since">Friends since {since}</div> : null}
        </div>
      </div>
      {game ? (
        <div className="fc-game">
          {game.art.icon ? <img src={game.art.icon} alt="" className="fc-game-icon" /> : <Icon name="gamepad" size={22} />}
          <div className="fc-game-text">
            <div title={game.name}>{game.name}</div>
            <div className="fc-ingame">In Game</div>
          </div>
          {!remote ? (
            <button
              type="button"
              className="btn-grey fc-open"
              title={`Open ${game.name}`}
              onClick={() => {
                state.closeNow();
                LauncherStore.getState().navigate('game', game.id);
              }}
            >
              Open {game.name}
            </button>
          ) : null}
        </div>
      ) : null}
      <div className="fc-actions">
        <button type="button" className="btn-orange fc-chat" onClick={chat}>
          <Icon name="chat" size={15} /> Start Chat
        </button>
        <IconButton className="fc-icon" disabled label="Start Voice Chat" title="Voice chat is coming later" icon="headset" />
        <IconButton className="fc-icon" disabled label="Invite to Group" title="Groups are coming later" icon="addGroup" />
        <IconButton
          className="fc-icon"
          label="More options"
          icon="more"
          onClick={(e) => {
            state.closeNow();
            openFriendMenu(friend, e.currentTarget);
          }}
        />
      </div>
      {note ? (
        <div className="fc-note" title="Your friend note">
          <Icon name="doc" size={14} />
          <span>{note}</span>
        </div>
      ) : null}
      <button
        type="button"
        className="fc-profile"
        onClick={() => {
          state.closeNow();
          FloatingWindowsStore.getState().open('profile', friend.userId);
        }}
      >
        View Profile
      </button>
    </div>
  );
}
