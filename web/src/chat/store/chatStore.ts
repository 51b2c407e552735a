// The main window's chat: conversations and their history pages, the socket's chat frames,
// sending with its acknowledgement watch, typing, read markers, the order of direct
// conversations, unread counts, strangers' names and the alerts of new direct messages. The chat
// window sees it only through snapshots. Everything that belongs to one signed-in period is
// tagged with it: an answer or a timer of an earlier period changes nothing.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Backend } from '../../api/client';
import { ApiError } from '../../api/errors';
import type { Friend, PlayerCard, SocketFrame } from '../../api/records';
import { isPlainObject, ownEntry, putEntry, withEntry, withoutEntry, type IdMap } from '../../common/ownMap';
import { chatLink } from '../../links/deepLinks';
import type { PrefsState } from '../../prefs/store';
import {
  applyAck,
  conversationKey,
  countUnread,
  displayName,
  dmKey,
  GLOBAL_KEY,
  IMAGES_DM_ONLY_TEXT,
  isChatKey,
  markSendFailed,
  mergeMessages,
  namePart,
  newClientMessageId,
  peerOfKey,
  PEER_ID_PATTERN,
  validateMessage,
  type ChatAttachment,
  type ChatMessage,
  type NameBook,
  type OutgoingMessage,
} from '../rules';
import { loadMarkers, loadPeers, saveMarkers, savePeers, type ChatStorage } from './chatRecords';
import { NOT_CONFIRMED_TEXT, NOT_CONNECTED_TEXT, sendErrorText } from './sendErrors';
import type { ChatSnapshot, ConversationSummary } from './snapshot';

export const ACK_TIMEOUT_MS = 15_000;
export const TYPING_SEND_GAP_MS = 3_000;
export const TYPING_SHOW_MS = 5_000;
export const NAME_BATCH_MS = 120;
export const TYPING_SWEEP_MS = 1_000;
export const PAGE_GLOBAL = 100;
export const PAGE_DM = 50;
export const KEEP_GLOBAL = 100;
export const KEEP_DM = 2_000;
export const KEEP_DM_LIVE = 400;
export const REPORT_NOTE_MAX = 500;

const GENERIC_ERROR = 'Something went wrong, try again.';
const LOCAL_PREFIX = 'local-';

export interface ChatConversation {
  key: string;
  peerId: string | null;
  messages: ChatMessage[];
  loaded: boolean;
  loading: boolean;
  hasMore: boolean;
  unread: number;
  lastReadId?: string;
}

export interface ChatData {
  me: string;
  meName: string;
  convos: IdMap<ChatConversation>;
  dmOrder: string[];
  active: string;
  windowOpen: boolean;
  windowFocused: boolean;
  typing: IdMap<number>;
  names: IdMap<PlayerCard>;
  unreadByPeer: IdMap<number>;
  totalUnread: number;
}

export interface ChatActions {
  start(me: string, meName: string): void;
  stop(): void;
  openChat(peer?: string | null): void;
  closeChat(): void;
  setWindow(open: boolean, focused: boolean): void;
  select(key: string): void;
  ensure(key: string): void;
  loadMore(key: string): void;
  send(key: string, message: OutgoingMessage): string | null;
  sendImage(key: string, picture: Blob): Promise<string | null>;
  retry(key: string, clientMessageId: string): void;
  noteTyping(key: string): void;
  markRead(key: string): void;
  report(messageId: string, reason: string, note: string): Promise<string | null>;
  nameOf(userId: string): string;
  snapshot(): ChatSnapshot;
}

export type ChatState = ChatData & ChatActions;

/** What the chat needs of the social store. */
export interface ChatSocial {
  friends(): readonly Friend[];
  /** A game is being played. */
  playing(): boolean;
}

