// The chat window's only link to the main window: it keeps the last snapshot, turns actions into
// channel messages and waits up to 20 s for the answers to requests.
import { createStore, type StoreApi } from 'zustand/vanilla';
import { ownEntry, type IdMap } from '../../common/ownMap';
import { traceMark } from '../../common/traceMark';
import { displayName, GLOBAL_KEY, namePart, peerOfKey, type ChatAttachment, type NameBook } from '../rules';
import type { ChatConversation } from '../store/chatStore';
import type { ChatSnapshot, ConversationSummary } from '../store/snapshot';
import type { ChatChannel } from '../window/channel';
import { UNREADABLE_IMAGE_TEXT } from '../window/dataUrl';
import { isHostMessage, type WindowMessage } from '../window/protocol';

export const REQUEST_TIMEOUT_MS = 20_000;
export const NO_ANSWER_TEXT = 'The main Tarnwick window did not answer. Is it still open?';

export interface ChatWindowState {
  snap: ChatSnapshot | null;
  /** The key the user chose that the main window has not confirmed yet. */
  picked: string | null;
}

export interface ChatPerson {
  id: string;
  name: string;
  avatar: string | null;
  status: string;
}

export interface WindowModelDeps {
  channel: ChatChannel<WindowMessage, unknown>;
  hasFocus(): boolean;
  onFocusChange(listener: (focused: boolean) => void): () => void;
  onUnload(listener: () => void): () => void;
  closeSelf(): void;
  readDataUrl(file: Blob): Promise<string>;
}

const EMPTY_GLOBAL: ConversationSummary = { key: GLOBAL_KEY, peerId: null, unread: 0, last: null };

function nameBookOf(snap: ChatSnapshot): NameBook {
  return {
    me: snap.me,
    meName: snap.meTag,
    friendTag: (id) => ownEntry(snap.people, id)?.tag ?? null,
    takenNames: () => {
      const names = new Set(Object.values(snap.people).map((p) => namePart(p.tag).toLowerCase()));
      if (snap.meTag) names.add(snap.meTag.toLowerCase());
      return names;
    },
    strangerTag: (id) => ownEntry(snap.names, id)?.playerTag ?? null,
  };
}

export function chatPerson(snap: ChatSnapshot | null, id: string): ChatPerson {
  if (!snap) return { id, name: 'Player', avatar: null, status: 'offline' };
  if (id === snap.me) return { id, name: snap.meTag || 'You', avatar: null, status: 'online' };
  const friend = ownEntry(snap.people, id);
  const name = displayName(id, nameBookOf(snap));
  if (friend) return { id, name, avatar: friend.avatar, status: friend.status };
  return { id, name, avatar: ownEntry(snap.names, id)?.avatarUrl ?? null, status: 'offline' };
}

export function globalOf(state: ChatWindowState): ConversationSummary {
  return state.snap?.global ?? EMPTY_GLOBAL;
}

export function activeKeyOf(state: ChatWindowState): string {
  return state.picked ?? state.snap?.active ?? GLOBAL_KEY;
}

export function conversationOf(state: ChatWindowState, key: string): ChatConversation | null {
  const conv = state.snap?.conv;
  return conv && key === activeKeyOf(state) && conv.key === key ? conv : null;
}

export function typingNamesOf(snap: ChatSnapshot | null, key: string, now: number): string[] {
  const peer = peerOfKey(key);
  if (!snap || !peer) return [];
  const until = ownEntry(snap.typing as IdMap<number>, peer);
  return until !== undefined && until > now ? [chatPerson(snap, peer).name] : [];
}

export interface ChatWindowModel {
  store: StoreApi<ChatWindowState>;
  select(key: string): void;
  retry(key: string, clientMessageId: string): void;
  noteTyping(key: string): void;
  markRead(key: string): void;
  loadMore(key: string): void;
  send(key: string, message: { text: string; attachment?: ChatAttachment | null }): Promise<string | null>;
  sendImage(key: string, file: Blob): Promise<string | null>;
  report(messageId: string, reason: string, note: string): Promise<string | null>;
  stop(): void;
}

export function createChatWindowModel(deps: WindowModelDeps): ChatWindowModel {
  const store = createStore<ChatWindowState>()(() => ({ snap: null, picked: null }));
  const pending = new Map<string, { resolve(error: string | null): void; timer: ReturnType<typeof setTimeout> }>();
  let counter = 0;
  const post = (m: WindowMessage) => deps.channel.post(m);

  const stopListening = deps.channel.listen((message) => {
    if (!isHostMessage(message)) return;
    if (message.t === 'state') {
      if (!store.getState().snap) traceMark('tw-chat-first-state');
      const picked = store.getState().picked;
      store.setState({ snap: message.snap, picked: picked === message.snap.active ? null : picked });
    } else if (message.t === 'result') {
      const waiting = pending.get(message.id);
      if (!waiting) return;
      pending.delete(message.id);
      clearTimeout(waiting.timer);
      waiting.resolve(typeof message.error === 'string' ? message.error : null);
    } else if (message.t === 'bye') {
      deps.closeSelf();
    }
  });
  post({ from: 'win', t: 'hello', focused: deps.hasFocus() });
  traceMark('tw-chat-hello-sent');
  const stopFocus = deps.onFocusChange((on) => post({ from: 'win', t: 'focus', on }));
  const stopUnload = deps.onUnload(() => post({ from: 'win', t: 'closed' }));

  function request(make: (id: string) => WindowMessage): Promise<string | null> {
    const id = `r${++counter}`;
    return new Promise((resolve) => {
      const timer = setTimeout(() => {
        pending.delete(id);
        resolve(NO_ANSWER_TEXT);
      }, REQUEST_TIMEOUT_MS);
      pending.set(id, { resolve, timer });
      post(make(id));
    });
  }

  return {
    store,
    select(key) {
      store.setState({ picked: key });
      post({ from: 'win', t: 'select', key });
    },
    retry: (key, clientMessageId) => post({ from: 'win', t: 'retry', key, clientMessageId }),
    noteTyping: (key) => post({ from: 'win', t: 'typing', key }),
    markRead: (key) => post({ from: 'win', t: 'read', key }),
    loadMore: (key) => post({ from: 'win', t: 'more', key }),
    send: (key, message) =>
      request((id) => ({ from: 'win', t: 'send', key, text: message.text, ...(message.attachment ? { attachment: message.attachment } : {}), id })),
    async sendImage(key, file) {
      let dataUrl: string;
      try {
        dataUrl = await deps.readDataUrl(file);
      } catch {
        return UNREADABLE_IMAGE_TEXT;
      }
      return request((id) => ({ from: 'win', t: 'image', key, dataUrl, id }));
    },
    report: (messageId, reason, note) =>
      request((id) => ({ from: 'win', t: 'report', key: activeKeyOf(store.getState()), messageId, reason, note, id })),
    stop() {
      stopListening();
      stopFocus();
      stopUnload();
      for (const w of pending.values()) clearTimeout(w.timer);
      pending.clear();
    },
  };
}
