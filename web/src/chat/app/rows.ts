// What the rows of the message list share: their callbacks, and the test of whether two records
// of one message draw the same (snapshots are new objects every time).
import type { ChatMessage } from '../rules';

export interface PaneActions {
  onView(url: string): void;
  onReport(message: ChatMessage): void;
  onLink(url: string): void;
  onRetry(clientMessageId: string): void;
}

export function sameActions(a: PaneActions, b: PaneActions): boolean {
  return a.onView === b.onView && a.onReport === b.onReport && a.onLink === b.onLink && a.onRetry === b.onRetry;
}

export function sameMessage(a: ChatMessage, b: ChatMessage): boolean {
  if (a === b) return true;
  return (
    a.id === b.id &&
    a.text === b.text &&
    a.status === b.status &&
    a.error === b.error &&
    a.senderId === b.senderId &&
    a.sentAt === b.sentAt &&
    a.origin === b.origin &&
    a.clientMessageId === b.clientMessageId &&
    (a.attachment?.url ?? null) === (b.attachment?.url ?? null) &&
    (a.attachment?.previewUrl ?? null) === (b.attachment?.previewUrl ?? null) &&
    (a.attachment?.kind ?? null) === (b.attachment?.kind ?? null) &&
    (a.attachment?.removed ?? false) === (b.attachment?.removed ?? false)
  );
}