export interface ChatDeps {
  api: () => Backend;
  prefs: StoreApi<PrefsState>;
  social: ChatSocial;
  inShell: boolean;
  /** Whether this window's document has the focus. */
  focused: () => boolean;
  toast: (title: string, body: string, link: string) => void;
  /** Flashes this window's taskbar button; may reject. */
  requestAttention: () => Promise<void>;
  openWindow: (focus: boolean) => void;
  closeWindow: () => void;
  playSound: (volume: number) => void;
  storage: () => ChatStorage;
  now: () => number;
  random?: () => number;
}

function emptyData(): ChatData {
  return {
    me: '',
    meName: '',
    convos: {},
    dmOrder: [],
    active: GLOBAL_KEY,
    windowOpen: false,
    windowFocused: false,
    typing: {},
    names: {},
    unreadByPeer: {},
    totalUnread: 0,
  };
}

function newConversation(key: string, lastReadId?: string): ChatConversation {
  const peerId = peerOfKey(key);
  const c: ChatConversation = { key, peerId, messages: [], loaded: false, loading: false, hasMore: peerId !== null, unread: 0 };
  if (lastReadId) c.lastReadId = lastReadId;
  return c;
}

/** A message as it must look to be kept: the fields every rule reads, of the right kinds. */
export function isChatMessage(value: unknown): value is ChatMessage {
  if (!isPlainObject(value)) return false;
  const m = value;
  return (
    typeof m.id === 'string' &&
    m.id !== '' &&
    (m.channel === 'global' || m.channel === 'dm') &&
    typeof m.senderId === 'string' &&
    typeof m.sentAt === 'string' &&
    typeof (m.text ?? '') === 'string'
  );
}

function cleanPage(page: unknown): ChatMessage[] {
  return Array.isArray(page) ? page.filter(isChatMessage).map((m) => ({ ...m, text: m.text ?? '' })) : [];
}

function copyAttachment(a: ChatAttachment): ChatAttachment {
  return { kind: a.kind, url: a.url, previewUrl: a.previewUrl };
}

/** The newest message the server knows (local echoes have no server id yet). */
function newestServerMessage(list: readonly ChatMessage[]): ChatMessage | undefined {
  for (let i = list.length - 1; i >= 0; i--) if (!list[i].id.startsWith(LOCAL_PREFIX)) return list[i];
  return undefined;
}

function oldestServerMessage(list: readonly ChatMessage[]): ChatMessage | undefined {
  return list.find((m) => !m.id.startsWith(LOCAL_PREFIX));
}

export function summaryOf(key: string, c: ChatConversation | undefined): ConversationSummary {
  return {
    key,
    peerId: c?.peerId ?? null,
    unread: c?.unread ?? 0,
    last: c && c.messages.length > 0 ? c.messages[c.messages.length - 1] : null,
  };
}

