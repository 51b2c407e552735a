// What the main window sends the chat window: the state it draws, never more.
import type { PlayerCard } from '../../api/records';
import type { IdMap } from '../../common/ownMap';
import type { ChatMessage } from '../rules';
import type { ChatConversation } from './chatStore';

export interface ConversationSummary {
  key: string;
  peerId: string | null;
  unread: number;
  last: ChatMessage | null;
}

export interface ChatPersonRecord {
  tag: string;
  avatar: string | null;
  status: string;
}

export interface ChatSnapshot {
  me: string;
  meTag: string;
  active: string;
  conv: ChatConversation | null;
  global: ConversationSummary;
  dms: ConversationSummary[];
  names: IdMap<PlayerCard>;
  typing: IdMap<number>;
  people: IdMap<ChatPersonRecord>;
}
