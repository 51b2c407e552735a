// A games server for the social tests: each operation answers what the test set (a value, an
// error, or a function), every call is recorded, and the socket's subscribers can be played to.
import type { Backend } from '../api/client';
import type { Friend, FriendRequest, SocketFrame, SocketListener } from '../api/records';
import { createPrefsStore, type PrefsStorage } from '../prefs/store';
import { createSocialStore, type SocialDeps } from '../social/socialStore';

type Handler = (...args: never[]) => unknown;

export class SocialServer {
  readonly calls: Array<[string, unknown[]]> = [];
  readonly listeners = new Set<SocketListener>();
  subscriptions = 0;
  answers: Record<string, unknown> = {
    friends: [],
    friendRequests: { incoming: [], outgoing: [] },
    suggestions: [],
    friendsOfFriends: { friendsOfFriends: [], total: 0 },
    notifications: { items: [], unread: 0 },
    putPresence: { status: 'online', playing: null },
  };

  named(name: string): unknown[] {
    return this.calls.filter(([n]) => n === name).map(([, a]) => a);
  }

  play(frame: SocketFrame): void {
    for (const l of [...this.listeners]) l(frame);
  }

  asBackend(): Backend {
    return new Proxy({} as Backend, {
      get: (_t, prop: string) => {
        if (prop === 'subscribe') {
          return (l: SocketListener) => {
            this.subscriptions++;
            this.listeners.add(l);
            return () => this.listeners.delete(l);
          };
        }
        return async (...args: unknown[]) => {
          this.calls.push([prop, args]);
          const a = this.answers[prop];
          if (a instanceof Error) throw a;
          if (typeof a === 'function') return (a as Handler)(...(args as never[]));
          return a === undefined ? undefined : structuredClone(a);
        };
      },
    });
  }
}

export function memoryStorage(initial: Record<string, string> = {}): PrefsStorage & { removeItem(k: string): void; data: Record<string, string> } {
  const data = { ...initial };
  return {
    data,
    getItem: (k) => (Object.hasOwn(data, k) ? data[k] : null),
    setItem: (k, v) => {
      data[k] = v;
    },
    removeItem: (k) => {
      delete data[k];
    },
  };
}

export function request(id: string, over: Partial<FriendRequest> = {}): FriendRequest {
  return { id, userId: `u-${id}`, playerTag: `Peer${id}#1000`, avatarUrl: null, createdAt: '2026-03-10T10:00:00Z', source: 'launcher', ...over };
}

export function friendRecord(userId: string, over: Partial<Friend> = {}): Friend {
  return {
    userId,
    playerTag: `${userId.replace('u-', '')}#1111`,
    avatarUrl: null,
    status: 'online',
    playing: null,
    lastSeen: null,
    awaySince: null,
    activity: null,
    games: {},
    isFavorite: false,
    note: null,
    ...over,
  };
}

export function socialFixture(over: Partial<SocialDeps> = {}) {
  const server = new SocialServer();
  const prefs = createPrefsStore(() => memoryStorage());
  const toasts: Array<[string, string, string]> = [];
  const badges: number[] = [];
  let focused = false;
  const store = createSocialStore({
    api: () => server.asBackend(),
    prefs,
    inShell: true,
    toast: (title, body, link) => toasts.push([title, body, link]),
    setBadge: (n) => badges.push(n),
    hostIdleMs: async () => 0,
    focused: () => focused,
    onActivity: () => () => {},
    now: Date.now,
    warn: () => {},
    ...over,
  });
  return {
    server,
    store,
    prefs,
    toasts,
    badges,
    setFocused(on: boolean) {
      focused = on;
    },
  };
}
