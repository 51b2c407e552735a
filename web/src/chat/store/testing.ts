// A chat server for the store's tests: every request waits until the test answers it (or a
// standing answer is set), every frame sent is kept, and frames are played to the subscriber.
import type { Backend } from '../../api/client';
import type { Friend, SocketFrame, SocketListener } from '../../api/records';
import { createPrefsStore, type PrefsStorage } from '../../prefs/store';
import type { ChatMessage } from '../rules';
import { friendRecord } from '../../testing/socialServer';
import { createChatStore, type ChatDeps } from './chatStore';

type Op = 'history' | 'conversations' | 'players' | 'uploadImage' | 'report';

interface Pending {
  op: Op;
  args: unknown;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

export class FakeChatServer {
  readonly pending: Pending[] = [];
  readonly frames: SocketFrame[] = [];
  readonly standing: Partial<Record<Op, (args: never) => unknown>> = {};
  listener: SocketListener | null = null;
  socketOpen = true;

  private call(op: Op, args: unknown): Promise<never> {
    const answer = this.standing[op] as ((args: unknown) => unknown) | undefined;
    if (answer) return Promise.resolve().then(() => answer(args)) as Promise<never>;
    return new Promise((resolve, reject) => this.pending.push({ op, args, resolve, reject }));
  }

  /** Answers the oldest waiting request of that kind (that `match` accepts). */
  answer(op: Op, value: unknown, match: (args: never) => boolean = () => true): unknown {
    const at = this.pending.findIndex((p) => p.op === op && match(p.args as never));
    if (at < 0) throw new Error(`no waiting ${op} request`);
    const [p] = this.pending.splice(at, 1);
    if (value instanceof Error) p.reject(value);
    else p.resolve(value);
    return p.args;
  }

  waiting(op: Op): unknown[] {
    return this.pending.filter((p) => p.op === op).map((p) => p.args);
  }

  push(frame: SocketFrame): void {
    this.listener?.(frame);
  }

  sent(type: string): SocketFrame[] {
    return this.frames.filter((f) => f.type === type);
  }

  backend(): Backend {
    const api: Partial<Backend> = {
      history: (q) => this.call('history', q),
      conversations: () => this.call('conversations', null),
      players: (ids) => this.call('players', ids),
      uploadImage: (file) => this.call('uploadImage', file),
      report: (r) => this.call('report', r),
      sendFrame: (frame) => {
        this.frames.push(frame);
        return this.socketOpen;
      },
      subscribe: (listener) => {
        this.listener = listener;
        return () => {
          if (this.listener === listener) this.listener = null;
        };
      },
    };
    return api as Backend;
  }
}

export class MemoryStorage implements PrefsStorage {
  readonly items = new Map<string, string>();
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
  json(key: string): unknown {
    const text = this.items.get(key);
    return text === undefined ? undefined : JSON.parse(text);
  }
}

export function friend(userId: string, playerTag: string, patch: Partial<Friend> = {}): Friend {
  return friendRecord(userId, { playerTag, ...patch });
}

export function chatMessage(id: string, patch: Partial<ChatMessage> = {}): ChatMessage {
  return {
    id,
    channel: 'global',
    dmPeerId: null,
    senderId: 'u-b',
    text: `text of ${id}`,
    attachment: null,
    clientMessageId: null,
    sentAt: '2026-01-01T10:00:00.000Z',
    origin: 'launcher',
    ...patch,
  };
}

/** A direct message from the peer to me, at second `n` after a fixed start. */
export function fromPeer(id: string, peer: string, me: string, n = 0, patch: Partial<ChatMessage> = {}): ChatMessage {
  return chatMessage(id, { channel: 'dm', senderId: peer, dmPeerId: me, sentAt: new Date(Date.UTC(2026, 0, 1, 10) + n * 1000).toISOString(), ...patch });
}

export function chatHarness(over: Partial<ChatDeps> = {}) {
  const server = new FakeChatServer();
  const storage = new MemoryStorage();
  const prefs = createPrefsStore(() => storage);
  const friends: Friend[] = [];
  const effects = {
    toasts: [] as Array<{ title: string; body: string; link: string }>,
    sounds: [] as number[],
    attention: 0,
    opened: [] as boolean[],
    closed: 0,
    focused: false,
    playing: false,
  };
  const store = createChatStore({
    api: () => server.backend(),
    prefs,
    social: { friends: () => friends, playing: () => effects.playing },
    inShell: true,
    focused: () => effects.focused,
    toast: (title, body, link) => effects.toasts.push({ title, body, link }),
    requestAttention: async () => {
      effects.attention++;
    },
    openWindow: (focus) => effects.opened.push(focus),
    closeWindow: () => effects.closed++,
    playSound: (volume) => effects.sounds.push(volume),
    storage: () => storage,
    now: Date.now,
    ...over,
  });
  return { server, storage, prefs, friends, effects, store };
}
