// The messages of the "tw-chat-window" channel between the main window ("host") and the chat
// window ("win"), and the check the main window applies to every message before it acts.
import { isPlainObject } from '../../common/ownMap';
import { isChatKey, type ChatAttachment } from '../rules';
import type { ChatSnapshot } from '../store/snapshot';

export const CHAT_CHANNEL = 'tw-chat-window';
export const CHAT_WINDOW_LABEL = 'chat';
export const MAIN_WINDOW_LABEL = 'main';

export type HostMessage =
  | { from: 'host'; t: 'state'; snap: ChatSnapshot }
  | { from: 'host'; t: 'result'; id: string; error: string | null }
  | { from: 'host'; t: 'bye' };

export type WindowMessage =
  | { from: 'win'; t: 'hello'; focused: boolean }
  | { from: 'win'; t: 'closed' }
  | { from: 'win'; t: 'focus'; on: boolean }
  | { from: 'win'; t: 'select'; key: string }
  | { from: 'win'; t: 'send'; key: string; text: string; attachment?: ChatAttachment | null; id: string }
  | { from: 'win'; t: 'image'; key: string; dataUrl: string; id: string }
  | { from: 'win'; t: 'retry'; key: string; clientMessageId: string }
  | { from: 'win'; t: 'typing'; key: string }
  | { from: 'win'; t: 'read'; key: string }
  | { from: 'win'; t: 'more'; key: string }
  | { from: 'win'; t: 'report'; key: string; messageId: string; reason: string; note: string; id: string };

export type ChatWindowMessage = HostMessage | WindowMessage;

const WINDOW_TYPES = new Set(['hello', 'closed', 'focus', 'select', 'send', 'image', 'retry', 'typing', 'read', 'more', 'report']);
const UNKEYED = new Set(['hello', 'closed', 'focus']);

/** A window message the main window may act on now; keyed ones only while it counts the window open. */
export function isChatWindowMessage(message: unknown, windowOpen: boolean): message is WindowMessage {
  if (!isPlainObject(message) || message.from !== 'win' || typeof message.t !== 'string' || !WINDOW_TYPES.has(message.t)) {
    return false;
  }
  if (UNKEYED.has(message.t)) return true;
  return isChatKey(message.key) && windowOpen;
}

export function isHostMessage(message: unknown): message is HostMessage {
  return isPlainObject(message) && message.from === 'host' && typeof message.t === 'string';
}

export const REPORT_REASONS = [
  { id: 'spam', label: 'Spam' },
  { id: 'harassment', label: 'Harassment or bullying' },
  { id: 'hate', label: 'Hate speech' },
  { id: 'sexual', label: 'Sexual content' },
  { id: 'threats', label: 'Threats' },
  { id: 'cheating', label: 'Cheating or selling accounts' },
  { id: 'other', label: 'Something else' },
] as const;

export function isReportReason(reason: unknown): boolean {
  return REPORT_REASONS.some((r) => r.id === reason);
}

/** Request ids and client message ids: short texts, as the window makes them. */
export const MAX_ID_LENGTH = 64;

export function isShortId(value: unknown): value is string {
  return typeof value === 'string' && value.length > 0 && value.length <= MAX_ID_LENGTH;
}
