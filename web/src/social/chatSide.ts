// What the social views need of the chat: unread counts, opening a conversation, and the direct
// conversations for the bell. The chat store fills it in; until then it holds nothing.
import { createStore } from 'zustand/vanilla';

export interface ChatEntryMessage {
  id: string;
  senderId: string;
  sentAt: string;
}

export interface ChatConversationView {
  key: string;
  peerId: string | null;
  unread: number;
  messages: ChatEntryMessage[];
}

export interface ChatSideState {
  /** Unread direct messages by friend. */
  unreadByPeer: Record<string, number>;
  /** All conversations, the global channel included. */
  totalUnread: number;
  /** The signed-in player's user id as the chat knows it. */
  me: string | null;
  convos: ChatConversationView[];
  openChat(peer?: string | null): void;
  markRead(key: string): void;
  nameOf(userId: string): string;
}

export const ChatSide = createStore<ChatSideState>()(() => ({
  unreadByPeer: {},
  totalUnread: 0,
  me: null,
  convos: [],
  openChat: () => {},
  markRead: () => {},
  nameOf: (userId) => userId,
}));
