// Scrolling of the message list that draws only the rows near the view: the reader at the bottom
// follows the newest message; a reader further up keeps the message at the top of the view where
// it is, whatever is added, removed or measured above it. The browser's own scroll anchoring is
// off for the pane (not every engine has it), so this is the one rule in all of them.
import { useLayoutEffect, useReducer, useRef, type RefObject } from 'react';
import { flushSync } from 'react-dom';
import { stillFollowing } from './following';
import { rowAt, rowsInView, rowTops, type MessageRow, type RowRange } from './messageWindow';

/** The view's height assumed before the pane has been laid out. */
const UNLAID_VIEW_PX = 800;
/** Redraws in a row that one change may cause while heights are being measured. */
const MAX_PASSES = 6;

const beyondView = (height: number) => Math.max(200, height / 2);

interface Anchor {
  /** The message at the top of the view, or the first message of the row there when that row was
   * not drawn yet (the view showed only the room kept for it). */
  id: string;
  whole: 'message' | 'row';
  /** Its top, from the top of the view. */
  at: number;
}

export interface MessageWindow {
  scroller: RefObject<HTMLDivElement | null>;
  list: RefObject<HTMLDivElement | null>;
  range: RowRange;
  /** The heights of the rows not drawn above and below the range. */
  before: number;
  after: number;
  onScroll(): void;
  /** Whether the list follows its newest message (see `stillFollowing`). */
  atBottom: RefObject<boolean>;
}

function rowOfMessage(rows: readonly MessageRow[], id: string): number {
  for (let i = rows.length - 1; i >= 0; i--) {
    if (rows[i].group.items.some((m) => m.id === id)) return i;
  }
  return -1;
}

function drawnRows(list: HTMLElement): HTMLElement[] {
  return Array.from(list.children).filter((e): e is HTMLElement => e instanceof HTMLElement && !!e.dataset.row);
}

/**
 * `conversation` starts a new list at its bottom; `follow` changes whenever a reader at the bottom
 * is to be taken to the end (the message count, the typing line).
 */