export function createChatStore(deps: ChatDeps): StoreApi<ChatState> {
  const random = deps.random ?? Math.random;
  // One number per signed-in period: whatever an earlier one started finds it changed.
  let period = 0;
  let unsubscribe: (() => void) | null = null;
  let sweep: ReturnType<typeof setInterval> | null = null;
  let namesTimer: ReturnType<typeof setTimeout> | null = null;
  const ackTimers = new Map<string, ReturnType<typeof setTimeout>>();
  const namesWanted = new Set<string>();
  const lastTypingSent = new Map<string, number>();

  const store = createStore<ChatState>()((set, get) => {
    const keepOf = (key: string) => (peerOfKey(key) ? KEEP_DM : KEEP_GLOBAL);
    const pageOf = (key: string) => (peerOfKey(key) ? PAGE_DM : PAGE_GLOBAL);

    function convo(key: string): ChatConversation {
      return ownEntry(get().convos, key) ?? newConversation(key);
    }

    function putConvo(key: string, patch: Partial<ChatConversation>): void {
      set({ convos: withEntry(get().convos, key, { ...convo(key), ...patch }) });
    }

    function recountUnread(): void {
      let total = 0;
      const byPeer: IdMap<number> = {};
      for (const c of Object.values(get().convos)) {
        if (c.unread <= 0) continue;
        total += c.unread;
        if (c.peerId) putEntry(byPeer, c.peerId, c.unread);
      }
      set({ totalUnread: total, unreadByPeer: byPeer });
    }

    function storePeers(): void {
      const { me, dmOrder } = get();
      if (me) savePeers(deps.storage(), me, dmOrder);
    }

    function storeMarkers(): void {
      const { me, convos } = get();
      if (!me) return;
      const markers: Record<string, string> = {};
      for (const c of Object.values(convos)) if (c.lastReadId) putEntry(markers, c.key, c.lastReadId);
      saveMarkers(deps.storage(), me, markers);
    }

    function bringForward(peer: string): void {
      const order = get().dmOrder;
      if (order[0] !== peer) set({ dmOrder: [peer, ...order.filter((p) => p !== peer)] });
      storePeers();
    }

    function isViewing(key: string): boolean {
      const s = get();
      return s.windowOpen && s.windowFocused && s.active === key;
    }

    function friendIds(): Set<string> {
      return new Set(deps.social.friends().map((f) => f.userId));
    }

    function nameBook(): NameBook {
      const s = get();
      const friends = deps.social.friends();
      return {
        me: s.me,
        meName: s.meName,
        friendTag: (id) => friends.find((f) => f.userId === id)?.playerTag ?? null,
        takenNames: () => {
          const names = new Set(friends.map((f) => namePart(f.playerTag).toLowerCase()));
          if (s.meName) names.add(s.meName.toLowerCase());
          return names;
        },
        strangerTag: (id) => ownEntry(s.names, id)?.playerTag ?? null,
      };
    }

    function lookupNames(ids: readonly string[]): void {
      const { me, names } = get();
      const friends = friendIds();
      const fresh = [...new Set(ids)].filter(
        (id) => id && id !== me && PEER_ID_PATTERN.test(id) && !ownEntry(names, id) && !friends.has(id),
      );
      if (fresh.length === 0) return;
      if (namesTimer) clearTimeout(namesTimer);
      for (const id of fresh) namesWanted.add(id);
      const started = period;
      namesTimer = setTimeout(() => {
        namesTimer = null;
        const batch = [...namesWanted];
        deps
          .api()
          .players(batch)
          .then(
            (cards) => {
              if (started !== period || !Array.isArray(cards)) return;
              let found = get().names;
              for (const card of cards) {
                if (!isPlainObject(card) || typeof card.userId !== 'string' || !batch.includes(card.userId)) continue;
                if (typeof card.playerTag !== 'string') continue;
                found = withEntry(found, card.userId, {
                  userId: card.userId,
                  playerTag: card.playerTag,
                  avatarUrl: typeof card.avatarUrl === 'string' ? card.avatarUrl : null,
                });
                namesWanted.delete(card.userId);
              }
              set({ names: found });
            },
            () => {
              // The ids stay wanted and go with the next batch.
            },
          );
      }, NAME_BATCH_MS);
    }

    function failEcho(key: string, clientMessageId: string, error: string): void {
      const c = ownEntry(get().convos, key);
      if (c) putConvo(key, { messages: markSendFailed(c.messages, clientMessageId, error) });
    }

    function transmitMessage(message: ChatMessage): void {
      const key = conversationKey(message, get().me);
      const cmid = message.clientMessageId ?? '';
      const frame: SocketFrame = { type: 'send', channel: message.channel };
      if (message.channel === 'dm') frame.dmPeerId = message.dmPeerId;
      frame.text = message.text;
      if (message.attachment) frame.attachment = copyAttachment(message.attachment);
      frame.clientMessageId = cmid;
      if (!deps.api().sendFrame(frame)) {
        failEcho(key, cmid, NOT_CONNECTED_TEXT);
        return;
      }
      const old = ackTimers.get(cmid);
      if (old) clearTimeout(old);
      ackTimers.set(
        cmid,
        setTimeout(() => {
          ackTimers.delete(cmid);
          failEcho(key, cmid, NOT_CONFIRMED_TEXT);
        }, ACK_TIMEOUT_MS),
      );
    }

    function dropAckTimer(clientMessageId: unknown): void {
      if (typeof clientMessageId !== 'string') return;
      const timer = ackTimers.get(clientMessageId);
      if (timer) clearTimeout(timer);
      ackTimers.delete(clientMessageId);
    }

    /** The server's peers first, then the known order; each id at its first place. */
    function mergePeers(list: unknown): string[] | null {
      if (!Array.isArray(list)) return null;
      const server = list
        .map((c) => (isPlainObject(c) ? c.peerId : null))
        .filter((p): p is string => typeof p === 'string' && PEER_ID_PATTERN.test(p) && p !== get().me);
      const order = [...new Set([...server, ...get().dmOrder])];
      let convos = get().convos;
      const markers = loadMarkers(deps.storage(), get().me);
      for (const peer of order) {
        const key = dmKey(peer);
        if (!ownEntry(convos, key)) convos = withEntry(convos, key, newConversation(key, ownEntry(markers, key)));
      }
      set({ dmOrder: order, convos });
      storePeers();
      return server;
    }

    function notifyIncoming(key: string, sender: string, text: string): void {
      if (!peerOfKey(key)) return;
      const p = deps.prefs.getState().p;
      const playing = deps.social.playing();
      const s = get();
      if (p.sounds && !(p.soundMuteGame && playing) && !isViewing(key)) deps.playSound(p.soundVol);
      if (p.chatPopouts && !(p.chatHideWhenPlaying && playing) && !s.windowOpen) {
        get().ensure(key);
        set({ active: key });
        deps.openWindow(false);
      }
      const background = deps.inShell && !deps.focused();
      if (p.chatFlash && background) deps.requestAttention().catch(() => {});
      if (p.toasts && background && !(p.toastHideGame && playing)) {
        deps.toast(get().nameOf(sender), text || 'Sent an attachment', chatLink(sender));
      }
    }

    function onMessage(value: unknown): void {
      if (!isChatMessage(value)) return;
      const message: ChatMessage = { ...value, text: value.text ?? '' };
      const me = get().me;
      const key = conversationKey(message, me);
      // A direct message of mine without its recipient has no conversation to go to.
      if (!isChatKey(key)) return;
      const mine = message.senderId === me;
      const peer = peerOfKey(key);
      if (peer) bringForward(peer);
      const c = convo(key);
      const known = c.messages.some((m) => m.id === message.id);
      const viewing = isViewing(key);
      putConvo(key, {
        messages: mergeMessages(c.messages, [message], peer ? KEEP_DM_LIVE : KEEP_GLOBAL),
        unread: c.unread + (!mine && !known && !viewing ? 1 : 0),
      });
      if (!mine) {
        lookupNames([message.senderId]);
        if (ownEntry(get().typing, message.senderId) !== undefined) set({ typing: withoutEntry(get().typing, message.senderId) });
        if (viewing) get().markRead(key);
        else notifyIncoming(key, message.senderId, message.text);
      }
      recountUnread();
    }

    function onFrame(frame: SocketFrame): void {
      if (!get().me || !isPlainObject(frame)) return;
      switch (frame.type) {
        case 'ready':
          if (frame.resumed === true) void refreshConversations();
          return;
        case 'message':
          onMessage(frame.message);
          return;
        case 'message_ack': {
          if (typeof frame.clientMessageId !== 'string' || typeof frame.id !== 'string' || typeof frame.sentAt !== 'string') return;
          dropAckTimer(frame.clientMessageId);
          const ack = { clientMessageId: frame.clientMessageId, id: frame.id, sentAt: frame.sentAt };
          let convos = get().convos;
          for (const c of Object.values(convos)) {
            if (c.messages.some((m) => m.clientMessageId === ack.clientMessageId && m.status === 'sending')) {
              convos = withEntry(convos, c.key, { ...c, messages: applyAck(c.messages, ack) });
            }
          }
          set({ convos });
          return;
        }
        case 'message_error': {
          dropAckTimer(frame.clientMessageId);
          if (typeof frame.clientMessageId !== 'string' || !frame.clientMessageId) return;
          const text = sendErrorText(frame.code, frame.message, frame.retryAfterSeconds);
          let convos = get().convos;
          for (const c of Object.values(convos)) {
            const messages = markSendFailed(c.messages, frame.clientMessageId, text);
            if (messages.some((m, i) => m !== c.messages[i])) convos = withEntry(convos, c.key, { ...c, messages });
          }
          set({ convos });
          return;
        }
        case 'message_deleted': {
          if (typeof frame.id !== 'string') return;
          const key = frame.channel === 'global' ? GLOBAL_KEY : typeof frame.dmPeerId === 'string' ? dmKey(frame.dmPeerId) : '';
          const c = isChatKey(key) ? ownEntry(get().convos, key) : undefined;
          if (c && c.messages.some((m) => m.id === frame.id)) {
            putConvo(key, { messages: c.messages.filter((m) => m.id !== frame.id) });
            recountUnread();
          }
          return;
        }
        case 'typing':
          if (typeof frame.userId === 'string' && frame.userId && frame.userId !== get().me) {
            set({ typing: withEntry(get().typing, frame.userId, deps.now() + TYPING_SHOW_MS) });
          }
          return;
        default:
          return;
      }
    }

    async function refreshConversations(): Promise<void> {
      const started = period;
      const me = get().me;
      const current = () => started === period && get().me === me;
      try {
        const list = await deps.api().conversations();
        if (!current()) return;
        mergePeers(list);
      } catch {
        // The known order stays.
      }
      if (!current()) return;
      await Promise.all(
        Object.keys(get().convos).map(async (key) => {
          const c = convo(key);
          if (!c.loaded) {
            get().loadMore(key);
            return;
          }
          const peer = peerOfKey(key);
          let page: ChatMessage[];
          try {
            page = cleanPage(
              await deps.api().history({ channel: peer ? 'dm' : 'global', ...(peer ? { dmPeerId: peer } : {}), limit: pageOf(key) }),
            );
          } catch {
            return;
          }
          if (!current()) return;
          for (const m of page) if (m.senderId === me && m.clientMessageId && ackTimers.has(m.clientMessageId)) dropAckTimer(m.clientMessageId);
          const now = convo(key);
          // A full page that shares nothing with what is kept leaves a gap behind it: start over
          // from the newest page, so paging back fills the gap instead of hiding it.
          const ids = new Set(page.map((m) => m.id));
          const gap = page.length >= pageOf(key) && !now.messages.some((m) => ids.has(m.id));
          const base = gap ? now.messages.filter((m) => m.id.startsWith(LOCAL_PREFIX)) : now.messages;
          const whole = mergeMessages(base, page);
          const messages = whole.length > keepOf(key) ? whole.slice(whole.length - keepOf(key)) : whole;
          putConvo(key, {
            messages,
            unread: countUnread(whole, me, now.lastReadId),
            hasMore: gap && peer ? true : now.hasMore,
          });
          lookupNames(page.map((m) => m.senderId));
        }),
      );
      if (current()) recountUnread();
    }

    function stopTimers(): void {
      if (sweep) clearInterval(sweep);
      sweep = null;
      if (namesTimer) clearTimeout(namesTimer);
      namesTimer = null;
      for (const timer of ackTimers.values()) clearTimeout(timer);
      ackTimers.clear();
      namesWanted.clear();
      lastTypingSent.clear();
    }

    return {
      ...emptyData(),

      start(me, meName) {
        period++;
        stopTimers();
        unsubscribe?.();
        unsubscribe = null;
        const storage = deps.storage();
        const markers = loadMarkers(storage, me);
        const peers = loadPeers(storage, me).filter((p) => p !== me);
        let convos: IdMap<ChatConversation> = {};
        for (const peer of peers) convos = withEntry(convos, dmKey(peer), newConversation(dmKey(peer), ownEntry(markers, dmKey(peer))));
        convos = withEntry(convos, GLOBAL_KEY, newConversation(GLOBAL_KEY, ownEntry(markers, GLOBAL_KEY)));
        set({ ...emptyData(), me, meName, convos, dmOrder: peers });
        unsubscribe = deps.api().subscribe(onFrame);
        sweep = setInterval(() => {
          const now = deps.now();
          const typing = get().typing;
          const kept = Object.entries(typing).filter(([, until]) => until > now);
          if (kept.length !== Object.keys(typing).length) set({ typing: Object.fromEntries(kept) });
        }, TYPING_SWEEP_MS);
        const started = period;
        deps
          .api()
          .conversations()
          .then(
            (list) => {
              if (started !== period) return;
              const server = mergePeers(list);
              for (const peer of server ?? []) get().loadMore(dmKey(peer));
            },
            () => {},
          );
        get().loadMore(GLOBAL_KEY);
        for (const peer of peers) get().loadMore(dmKey(peer));
      },

      stop() {
        period++;
        unsubscribe?.();
        unsubscribe = null;
        stopTimers();
        set(emptyData());
        deps.closeWindow();
      },

      openChat(peer) {
        if (!get().me) return;
        if (peer && PEER_ID_PATTERN.test(peer) && peer !== get().me) {
          const key = dmKey(peer);
          get().ensure(key);
          bringForward(peer);
          set({ active: key });
        } else {
          get().ensure(get().active);
        }
        deps.openWindow(true);
      },

      closeChat() {
        deps.closeWindow();
      },

      setWindow(open, focused) {
        const s = get();
        const nextFocused = open && focused;
        if (s.windowOpen !== open || s.windowFocused !== nextFocused) set({ windowOpen: open, windowFocused: nextFocused });
      },

      select(key) {
        if (!isChatKey(key) || !get().me) return;
        get().ensure(key);
        set({ active: key });
        get().markRead(key);
      },

      ensure(key) {
        if (!isChatKey(key) || !get().me) return;
        const c = ownEntry(get().convos, key);
        if (!c) set({ convos: withEntry(get().convos, key, newConversation(key)) });
        const now = convo(key);
        if (!now.loaded && !now.loading) get().loadMore(key);
      },

      loadMore(key) {
        if (!isChatKey(key) || !get().me) return;
        const c = convo(key);
        if (c.loading || (c.loaded && !c.hasMore)) return;
        putConvo(key, { loading: true });
        const peer = peerOfKey(key);
        const before = c.loaded ? oldestServerMessage(c.messages)?.id : undefined;
        const started = period;
        const me = get().me;
        deps
          .api()
          .history({
            channel: peer ? 'dm' : 'global',
            ...(peer ? { dmPeerId: peer } : {}),
            ...(before ? { before } : {}),
            limit: pageOf(key),
          })
          .then(
            (answer) => {
              if (started !== period) return;
              const page = cleanPage(answer);
              const now = convo(key);
              const whole = mergeMessages(now.messages, page);
              const keep = keepOf(key);
              putConvo(key, {
                loaded: true,
                loading: false,
                // The global channel never pages back.
                hasMore: peer ? page.length >= PAGE_DM : false,
                messages: whole.length > keep ? whole.slice(whole.length - keep) : whole,
                unread: countUnread(whole, me, now.lastReadId),
              });
              lookupNames(page.map((m) => m.senderId));
              recountUnread();
            },
            () => {
              if (started === period) putConvo(key, { loading: false });
            },
          );
      },

      send(key, message) {
        const me = get().me;
        if (!isChatKey(key) || !me) return GENERIC_ERROR;
        const peer = peerOfKey(key);
        const channel = peer ? 'dm' : 'global';
        const error = validateMessage(channel, message);
        if (error) return error;
        const cmid = newClientMessageId(deps.now, random);
        const echo: ChatMessage = {
          id: LOCAL_PREFIX + cmid,
          channel,
          dmPeerId: peer,
          senderId: me,
          text: message.text.trim(),
          attachment: message.attachment ? copyAttachment(message.attachment) : null,
          clientMessageId: cmid,
          sentAt: new Date(deps.now()).toISOString(),
          status: 'sending',
        };
        putConvo(key, { messages: mergeMessages(convo(key).messages, [echo], keepOf(key)), loaded: true });
        if (peer) bringForward(peer);
        transmitMessage(echo);
        return null;
      },

      async sendImage(key, picture) {
        if (!peerOfKey(key)) return IMAGES_DM_ONLY_TEXT;
        const started = period;
        try {
          const up = await deps.api().uploadImage(picture);
          // An upload that answers after sign-out belongs to nobody here.
          if (started !== period) return GENERIC_ERROR;
          if (!up || typeof up.url !== 'string' || typeof up.previewUrl !== 'string') return GENERIC_ERROR;
          return get().send(key, { text: '', attachment: { kind: 'image', url: up.url, previewUrl: up.previewUrl } });
        } catch (error) {
          if (error instanceof ApiError) return error.message || GENERIC_ERROR;
          if (error instanceof Error && error.message) return error.message;
          if (isPlainObject(error) && typeof error.message === 'string' && error.message) return error.message;
          return GENERIC_ERROR;
        }
      },

      retry(key, clientMessageId) {
        const c = ownEntry(get().convos, key);
        const failed = c?.messages.find((m) => m.clientMessageId === clientMessageId && m.status === 'failed');
        if (!c || !failed || !clientMessageId) return;
        const again: ChatMessage = { ...failed, status: 'sending' };
        delete again.error;
        putConvo(key, { messages: c.messages.map((m) => (m === failed ? again : m)) });
        transmitMessage(again);
      },

      noteTyping(key) {
        const peer = peerOfKey(key);
        if (!peer || !isChatKey(key) || !deps.prefs.getState().p.chatTyping) return;
        const now = deps.now();
        const last = lastTypingSent.get(peer);
        if (last !== undefined && now - last < TYPING_SEND_GAP_MS) return;
        lastTypingSent.set(peer, now);
        deps.api().sendFrame({ type: 'typing', dmPeerId: peer });
      },

      markRead(key) {
        const c = ownEntry(get().convos, key);
        if (!c) return;
        const newest = newestServerMessage(c.messages);
        if (!newest) {
          if (c.unread !== 0) {
            putConvo(key, { unread: 0 });
            recountUnread();
          }
          return;
        }
        if (c.lastReadId === newest.id && c.unread === 0) return;
        putConvo(key, { lastReadId: newest.id, unread: 0 });
        storeMarkers();
        recountUnread();
        const frame: SocketFrame = { type: 'read', channel: c.peerId ? 'dm' : 'global' };
        if (c.peerId) frame.dmPeerId = c.peerId;
        frame.lastReadId = newest.id;
        deps.api().sendFrame(frame);
      },

      async report(messageId, reason, note) {
        const trimmed = Array.from(note.trim()).slice(0, REPORT_NOTE_MAX).join('');
        try {
          await deps.api().report({ messageId, reason, ...(trimmed ? { note: trimmed } : {}) });
          return null;
        } catch (error) {
          return error instanceof ApiError && error.message ? error.message : GENERIC_ERROR;
        }
      },

      nameOf(userId) {
        return displayName(userId, nameBook());
      },

      snapshot() {
        const s = get();
        const active = ownEntry(s.convos, s.active);
        const people: ChatSnapshot['people'] = {};
        for (const f of deps.social.friends()) {
          putEntry(people, f.userId, { tag: f.playerTag, avatar: f.avatarUrl ?? null, status: f.status });
        }
        return {
          me: s.me,
          meTag: s.meName,
          active: s.active,
          conv: active ?? null,
          global: summaryOf(GLOBAL_KEY, ownEntry(s.convos, GLOBAL_KEY)),
          dms: s.dmOrder.filter((p) => ownEntry(s.convos, dmKey(p))).map((p) => summaryOf(dmKey(p), ownEntry(s.convos, dmKey(p)))),
          names: s.names,
          typing: s.typing,
          people,
        };
      },
    };
  });
  return store;
}
