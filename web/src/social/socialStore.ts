// The main window's social state: friends, requests, the player's own presence, friends of
// friends and the bell's notifications, read from the games server and kept current by the
// socket. Created from its dependencies, so timers, answers and frames are scripted in tests.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Backend } from '../api/client';
import { ApiError } from '../api/errors';
import type {
  Friend,
  FriendRequest,
  FriendRequestLists,
  NotificationEntry,
  RealIdRequestAnswer,
  SocketFrame,
  Suggestion,
} from '../api/records';
import { ownEntry, withEntry, type IdMap } from '../common/ownMap';
import { createPeriods } from '../common/periods';
import { IDLE_POLL_MS, isIdle, requestsLink } from '../links/deepLinks';
import type { PrefsState } from '../prefs/store';
import { addFriendErrorText, namePart, parsePlayerTag, type PresenceStatus } from './friendRules';

export const RELOAD_INTERVAL_MS = 60_000;
export const MAX_TOASTS_PER_LOAD = 3;
export const ICON_SLICE = 200;

export interface GameIcon {
  iconUrl: string | null;
  namecardUrl: string | null;
}

export interface FriendOfFriendEntry {
  userId: string;
  playerTag: string;
  avatarUrl: string | null;
  mutualFriends: number;
}

export interface AddFriendResult {
  ok: boolean;
  message: string;
  code?: string;
}

export interface SocialData {
  friends: Friend[];
  requests: FriendRequestLists;
  status: PresenceStatus | string;
  idle: boolean;
  playing: string | null;
  loaded: boolean;
  icons: IdMap<IdMap<GameIcon>>;
  suggestions: Suggestion[];
  fof: FriendOfFriendEntry[];
  fofTotal: number;
  notifications: NotificationEntry[];
  unread: number;
  requestsFocus: number;
}

export interface SocialActions {
  start(): void;
  stop(): void;
  load(): Promise<void>;
  loadNotifications(): Promise<void>;
  markSeen(): void;
  dismissNotification(key: string): void;
  clearNotifications(): void;
  loadFof(): Promise<void>;
  dismissSuggestion(userId: string): void;
  loadIcons(gameId: string): Promise<void>;
  setStatus(status: PresenceStatus): void;
  setPlaying(gameId: string | null): void;
  addFriend(text: string): Promise<AddFriendResult>;
  accept(id: string): Promise<void>;
  decline(id: string): Promise<void>;
  cancel(id: string): Promise<void>;
  setFavorite(userId: string, on: boolean): Promise<void>;
  remove(userId: string): Promise<void>;
  block(userId: string): Promise<void>;
  realIdRequest(userId: string): Promise<RealIdRequestAnswer>;
  realIdRemove(userId: string): Promise<void>;
  realIdAccept(id: string): Promise<void>;
  realIdDecline(id: string): Promise<void>;
  realIdCancel(id: string): Promise<void>;
  focusRequests(): void;
  /** Changes one friend in place (the notes store writes notes this way). */
  patchFriend(userId: string, patch: Partial<Friend>): void;
}

export type SocialState = SocialData & SocialActions;

export interface SocialDeps {
  api: () => Backend;
  prefs: StoreApi<PrefsState>;
  inShell: boolean;
  toast: (title: string, body: string, link: string) => void;
  /** The count on the taskbar button (the caller has applied the preference). */
  setBadge: (count: number) => void;
  /** The host's idle time in ms; rejects when the host cannot tell. */
  hostIdleMs: () => Promise<number>;
  /** Whether this window's document has the focus. */
  focused: () => boolean;
  /** Calls `listener` on every pointer, key or wheel event of the window; answers its stop. */
  onActivity: (listener: () => void) => () => void;
  now: () => number;
  warn?: (what: string, error: unknown) => void;
}

export const EMPTY_REQUESTS: FriendRequestLists = { incoming: [], outgoing: [], realIdIncoming: [], realIdOutgoing: [] };

function initialData(): Omit<SocialData, 'requestsFocus'> {
  return {
    friends: [],
    requests: EMPTY_REQUESTS,
    status: 'online',
    idle: false,
    playing: null,
    loaded: false,
    icons: {},
    suggestions: [],
    fof: [],
    fofTotal: 0,
    notifications: [],
    unread: 0,
  };
}

