// Conversation keys name a conversation everywhere: the store, the window channel, read markers.
import type { ChatMessage } from './types';

export const GLOBAL_KEY = 'global';
/** Every key that crosses a window or is stored: "global" or a direct conversation with an id. */
export const CHAT_KEY_PATTERN = /^(global|dm:[A-Za-z0-9_-]{1,64})$/;
/** A user id as it may appear in a key. */
export const PEER_ID_PATTERN = /^[A-Za-z0-9_-]{1,64}$/;

export function isChatKey(key: unknown): key is string {
  return typeof key === 'string' && CHAT_KEY_PATTERN.test(key);
}
const DM_PREFIX = 'dm:';

export function dmKey(peerId: string): string {
  return DM_PREFIX + peerId;
}

/** The peer of a direct conversation's key; null for "global" and anything else. */
export function peerOfKey(key: string): string | null {
  return key.startsWith(DM_PREFIX) ? key.slice(DM_PREFIX.length) : null;
}

/** A direct message belongs to the other party: the recipient when I sent it, else its sender. */
export function conversationKey(message: Pick<ChatMessage, 'channel' | 'dmPeerId' | 'senderId'>, me: string): string {
  if (message.channel === 'global') return GLOBAL_KEY;
  return dmKey(message.senderId === me ? (message.dmPeerId ?? '') : message.senderId);
}

export function newClientMessageId(now: () => number = Date.now, random: () => number = Math.random): string {
  const digits = () => random().toString(36).split('.')[1] ?? '';
  const raw = 'c' + now().toString(36) + digits() + digits();
  return raw.replace(/[^A-Za-z0-9_-]/g, '').slice(0, 64);
}
