// The floating windows of the main window: a friend's profile and a friend's friends, each a
// small frame that can be dragged, stacked, minimised to a tab and closed.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { useStore } from 'zustand';
import { api } from '../../api/shared';
import { isFeatureMissing } from '../../api/errors';
import type { Friend, FriendProfile, FriendOfFriend } from '../../api/records';
import { NOT_A_DRAG_HANDLE } from '../../styles/dragRegions';
import { Avatar, Icon } from '../../ui';
import { DialogStore } from '../../ui/DialogStore';
import backdrop from '../art/profile-backdrop.svg';
import { ChatSide } from '../chatSide';
import { floatHeight, FLOAT_SIZES, type FloatWin } from '../floating/floatingStore';
import { mutualFriendsText, namePart, numberPart } from '../friendRules';
import { FloatingWindowsStore, FriendNotesStore, SocialStore } from '../index';
import { openFriendMenu } from './friendMenu';
import './social.css';

const floating = () => FloatingWindowsStore.getState();

export function FloatingWindows() {
  const wins = useStore(FloatingWindowsStore, (s) => s.wins);
  const friends = useStore(SocialStore, (s) => s.friends);
  useEffect(() => {
    // A smaller main window pulls every window back inside.
    const onResize = () => {
      for (const w of floating().wins) floating().move(w.id, w.x, w.y);
    };
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  const friendOf = (id: string) => friends.find((f) => f.userId === id);
  return (
    <>
      {wins.map((w) =>
        w.kind === 'profile' ? (
          <FriendProfileWindow key={w.id} win={w} friend={friendOf(w.userId)} />
        ) : (
          <FriendsOfWindow key={w.id} win={w} friend={friendOf(w.userId)} />
        ),
      )}
      <FloatingTabs titleOf={(w) => (w.kind === 'profile' ? namePart(friendOf(w.userId)?.playerTag) : `Friends of ${namePart(friendOf(w.userId)?.playerTag)}`)} />
    </>
  );
}

export function FloatingTabs({ titleOf }: { titleOf: (w: FloatWin) => string }) {
  const wins = useStore(FloatingWindowsStore, (s) => s.wins).filter((w) => w.min);
  if (wins.length === 0) return null;
  return (
    <div className="float-tabs">
      {wins.map((w) => (
        <button
          key={w.id}
          type="button"
          className="float-tab"
          title={`Show ${titleOf(w)}`}
          onClick={() => {
            floating().minimise(w.id, false);
            floating().focus(w.id);
          }}
        >
          {titleOf(w)}
        </button>
      ))}
    </div>
  );
}

export function FloatingWindow({ win, label, className, children }: { win: FloatWin; label: string; className: string; children: ReactNode }) {
  const [dragging, setDragging] = useState(false);
  const [viewH, setViewH] = useState(() => window.innerHeight);
  useEffect(() => {
    const onResize = () => setViewH(window.innerHeight);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  if (win.min) return null;
  const size = FLOAT_SIZES[win.kind];
  const startDrag = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0 || (e.target as Element).closest(NOT_A_DRAG_HANDLE)) return;
    e.preventDefault();
    const dx = e.clientX - win.x;
    const dy = e.clientY - win.y;
    const el = e.currentTarget;
    try {
      el.setPointerCapture(e.pointerId);
    } catch {
      // A synthetic pointer cannot be captured.
    }
    setDragging(true);
    const move = (ev: PointerEvent) => floating().move(win.id, ev.clientX - dx, ev.clientY - dy);
    const end = () => {
      setDragging(false);
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
      window.removeEventListener('pointercancel', end);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
    window.addEventListener('pointercancel', end);
  };
  return (
    <div
      role="dialog"
      aria-label={label}
      className={`fwin ${className}${dragging ? ' dragging' : ''}`}
      style={{ left: win.x, top: win.y, width: size.width, height: floatHeight(size.height, viewH), zIndex: 40 + win.z }}
      onMouseDown={() => floating().focus(win.id)}
      onKeyDown={(e) => {
        if (e.key === 'Escape') {
          e.stopPropagation();
          floating().close(win.id);
        }
      }}
    >
      <div className="fwin-strip" onPointerDown={startDrag}>
        <button type="button" className="dframe-btn" aria-label="Minimize" title="Minimize" onClick={() => floating().minimise(win.id, true)}>
          <Icon name="minimize" size={14} />
        </button>
        <button type="button" className="dframe-btn dframe-close" aria-label="Close" title="Close" onClick={() => floating().close(win.id)}>
          <Icon name="close" size={14} />
        </button>
      </div>
      <div className="fwin-body">{children}</div>
    </div>
  );
}

/**
 * Loads once per opening (and when `key` changes); an answer after the window went is dropped.
 * A null key loads nothing: a window asks for a person's data only once they are a friend.
 */
function useLoad<T>(load: () => Promise<T>, key: string | null): { value: T | null; error: unknown; loaded: boolean } {
  const [state, setState] = useState<{ value: T | null; error: unknown; loaded: boolean; key: string | null }>({ value: null, error: null, loaded: false, key });
  useEffect(() => {
    let live = true;
    setState({ value: null, error: null, loaded: false, key });
    if (key === null) return;
    load().then(
      (value) => live && setState({ value, error: null, loaded: true, key }),
      (error) => live && setState({ value: null, error: error ?? new Error('failed'), loaded: true, key }),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return state.key === key && key !== null ? state : { value: null, error: null, loaded: false };
}

function FriendProfileWindow({ win, friend }: { win: FloatWin; friend: Friend | undefined }) {
  const note = useStore(FriendNotesStore, (s) => (Object.hasOwn(s.notes, win.userId) ? s.notes[win.userId] : null));
  const profile = useLoad<FriendProfile>(() => api().friendProfile(win.userId), friend ? `${win.userId}|${friend.playerTag}` : null);
  if (!friend) return null;
  const name = namePart(friend.playerTag);
  const offline = friend.status === 'offline';
  const mutual = profile.value?.mutualFriends;
  const error = profile.error ? (isFeatureMissing(profile.error) ? 'Not available yet.' : 'Could not load mutual friends.') : null;
  const editNote = () => DialogStore.getState().show('friendNote', friend.userId);
  return (
    <FloatingWindow win={win} label={`${name} profile`} className="pwin">
      <div className="pw-head">
        <img className="pw-backdrop" src={backdrop} alt="" draggable={false} />
        <div className={offline ? 'pw-avatar off' : 'pw-avatar'}>
          <Avatar icon={friend.avatarUrl} presence={friend.status} size={120} variant="profile" />
        </div>
        <div className="pw-name">
          {name}
          <span className="pw-number"> #{numberPart(friend.playerTag)}</span>
        </div>
        <div className="pw-actions">
          <button type="button" className="btn-orange" onClick={() => ChatSide.getState().openChat(friend.userId)}>
            Start Chat
          </button>
          <button type="button" className="btn-grey pw-more" aria-label="More options" title="More options" onClick={(e) => openFriendMenu(friend, e.currentTarget)}>
            <Icon name="more" size={16} />
          </button>
        </div>
      </div>
      <div className="pw-card">
        <div className="pw-card-head">
          <span>Friend Note</span>
          <button type="button" className="pw-icon" aria-label="Edit friend note" title="Edit friend note" onClick={editNote}>
            <Icon name="pencil" size={14} />
          </button>
        </div>
        <button type="button" className={note ? 'pw-note' : 'pw-note empty'} onClick={editNote}>
          {note ?? `Enter a note for ${name}`}
        </button>
      </div>
      <div className="pw-card">
        <div className="pw-card-head">
          <span>Mutual Friends: {mutual ? mutual.count : ''}</span>
          {mutual && mutual.count !== 0 ? (
            <button type="button" className="pw-link" onClick={() => floating().open('friendsOf', friend.userId)}>
              View All
            </button>
          ) : null}
        </div>
        {error ? (
          <p className="pw-muted">{error}</p>
        ) : mutual && mutual.count === 0 ? (
          <p className="pw-muted">No mutual friends</p>
        ) : (
          <div className="pw-mutuals">
            {(mutual?.sample ?? []).slice(0, 4).map((p) => (
              <button key={p.userId} type="button" className="pw-mutual" title={p.playerTag} onClick={() => floating().open('profile', p.userId)}>
                <Avatar icon={p.avatarUrl} size={47} variant="profile" />
                <span>{namePart(p.playerTag)}</span>
              </button>
            ))}
          </div>
        )}
      </div>
      <div className="pw-card">
        <div className="pw-card-head">
          <span>About</span>
        </div>
        <p className="pw-about">{profile.value?.about || 'No information to show'}</p>
      </div>
    </FloatingWindow>
  );
}

export interface FofRow {
  userId: string;
  playerTag: string;
  avatarUrl: string | null;
  mutual: number;
  inMutual: boolean;
  name: string;
  sub: string;
  pending: boolean;
  isFriend: boolean;
}

export function friendOfFriendRow(e: FriendOfFriend['friends'][number]): FofRow {
  const raw = e as unknown as { mutual?: unknown; isFriend?: unknown; requestPending?: unknown };
  const mutual = typeof raw.mutual === 'number' ? raw.mutual : 0;
  const inMutual = raw.isFriend === true || raw.mutual === true;
  return {
    userId: e.userId,
    playerTag: e.playerTag,
    avatarUrl: e.avatarUrl ?? null,
    mutual,
    inMutual,
    name: namePart(e.playerTag),
    sub: mutual > 0 ? mutualFriendsText(mutual) : '',
    pending: raw.requestPending === true,
    isFriend: raw.isFriend === true,
  };
}

export function splitFriendsOf(rows: FofRow[], filter: string, showMutual: boolean) {
  const q = filter.trim().toLowerCase();
  const kept = rows.filter((r) => r.playerTag.toLowerCase().includes(q));
  const mutual = showMutual ? kept.filter((r) => r.inMutual) : [];
  const others = kept.filter((r) => !r.inMutual);
  return { mutual, others, results: mutual.length + others.length };
}

function FriendsOfWindow({ win, friend }: { win: FloatWin; friend: Friend | undefined }) {
  const answer = useLoad<FriendOfFriend>(() => api().friendsOfFriend(win.userId), friend ? win.userId : null);
  const [showMutual, setShowMutual] = useState(true);
  const [filter, setFilter] = useState('');
  const [open, setOpen] = useState({ mutual: true, others: true });
  const [local, setLocal] = useState<Record<string, { busy?: boolean; error?: string; pending?: boolean; friend?: boolean }>>({});
  const filterRef = useRef<HTMLInputElement>(null);
  useEffect(() => filterRef.current?.focus(), []);
  if (!friend) return null;
  const name = namePart(friend.playerTag);
  const error = answer.error ? (isFeatureMissing(answer.error) ? 'This is not available on the server yet.' : 'Could not load the friends list. Try again later.') : null;
  const base = Array.isArray(answer.value?.friends) ? answer.value!.friends.map(friendOfFriendRow) : [];
  const rows = base.map((r) => {
    const l = Object.hasOwn(local, r.userId) ? local[r.userId] : {};
    if (l.friend) return { ...r, inMutual: true, isFriend: true, pending: false };
    return l.pending ? { ...r, pending: true } : r;
  });
  const split = splitFriendsOf(rows, filter, showMutual);
  const add = async (r: FofRow) => {
    setLocal((m) => ({ ...m, [r.userId]: { ...m[r.userId], busy: true } }));
    const result = await SocialStore.getState().addFriend(r.playerTag);
    setLocal((m) => ({
      ...m,
      [r.userId]: result.ok
        ? result.message.startsWith('You and')
          ? { friend: true }
          : { pending: true }
        : { ...m[r.userId], busy: false, error: result.message },
    }));
  };
  const row = (r: FofRow) => {
    const l = Object.hasOwn(local, r.userId) ? local[r.userId] : {};
    const sub = l.error ?? (r.pending ? 'Request sent' : r.sub);
    const canAdd = !r.inMutual && !r.pending;
    return (
      <div key={r.userId} className={`fof-row${r.inMutual ? ' friend-of-mine' : ''}`} onDoubleClick={() => r.isFriend && floating().open('profile', r.userId)}>
        <Avatar icon={r.avatarUrl} size={32} variant="profile" />
        <div className="fof-text">
          <div className="fof-name">{r.name}</div>
          {sub ? (
            <div className={l.error ? 'fof-sub error-line' : 'fof-sub'} title={sub}>
              {sub}
            </div>
          ) : null}
        </div>
        {canAdd ? (
          <button type="button" className="btn-grey fof-add" disabled={!!l.busy} onClick={() => void add(r)}>
            Add
          </button>
        ) : null}
      </div>
    );
  };
  return (
    <FloatingWindow win={win} label={`Friends of ${name}`} className="fofwin">
      <h2 className="fof-title">Friends of {name}</h2>
      <div className="fof-tools">
        <label className="fof-check">
          <input type="checkbox" checked={showMutual} onChange={(e) => setShowMutual(e.target.checked)} /> Show mutual friends
        </label>
        <input ref={filterRef} className="fof-filter" placeholder="Filter" aria-label="Filter" value={filter} onChange={(e) => setFilter(e.target.value)} />
      </div>
      <div className="fof-count">{answer.loaded ? `${split.results} result${split.results === 1 ? '' : 's'}` : 'Loading...'}</div>
      <div className="fof-body">
        {error ? <p className="pw-muted">{error}</p> : null}
        {answer.loaded && !error && split.results === 0 ? (
          <p className="pw-muted">{filter.trim() !== '' ? 'No one matches that filter.' : `${name} has no other friends to show.`}</p>
        ) : null}
        {showMutual && split.mutual.length > 0 ? (
          <>
            <button type="button" className="fp-group-head" aria-expanded={open.mutual} onClick={() => setOpen((o) => ({ ...o, mutual: !o.mutual }))}>
              <Icon name={open.mutual ? 'caretDown' : 'caretRight'} size={10} /> Mutual friends ({split.mutual.length})
            </button>
            {open.mutual ? split.mutual.map(row) : null}
          </>
        ) : null}
        {split.others.length > 0 ? (
          <>
            <button type="button" className="fp-group-head" aria-expanded={open.others} onClick={() => setOpen((o) => ({ ...o, others: !o.others }))}>
              <Icon name={open.others ? 'caretDown' : 'caretRight'} size={10} /> Other friends ({split.others.length})
            </button>
            {open.others ? split.others.map(row) : null}
          </>
        ) : null}
      </div>
    </FloatingWindow>
  );
}