function requestLists(answer: Partial<FriendRequestLists> | null | undefined): FriendRequestLists {
  const list = (l: FriendRequest[] | undefined) => (Array.isArray(l) ? l : []);
  return {
    incoming: list(answer?.incoming),
    outgoing: list(answer?.outgoing),
    realIdIncoming: list(answer?.realIdIncoming),
    realIdOutgoing: list(answer?.realIdOutgoing),
  };
}

/** The requests of `next` whose ids `previous` did not hold: friend requests, then Real ID ones. */
export function newRequests(previous: FriendRequestLists | null, next: FriendRequestLists): Array<{ request: FriendRequest; realId: boolean }> {
  if (!previous) return [];
  const fresh = (before: FriendRequest[], after: FriendRequest[]) => {
    const ids = new Set(before.map((r) => r.id));
    return after.filter((r) => !ids.has(r.id));
  };
  return [
    ...fresh(previous.incoming, next.incoming).map((request) => ({ request, realId: false })),
    ...fresh(previous.realIdIncoming, next.realIdIncoming).map((request) => ({ request, realId: true })),
  ];
}

export function friendRequestToast(r: FriendRequest): { title: string; body: string } {
  return { title: 'Friend request', body: `${r.playerTag} wants to be your friend.` };
}

export function realIdRequestToast(r: FriendRequest): { title: string; body: string } {
  return { title: 'Real ID friend request', body: `${namePart(r.playerTag)} wants to be Real ID friends` };
}

function fofEntries(list: unknown): FriendOfFriendEntry[] {
  if (!Array.isArray(list)) return [];
  return list
    .filter((e) => e && typeof e === 'object' && typeof e.userId === 'string' && typeof e.playerTag === 'string')
    .map((e) => ({
      userId: e.userId,
      playerTag: e.playerTag,
      avatarUrl: typeof e.avatarUrl === 'string' ? e.avatarUrl : null,
      mutualFriends: typeof e.mutualFriends === 'number' ? e.mutualFriends : 0,
    }));
}

