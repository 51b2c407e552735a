import { describe, expect, it } from 'vitest';
import { groupMessages, type ChatMessage } from '../rules';
import { messageRows, regroup, rowAt, rowsInView, rowTops } from './messageWindow';

const START = Date.UTC(2026, 2, 1, 12);

function msg(i: number, senderId: string, minute: number, extra: Partial<ChatMessage> = {}): ChatMessage {
  return {
    id: `m-${String(i).padStart(4, '0')}`,
    channel: 'dm',
    dmPeerId: senderId === 'me' ? 'u-b' : 'me',
    senderId,
    text: `line ${i}`,
    attachment: null,
    clientMessageId: null,
    sentAt: new Date(START + minute * 60_000).toISOString(),
    origin: 'launcher',
    ...extra,
  };
}

// Runs of three from each side a minute apart, with a gap of ten minutes every twelve messages.
const history = (from: number, to: number) =>
  Array.from({ length: to - from }, (_, k) => {
    const i = from + k;
    return msg(i, Math.floor(i / 3) % 2 ? 'u-b' : 'me', i + Math.floor(i / 12) * 10);
  });
const copy = (list: ChatMessage[]) => list.map((m) => ({ ...m }));

describe('regroup', () => {
  const base = history(100, 160);
  const cases: Array<[string, ChatMessage[]]> = [
    ['one new message from the last sender', [...copy(base), msg(160, base.at(-1)!.senderId, 159 + 40)]],
    ['one new message from the other side', [...copy(base), msg(160, 'x-other', 159 + 40)]],
    ['an older page before', [...history(40, 100), ...copy(base)]],
    ['the acknowledgement of a message in the middle', copy(base).map((m, i) => (i === 30 ? { ...m, id: 'acked', status: undefined } : m))],
    ['a removed message', copy(base).filter((_, i) => i !== 20)],
    ['a failed send at the end', [...copy(base), msg(160, 'me', 200, { status: 'failed', error: 'Not sent.' })]],
    ['nothing left', []],
    ['the same list again', copy(base)],
  ];
  it.each(cases)('after %s, groups as the whole list would', (_, next) => {
    const earlier = { messages: base, groups: groupMessages(base) };
    expect(regroup(earlier, next)).toEqual(groupMessages(next));
  });

  it('keeps the groups before the change as they were', () => {
    const groups = groupMessages(base);
    const next = regroup({ messages: base, groups }, [...copy(base), msg(160, 'x-other', 200)]);
    expect(next.slice(0, groups.length - 1).every((g, i) => g === groups[i])).toBe(true);
  });
});

describe('message rows', () => {
  it('slice a long group into rows of its own, the head only on the first, with keys that stay as it grows', () => {
    const run = Array.from({ length: 50 }, (_, i) => msg(i, 'u-b', i));
    const rows = messageRows(groupMessages(run), 24);
    expect(rows.map((r) => [r.group.items.length, r.head])).toEqual([
      [24, true],
      [24, false],
      [2, false],
    ]);
    const longer = messageRows(groupMessages([...run, msg(50, 'u-b', 50)]), 24);
    expect(longer.map((r) => r.key)).toEqual(rows.map((r) => r.key));
    expect(rows.flatMap((r) => r.group.items)).toEqual(run);
  });

  it('find the rows that meet the view, from measured heights where known', () => {
    const rows = messageRows(groupMessages(history(0, 60)));
    const measured = new Map(rows.map((r) => [r.key, 100]));
    const tops = rowTops(rows, measured);
    expect(tops[rows.length]).toBe(rows.length * 100);
    expect(rowAt(tops, -50)).toBe(0);
    expect(rowAt(tops, 250)).toBe(2);
    expect(rowAt(tops, 1e9)).toBe(rows.length - 1);
    expect(rowsInView(tops, 1000, 300, 200)).toEqual({ first: 8, end: 16 });
    expect(rowsInView(tops, -400, 300, 0)).toEqual({ first: 0, end: 1 });
    expect(rowsInView(tops, 1e9, 300, 200)).toEqual({ first: rows.length - 1, end: rows.length });
    expect(rowsInView(rowTops([], measured), 0, 300, 200)).toEqual({ first: 0, end: 0 });
    // An unmeasured row counts with its estimate.
    measured.delete(rows[0].key);
    expect(rowTops(rows, measured)[1]).toBeGreaterThan(0);
  });
});
