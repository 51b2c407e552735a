// Ordering, merging and the send-status changes of message lists. Every function answers a new
// list and leaves its arguments alone.
import type { ChatAck, ChatMessage } from './types';

/** Older first; `sentAt` compares as text, so both ends write one fixed ISO form. */
export function messageOrder(a: ChatMessage, b: ChatMessage): -1 | 1 {
  if (a.sentAt < b.sentAt) return -1;
  if (a.sentAt > b.sentAt) return 1;
  return a.id < b.id ? -1 : 1;
}

function settled(message: ChatMessage): ChatMessage {
  const { status: _status, error: _error, ...rest } = message;
  void _status;
  void _error;
  return rest;
}

// Messages without a client id (replies made by the server, older history) never pair up by it:
// two of one sender would otherwise overwrite each other.
function echoKey(message: ChatMessage): string | null {
  return message.clientMessageId ? `${message.senderId}\u0000${message.clientMessageId}` : null;
}

/**
 * Each incoming message replaces the kept one with its id, or with its client id and sender (a
 * local echo), overlaid on it and without a send status; the rest are added. Sorted, and cut to
 * the newest `keep`.
 */
export function mergeMessages(kept: readonly ChatMessage[], incoming: readonly ChatMessage[], keep?: number): ChatMessage[] {
  const out = [...kept];
  const byId = new Map<string, number>();
  const byEcho = new Map<string, number>();
  const index = (m: ChatMessage, at: number) => {
    if (!byId.has(m.id)) byId.set(m.id, at);
    const echo = echoKey(m);
    if (echo && !byEcho.has(echo)) byEcho.set(echo, at);
  };
  out.forEach(index);
  for (const m of incoming) {
    const echo = echoKey(m);
    const at = byId.get(m.id) ?? (echo ? byEcho.get(echo) : undefined);
    if (at === undefined) {
      out.push(m);
      index(m, out.length - 1);
    } else {
      out[at] = settled({ ...out[at], ...m });
      index(out[at], at);
    }
  }
  out.sort(messageOrder);
  return keep !== undefined && out.length > keep ? out.slice(out.length - keep) : out;
}

export function applyAck(list: readonly ChatMessage[], ack: ChatAck): ChatMessage[] {
  const out = list.map((m) =>
    m.clientMessageId === ack.clientMessageId && m.status === 'sending' ? settled({ ...m, id: ack.id, sentAt: ack.sentAt }) : m,
  );
  return out.sort(messageOrder);
}

/** Only a message still sending fails: one already failed or acknowledged stays as it is. */
export function markSendFailed(list: readonly ChatMessage[], clientMessageId: string, error: string): ChatMessage[] {
  if (!clientMessageId) return [...list];
  return list.map((m) => (m.clientMessageId === clientMessageId && m.status === 'sending' ? { ...m, status: 'failed', error } : m));
}

/** Messages of others after the last read one; all of them when that one is not kept. */
export function countUnread(list: readonly ChatMessage[], me: string, lastReadId?: string | null): number {
  const at = lastReadId ? list.findIndex((m) => m.id === lastReadId) : -1;
  let count = 0;
  for (let i = at + 1; i < list.length; i++) if (list[i].senderId !== me) count++;
  return count;
}
