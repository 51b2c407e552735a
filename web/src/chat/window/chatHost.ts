// The main window's side of the chat window: snapshots at most every 80 ms while the window is
// open, and the window's messages turned into store actions. Every relayed request is checked
// here, since the chat window's page is not trusted with anything the main window decides.
import type { StoreApi } from 'zustand/vanilla';
import { traceMark } from '../../common/traceMark';
import { gifAttachment, type ChatAttachment } from '../rules';
import type { ChatState } from '../store/chatStore';
import type { ChatChannel } from './channel';
import { decodeImageDataUrl } from './dataUrl';
import { isChatWindowMessage, isReportReason, isShortId, type HostMessage, type WindowMessage } from './protocol';

export const SNAPSHOT_GAP_MS = 80;
export const BAD_REQUEST_TEXT = 'Something went wrong, try again.';
export const GIF_REFUSED_TEXT = 'That GIF cannot be sent.';

export interface ChatHostHooks {
  /** Called when the window is gone: its destroyed event, or an opening that failed. */
  onChatWindowClosed: (() => void) | null;
}

export interface ChatHostDeps {
  channel: () => ChatChannel<HostMessage, unknown>;
  chat: StoreApi<ChatState>;
  /** Calls the listener whenever the social store's friends change; answers its stop. */
  onFriendsChanged: (listener: () => void) => () => void;
  hooks: ChatHostHooks;
  /** Only the preview outside the shell vouches for GIF addresses (its own placeholders). */
  trustGifs: boolean;
}

/** The attachment a relayed "send" may carry: none, or a GIF whose addresses pass the rule. */
function relayedAttachment(value: unknown, trustGifs: boolean): { ok: true; attachment: ChatAttachment | null } | { ok: false } {
  if (value === undefined || value === null) return { ok: true, attachment: null };
  if (typeof value !== 'object') return { ok: false };
  const a = value as Partial<ChatAttachment>;
  if (a.kind !== 'gif' || typeof a.url !== 'string' || typeof a.previewUrl !== 'string') return { ok: false };
  const attachment = gifAttachment(a.url, a.previewUrl, trustGifs);
  return attachment ? { ok: true, attachment } : { ok: false };
}

let running: (() => void) | null = null;

export function startChatHost(deps: ChatHostDeps): () => void {
  if (running) return running;
  const channel = deps.channel();
  const chat = deps.chat;
  let timer: ReturnType<typeof setTimeout> | null = null;

  const post = (message: HostMessage) => channel.post(message);
  const answer = (id: string, error: string | null) => post({ from: 'host', t: 'result', id, error });

  function sendSnapshot(): void {
    if (timer) clearTimeout(timer);
    timer = null;
    if (chat.getState().windowOpen) post({ from: 'host', t: 'state', snap: chat.getState().snapshot() });
  }

  function scheduleSnapshot(): void {
    timer ??= setTimeout(sendSnapshot, SNAPSHOT_GAP_MS);
  }

  async function request(m: WindowMessage & { id: string }, run: () => string | null | Promise<string | null>): Promise<void> {
    let error: string | null;
    try {
      error = await run();
    } catch {
      error = BAD_REQUEST_TEXT;
    }
    answer(m.id, error);
  }

  function act(m: WindowMessage): void {
    const s = chat.getState();
    switch (m.t) {
      case 'hello':
        s.setWindow(true, m.focused === true);
        s.ensure(chat.getState().active);
        if (m.focused === true) chat.getState().markRead(chat.getState().active);
        traceMark('tw-chat-hello-heard');
        sendSnapshot();
        traceMark('tw-chat-first-state-sent');
        return;
      case 'closed':
        s.setWindow(false, false);
        return;
      case 'focus':
        if (!s.windowOpen) return;
        s.setWindow(true, m.on === true);
        if (m.on === true) chat.getState().markRead(chat.getState().active);
        return;
      case 'select':
        s.select(m.key);
        sendSnapshot();
        return;
      case 'send': {
        if (!isShortId(m.id)) return;
        void request(m, () => {
          if (typeof m.text !== 'string') return BAD_REQUEST_TEXT;
          const relayed = relayedAttachment(m.attachment, deps.trustGifs);
          if (!relayed.ok) return GIF_REFUSED_TEXT;
          return chat.getState().send(m.key, { text: m.text, attachment: relayed.attachment });
        });
        return;
      }
      case 'image': {
        if (!isShortId(m.id)) return;
        void request(m, () => {
          const decoded = decodeImageDataUrl(m.dataUrl);
          return decoded.ok ? chat.getState().sendImage(m.key, decoded.blob) : decoded.error;
        });
        return;
      }
      case 'retry':
        if (isShortId(m.clientMessageId)) s.retry(m.key, m.clientMessageId);
        return;
      case 'typing':
        s.noteTyping(m.key);
        return;
      case 'read':
        if (s.windowFocused) s.markRead(m.key);
        return;
      case 'more':
        s.loadMore(m.key);
        return;
      case 'report': {
        if (!isShortId(m.id)) return;
        void request(m, () => {
          if (!isShortId(m.messageId) || !isReportReason(m.reason) || (m.note !== undefined && typeof m.note !== 'string')) {
            return BAD_REQUEST_TEXT;
          }
          return chat.getState().report(m.messageId, m.reason, m.note ?? '');
        });
        return;
      }
    }
  }

  const stopChat = chat.subscribe(scheduleSnapshot);
  const stopFriends = deps.onFriendsChanged(scheduleSnapshot);
  deps.hooks.onChatWindowClosed = () => chat.getState().setWindow(false, false);
  const stopListening = channel.listen((message) => {
    if (isChatWindowMessage(message, chat.getState().windowOpen)) act(message);
  });

  running = () => {
    stopListening();
    stopChat();
    stopFriends();
    if (timer) clearTimeout(timer);
    deps.hooks.onChatWindowClosed = null;
    running = null;
  };
  return running;
}