export function useMessageWindow(rows: MessageRow[], conversation: string, follow: string): MessageWindow {
  const scroller = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);
  const heights = useRef(new Map<string, number>());
  const atBottom = useRef(true);
  const anchor = useRef<Anchor | null>(null);
  const view = useRef({ top: 0, height: 0, listTop: 0 });
  // Where the list last was, by the reader's scroll or its own.
  const lastTop = useRef(0);
  const contentHeight = useRef(0);
  const seen = useRef({ conversation, follow });
  const drawn = useRef<{ rows: MessageRow[]; range: RowRange }>({ rows, range: { first: 0, end: 0 } });
  const passes = useRef(0);
  const current = useRef(rows);
  current.current = rows;
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  // The rows' tops, made again only when the rows or a measured height changed.
  const topsCache = useRef<{ rows: MessageRow[] | null; tops: Float64Array }>({ rows: null, tops: new Float64Array(1) });
  const topsOf = (all: MessageRow[]) => {
    if (topsCache.current.rows !== all) topsCache.current = { rows: all, tops: rowTops(all, heights.current) };
    return topsCache.current.tops;
  };

  const newConversation = seen.current.conversation !== conversation;
  const tops = topsOf(rows);
  const viewHeight = view.current.height || UNLAID_VIEW_PX;
  const range = rowsInView(tops, plannedTop(), viewHeight, beyondView(viewHeight));
  drawn.current = { rows, range };

  // Where the view's top will be, in list positions, once this render is laid out.
  function plannedTop(): number {
    const n = rows.length;
    if (newConversation || atBottom.current) return tops[n] - viewHeight;
    const a = anchor.current;
    const at = a ? rowOfMessage(rows, a.id) : -1;
    if (a && at >= 0) return tops[at] - a.at;
    return view.current.top - view.current.listTop;
  }

  function listTopOf(el: HTMLElement, body: HTMLElement): number {
    return body.getBoundingClientRect().top - el.getBoundingClientRect().top - el.clientTop + el.scrollTop;
  }

  function capture(el: HTMLElement, body: HTMLElement): void {
    const all = current.current;
    if (all.length === 0) {
      anchor.current = null;
      return;
    }
    const viewTop = el.getBoundingClientRect().top + el.clientTop;
    const tops = topsOf(all);
    const y = el.scrollTop - view.current.listTop;
    const at = rowAt(tops, Math.max(0, y));
    const row = drawnRows(body).find((r) => r.dataset.row === all[at].key);
    if (row) {
      for (const m of Array.from(row.querySelectorAll<HTMLElement>('.chat-msg'))) {
        const r = m.getBoundingClientRect();
        if (r.bottom > viewTop && m.dataset.id) {
          anchor.current = { id: m.dataset.id, whole: 'message', at: r.top - viewTop };
          return;
        }
      }
    }
    anchor.current = { id: all[at].group.items[0].id, whole: 'row', at: tops[at] - y };
  }

  // Puts what was at the top of the view back where it was.
  function restore(el: HTMLElement, body: HTMLElement, listTop: number): void {
    const a = anchor.current;
    if (!a) return;
    const all = current.current;
    const at = rowOfMessage(all, a.id);
    if (at < 0) {
      anchor.current = null;
      return;
    }
    const row = drawnRows(body).find((r) => r.dataset.row === all[at].key);
    const node = row && a.whole === 'message' ? Array.from(row.querySelectorAll<HTMLElement>('.chat-msg')).find((m) => m.dataset.id === a.id) : row;
    if (node) {
      const viewTop = el.getBoundingClientRect().top + el.clientTop;
      const delta = node.getBoundingClientRect().top - viewTop - a.at;
      if (Math.abs(delta) >= 0.5) el.scrollTop += delta;
      return;
    }
    el.scrollTop = listTop + topsOf(all)[at] - a.at;
  }

  function rangeMoved(): boolean {
    const all = current.current;
    const t = topsOf(all);
    const h = view.current.height || UNLAID_VIEW_PX;
    const want = rowsInView(t, view.current.top - view.current.listTop, h, beyondView(h));
    const had = drawn.current;
    return had.rows !== all || want.first !== had.range.first || want.end !== had.range.end;
  }

  // After a render or a change of size: measure the drawn rows, scroll by the rules, and draw
  // again when the view now meets other rows.
  const settle = useRef<(followNow: boolean) => void>(() => {});
  settle.current = (followNow: boolean) => {
    const el = scroller.current;
    const body = list.current;
    if (!el || !body) return;
    let moved = false;
    for (const row of drawnRows(body)) {
      const key = row.dataset.row!;
      const h = row.getBoundingClientRect().height;
      if (heights.current.get(key) !== h) {
        heights.current.set(key, h);
        moved = true;
      }
    }
    if (moved) topsCache.current.rows = null;
    const listTop = listTopOf(el, body);
    if (listTop !== view.current.listTop) moved = true;
    // What lies outside the rows (the typing line, the paging button) changes the height too.
    if (el.scrollHeight !== contentHeight.current) moved = true;
    const following = atBottom.current;
    if (following && (followNow || moved)) el.scrollTop = el.scrollHeight;
    else if (!following && (followNow || moved)) restore(el, body, listTop);
    // The list's own scroll is where the next scroll event is measured from; the reader's is not
    // taken here, before its event has come.
    if (followNow || moved) lastTop.current = el.scrollTop;
    view.current = { top: el.scrollTop, height: el.clientHeight, listTop };
    contentHeight.current = el.scrollHeight;
    if (rangeMoved() && passes.current < MAX_PASSES) {
      passes.current++;
      redraw();
      return;
    }
    passes.current = 0;
    if (!atBottom.current) capture(el, body);
  };

  useLayoutEffect(() => {
    const last = seen.current;
    const fresh = last.conversation !== conversation;
    if (fresh) {
      atBottom.current = true;
      anchor.current = null;
      heights.current.clear();
      topsCache.current.rows = null;
    }
    seen.current = { conversation, follow };
    settle.current(fresh || last.follow !== follow);
  });

  // Pictures that finish loading and a window that changes size move the rows without a render.
  useLayoutEffect(() => {
    const el = scroller.current;
    const body = list.current;
    const content = el?.firstElementChild;
    if (!el || !body || !content || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => settle.current(false));
    observer.observe(content);
    observer.observe(body);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const onScroll = () => {
    const el = scroller.current;
    const body = list.current;
    if (!el || !body) return;
    atBottom.current = stillFollowing(atBottom.current, lastTop.current, el);
    lastTop.current = el.scrollTop;
    view.current = { ...view.current, top: el.scrollTop, height: el.clientHeight };
    capture(el, body);
    // Drawn before the frame, so a fast scroll shows no empty stretch.
    if (rangeMoved()) flushSync(redraw);
  };

  return {
    scroller,
    list,
    range,
    before: tops[range.first],
    after: tops[rows.length] - tops[range.end],
    onScroll,
    atBottom,
  };
}
