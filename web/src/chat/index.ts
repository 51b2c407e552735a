// The main window's chat, created once for the page: the store over the shared client, the chat
// window's control and its host. The chat window itself uses chat/app only.
import { api } from '../api/shared';
import { toast } from '../bridge/nativeBridge';
import { prefsStore } from '../prefs/store';
import { inShell } from '../shell/env';
import { listen } from '../shell/event';
import { injectedShell } from '../shell/injected';
import { availableMonitors, createWindow, currentWindow, getWindow, primaryMonitor, ShellWindow } from '../shell/window';
import { playChatSound } from './store/chatSound';
import { createChatStore, type ChatSocial } from './store/chatStore';
import { hostChannel } from './window/channel';
import { startChatHost, type ChatHostHooks } from './window/chatHost';
import { CHAT_WINDOW_TITLE, CHAT_WINDOW_URL, createChatWindowControl, type ChatWindowShell } from './window/chatWindow';
import { CHAT_MIN_SIZE, listMonitors, readChatBounds } from './window/placement';
import { CHAT_WINDOW_LABEL } from './window/protocol';

export type { ChatSocial };

const hooks: ChatHostHooks = { onChatWindowClosed: null };

const shellWindow: ChatWindowShell = {
  exists: async () => (await getWindow(CHAT_WINDOW_LABEL)) !== null,
  async create(placement, focus) {
    await createWindow(CHAT_WINDOW_LABEL, {
      url: CHAT_WINDOW_URL,
      title: CHAT_WINDOW_TITLE,
      width: placement.w,
      height: placement.h,
      ...(placement.center ? { center: true } : { x: placement.x, y: placement.y }),
      minWidth: CHAT_MIN_SIZE.w,
      minHeight: CHAT_MIN_SIZE.h,
      resizable: true,
      decorations: false,
      focus,
    });
  },
  async reveal(focus) {
    const w = new ShellWindow(CHAT_WINDOW_LABEL);
    await w.unminimize().catch(() => {});
    await w.show().catch(() => {});
    if (focus) await w.setFocus().catch(() => {});
  },
  close: () => new ShellWindow(CHAT_WINDOW_LABEL).close(),
  listen: (event, handler) => listen(event, handler),
};

export const chatWindow = createChatWindowControl({
  shell: inShell ? shellWindow : null,
  popups: {
    open: (url, name, features) => window.open(url, name, features),
    path: () => location.pathname,
  },
  readBounds: () => readChatBounds(localStorage),
  monitors: () => listMonitors({ availableMonitors, primaryMonitor }),
  post: (message) => hostChannel(injectedShell()).post(message),
  closed: () => hooks.onChatWindowClosed?.(),
});

// The social side fills this in when it starts; until then nobody is a friend and nothing plays.
const social: { current: ChatSocial } = { current: { friends: () => [], playing: () => false } };

/** The social store's friends and game, as the chat reads them. */
export function provideChatSocial(source: ChatSocial): void {
  social.current = source;
}

export const ChatStore = createChatStore({
  api,
  prefs: prefsStore,
  social: { friends: () => social.current.friends(), playing: () => social.current.playing() },
  inShell,
  focused: () => document.hasFocus(),
  toast: (title, body, link) => void toast(title, body, link),
  requestAttention: () => currentWindow().requestUserAttention(false),
  openWindow: (focus) => void chatWindow.open(focus),
  closeWindow: () => void chatWindow.close(),
  playSound: playChatSound,
  storage: () => localStorage,
  now: Date.now,
});

/** The main window's side of the chat window, once per page; later calls give the same stop. */
export function startMainChatHost(onFriendsChanged: (listener: () => void) => () => void = () => () => {}): () => void {
  return startChatHost({
    channel: () => hostChannel(injectedShell()),
    chat: ChatStore,
    onFriendsChanged,
    hooks,
    trustGifs: !inShell,
  });
}
