// The chat's records as both windows hold them: the server's message, plus the send status that
// only the sending page gives its own echo.
import type { ChatAttachment as ServerAttachment, ChatMessage as ServerMessage } from '../../api/records';

export type ChatAttachment = ServerAttachment;
export type ChatChannel = 'global' | 'dm';

export interface ChatMessage extends Omit<ServerMessage, 'origin'> {
  origin?: ServerMessage['origin'] | string | null;
  /** Local only, never sent: absent on every message from the server and on an acknowledged echo. */
  status?: 'sending' | 'failed';
  /** Local only: the user text of a failed send. */
  error?: string;
}

export interface ChatAck {
  clientMessageId: string;
  id: string;
  sentAt: string;
}

/** What the user asks to send. */
export interface OutgoingMessage {
  text: string;
  attachment?: ChatAttachment | null;
}