export function createSocialStore(deps: SocialDeps): StoreApi<SocialState> {
  const warn = deps.warn ?? ((what, error) => console.warn(`${what}:`, error));
  // Every start and stop opens a new period: an answer to a call of an earlier one belongs to
  // another signed-in period (perhaps another player) and is dropped.
  const periods = createPeriods();
  let running = false;
  let presenceSeq = 0;
  let reloadTimer: ReturnType<typeof setInterval> | null = null;
  let idleTimer: ReturnType<typeof setInterval> | null = null;
  let unsubscribe: (() => void) | null = null;
  let stopActivity: (() => void) | null = null;
  let lastActivity = deps.now();

  // Made once the actions exist; everything below reaches it only when called.
  let store: StoreApi<SocialState>;
  const get = () => store.getState();
  const set = (patch: Partial<SocialData>) => store.setState(patch);
  const api = () => deps.api();
  const prefs = () => deps.prefs.getState().p;

  function taskbar(count: number): void {
    if (!deps.inShell) return;
    deps.setBadge(prefs().taskbarCount ? count : 0);
  }

  function toastsAllowed(): boolean {
    const p = prefs();
    return p.toasts && !deps.focused() && !(p.toastHideGame && get().playing !== null);
  }

  async function pushPresence(): Promise<void> {
    const live = periods.mark();
    const seq = presenceSeq;
    const { status, playing, idle } = get();
    try {
      const answer = await api().putPresence({ status, playing, idle });
      if (!live() || seq !== presenceSeq) return;
      if (answer && typeof answer.status === 'string' && answer.status !== get().status) set({ status: answer.status });
    } catch {
      // Presence only refreshes: the next push tries again.
    }
  }

  async function load(): Promise<void> {
    const live = periods.mark();
    const [friends, lists, suggestions] = await Promise.all([
      api().friends(),
      api().friendRequests(),
      api()
        .suggestions()
        .catch(() => get().suggestions),
    ]);
    if (!live()) return;
    const requests = requestLists(lists);
    const previous = get().loaded ? get().requests : null;
    set({
      friends: Array.isArray(friends) ? friends : [],
      requests,
      suggestions: Array.isArray(suggestions) ? suggestions : [],
      loaded: true,
    });
    void get().loadFof();
    const fresh = newRequests(previous, requests);
    if (fresh.length > 0 && toastsAllowed()) {
      for (const { request, realId } of fresh.slice(0, MAX_TOASTS_PER_LOAD)) {
        const t = realId ? realIdRequestToast(request) : friendRequestToast(request);
        deps.toast(t.title, t.body, requestsLink());
      }
    }
    void get().loadNotifications();
  }

  async function reloadAfter(): Promise<void> {
    // The change itself succeeded; a reload that fails leaves the next one to show it.
    await load().catch((error) => warn('social reload failed', error));
  }

  function onFrame(frame: SocketFrame): void {
    switch (frame.type) {
      case 'friends_changed':
      case 'friend_request':
        void load().catch((error) => warn('social reload failed', error));
        return;
      case 'notifications_changed':
        void get().loadNotifications();
        return;
      case 'presence': {
        const id = frame.userId;
        if (typeof id !== 'string') return;
        const friends = get().friends.map((f) => {
          if (f.userId !== id) return f;
          const next: Friend = {
            ...f,
            status: typeof frame.status === 'string' ? frame.status : f.status,
            playing: typeof frame.playing === 'string' ? frame.playing : null,
            lastSeen: typeof frame.lastSeen === 'string' ? frame.lastSeen : f.lastSeen,
            awaySince: typeof frame.awaySince === 'string' ? frame.awaySince : null,
            activity: frame.activity && typeof frame.activity === 'object' ? (frame.activity as Friend['activity']) : null,
            games: frame.games && typeof frame.games === 'object' ? (frame.games as Friend['games']) : f.games,
          };
          return next;
        });
        set({ friends });
        return;
      }
      case 'own_status':
        if (typeof frame.status !== 'string') return;
        presenceSeq++;
        set({ status: frame.status });
        return;
      default:
    }
  }

  async function probeIdle(): Promise<void> {
    const live = periods.mark();
    let ms: number;
    if (deps.inShell) ms = await deps.hostIdleMs().then((v) => (typeof v === 'number' && Number.isFinite(v) ? v : 0), () => 0);
    else ms = deps.now() - lastActivity;
    if (!running || !live()) return;
    const idle = isIdle(ms);
    if (idle === get().idle) return;
    set({ idle });
    void pushPresence();
  }

  /** The server call's outcome, then a reload whose failure is only noted. */
  async function change(call: () => Promise<unknown>): Promise<void> {
    await call();
    await reloadAfter();
  }

  const actions: SocialActions = {
    start() {
      periods.next();
      running = true;
      void load().catch((error) => warn('social load failed', error));
      void pushPresence();
      reloadTimer ??= setInterval(() => {
        void pushPresence();
        void load().catch((error) => warn('social reload failed', error));
      }, RELOAD_INTERVAL_MS);
      if (!deps.inShell && !stopActivity) {
        stopActivity = deps.onActivity(() => {
          lastActivity = deps.now();
        });
      }
      idleTimer ??= setInterval(() => void probeIdle(), IDLE_POLL_MS);
      unsubscribe?.();
      unsubscribe = api().subscribe(onFrame);
    },
    stop() {
      periods.next();
      running = false;
      void api()
        .clearPresence()
        .catch(() => {});
      if (reloadTimer) clearInterval(reloadTimer);
      if (idleTimer) clearInterval(idleTimer);
      reloadTimer = idleTimer = null;
      unsubscribe?.();
      unsubscribe = null;
      stopActivity?.();
      stopActivity = null;
      taskbar(0);
      set(initialData());
    },
    load,
    async loadNotifications() {
      const live = periods.mark();
      try {
        const answer = await api().notifications();
        if (!live()) return;
        const items = Array.isArray(answer?.items) ? answer.items : [];
        const unread = typeof answer?.unread === 'number' ? answer.unread : 0;
        set({ notifications: items, unread });
        taskbar(unread);
      } catch {
        // The bell keeps what it shows.
      }
    },
    markSeen() {
      if (get().unread === 0) return;
      set({ unread: 0, notifications: get().notifications.map((n) => ({ ...n, unread: false })) });
      taskbar(0);
      void api()
        .markNotificationsSeen()
        .catch(() => {});
    },
    dismissNotification(key) {
      set({ notifications: get().notifications.filter((n) => n.key !== key) });
      void api()
        .dismissNotification(key)
        .catch(() => {});
    },
    clearNotifications() {
      set({ notifications: [], unread: 0 });
      taskbar(0);
      void api()
        .clearNotifications()
        .catch(() => {});
    },
    async loadFof() {
      const live = periods.mark();
      try {
        const page = await api().friendsOfFriends();
        if (!live()) return;
        const fof = fofEntries(page?.friendsOfFriends);
        set({ fof, fofTotal: typeof page?.total === 'number' ? page.total : fof.length });
      } catch {
        // Suggestions only refresh.
      }
    },
    dismissSuggestion(userId) {
      set({ suggestions: get().suggestions.filter((s) => s.userId !== userId) });
      void api()
        .dismissSuggestion(userId)
        .catch(() => {});
    },
    async loadIcons(gameId) {
      const live = periods.mark();
      const known = ownEntry(get().icons, gameId) ?? {};
      const { incoming, outgoing } = get().requests;
      const ids = [...new Set([...incoming, ...outgoing].map((r) => r.userId))].filter((id) => ownEntry(known, id) === undefined);
      if (ids.length === 0) return;
      let found: IdMap<GameIcon> = {};
      try {
        for (let i = 0; i < ids.length; i += ICON_SLICE) {
          const rows = await api().gameProfiles(gameId, ids.slice(i, i + ICON_SLICE));
          for (const row of Array.isArray(rows) ? rows : []) {
            if (row && typeof row.userId === 'string') {
              found = withEntry(found, row.userId, { iconUrl: row.iconUrl ?? null, namecardUrl: row.namecardUrl ?? null });
            }
          }
        }
      } catch {
        return;
      }
      if (!live()) return;
      const merged = { ...(ownEntry(get().icons, gameId) ?? {}) };
      for (const [id, icon] of Object.entries(found)) Object.defineProperty(merged, id, { value: icon, enumerable: true, writable: true, configurable: true });
      set({ icons: withEntry(get().icons, gameId, merged) });
    },
    setStatus(status) {
      set({ status });
      presenceSeq++;
      const { playing, idle } = get();
      void api()
        .putPresence({ status, playing, idle, manual: true })
        .catch(() => {});
    },
    setPlaying(gameId) {
      set({ playing: gameId });
      void pushPresence();
    },
    async addFriend(text) {
      const parsed = parsePlayerTag(text);
      if (parsed.kind === 'error') return { ok: false, message: parsed.message, code: 'input' };
      let answer;
      try {
        answer = await api().sendFriendRequest(parsed.tag);
      } catch (error) {
        const code = error instanceof ApiError ? error.code : 'unknown';
        return { ok: false, code, message: addFriendErrorText(code, parsed.tag) };
      }
      await reloadAfter();
      const tag = typeof answer?.playerTag === 'string' ? answer.playerTag : parsed.tag;
      if (answer?.status === 'accepted') return { ok: true, message: `You and ${namePart(tag)} are now friends.` };
      return { ok: true, message: `Friend request sent to ${tag}.` };
    },
    accept: (id) => change(() => api().acceptRequest(id)),
    decline: (id) => change(() => api().declineRequest(id)),
    cancel: (id) => change(() => api().cancelRequest(id)),
    async setFavorite(userId, on) {
      const live = periods.mark();
      get().patchFriend(userId, { isFavorite: on });
      try {
        await api().favoriteFriend(userId, on);
      } catch {
        if (live()) get().patchFriend(userId, { isFavorite: !on });
      }
    },
    remove: (userId) => change(() => api().removeFriend(userId)),
    block: (userId) => change(() => api().block(userId)),
    async realIdRequest(userId) {
      const answer = await api().realIdRequest(userId);
      await reloadAfter();
      return answer;
    },
    realIdRemove: (userId) => change(() => api().realIdRemove(userId)),
    realIdAccept: (id) => change(() => api().realIdAccept(id)),
    realIdDecline: (id) => change(() => api().realIdDecline(id)),
    realIdCancel: (id) => change(() => api().realIdCancel(id)),
    focusRequests() {
      store.setState({ requestsFocus: get().requestsFocus + 1 });
    },
    patchFriend(userId, patch) {
      const friends = get().friends;
      if (!friends.some((f) => f.userId === userId)) return;
      set({ friends: friends.map((f) => (f.userId === userId ? { ...f, ...patch } : f)) });
    },
  };

  store = createStore<SocialState>()(() => ({ ...initialData(), requestsFocus: 0, ...actions }));
  return store;
}
