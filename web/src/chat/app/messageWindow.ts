// The message list draws only the rows near the view. A row is a group of one sender's messages,
// or a slice of a long one, so a single sender's run of hundreds of messages does not put them all
// in the page. Rows that were never drawn count with an estimate of their height until they are.
import { groupMessages, type ChatMessage, type MessageGroup } from '../rules';
import { sameMessage } from './rows';

export interface Grouped {
  messages: readonly ChatMessage[];
  groups: MessageGroup[];
}

/**
 * `groupMessages` of `messages`, reusing the groups of an earlier list that starts the same way:
 * a new message at the end regroups only the last group, not the whole conversation, whose
 * times would all be read again. Groups depend only on the messages before them, so every group
 * that ends before the first difference stays as it was.
 */
export function regroup(earlier: Grouped | null, messages: readonly ChatMessage[]): MessageGroup[] {
  if (!earlier) return groupMessages(messages);
  const old = earlier.messages;
  const limit = Math.min(old.length, messages.length);
  let same = 0;
  while (same < limit && sameMessage(old[same], messages[same])) same++;
  const kept: MessageGroup[] = [];
  let start = 0;
  for (const g of earlier.groups) {
    // The last group that ends before the difference may still grow: it is made again.
    if (start + g.items.length >= same) break;
    kept.push(g);
    start += g.items.length;
  }
  return kept.concat(groupMessages(messages.slice(start)));
}

/** Messages of one group drawn as one row at most; the rest continue in further rows. */
export const ROW_MESSAGES = 24;

export interface MessageRow {
  /** Stable while the row's first message stays the same. */
  key: string;
  /** The group, or the slice of it this row draws. */
  group: MessageGroup;
  /** The first row of its group: it draws the sender's picture, name and time. */
  head: boolean;
}

export function messageRows(groups: readonly MessageGroup[], perRow = ROW_MESSAGES): MessageRow[] {
  const rows: MessageRow[] = [];
  for (const group of groups) {
    if (group.items.length <= perRow) {
      rows.push({ key: group.items[0].id, group, head: true });
      continue;
    }
    for (let at = 0; at < group.items.length; at += perRow) {
      const items = group.items.slice(at, at + perRow);
      rows.push({ key: at === 0 ? items[0].id : `${group.items[0].id}+${at}`, group: { ...group, items }, head: at === 0 });
    }
  }
  return rows;
}

// Rough figures of the stylesheet: a group's head line and padding, and one line of text.
const HEAD_PX = 30;
const MESSAGE_PX = 32;

export function estimatedHeight(row: MessageRow): number {
  return (row.head ? HEAD_PX : 0) + row.group.items.length * MESSAGE_PX;
}

/** The top of every row and, last, the end of the list, from measured heights or estimates. */
export function rowTops(rows: readonly MessageRow[], measured: ReadonlyMap<string, number>): Float64Array {
  const tops = new Float64Array(rows.length + 1);
  for (let i = 0; i < rows.length; i++) tops[i + 1] = tops[i] + (measured.get(rows[i].key) ?? estimatedHeight(rows[i]));
  return tops;
}

/** The row that holds list position `y` (the first one above the list, the last one below it). */
export function rowAt(tops: Float64Array, y: number): number {
  const n = tops.length - 1;
  if (n <= 0) return 0;
  let lo = 0;
  let hi = n - 1;
  while (lo < hi) {
    const mid = (lo + hi + 1) >> 1;
    if (tops[mid] <= y) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

export interface RowRange {
  first: number;
  /** One past the last row drawn. */
  end: number;
}

/** The rows that meet the view from `top` (list position) for `height`, with `beyond` on each side. */
export function rowsInView(tops: Float64Array, top: number, height: number, beyond: number): RowRange {
  const n = tops.length - 1;
  if (n <= 0) return { first: 0, end: 0 };
  const from = Math.max(0, top - beyond);
  const to = top + height + beyond;
  if (from >= tops[n]) return { first: n - 1, end: n };
  const first = rowAt(tops, from);
  let end = rowAt(tops, to) + 1;
  if (end <= first) end = first + 1;
  return { first, end: Math.min(end, n) };
}
