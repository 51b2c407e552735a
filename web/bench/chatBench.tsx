// The chat benchmark's page: the real chat window application fed by a channel of its own, and
// the main window's real store for the snapshot figures. The driver (scripts/chat-bench.mjs)
// calls the functions on `window.chatBench` and reads the clock figures they answer.
import '../src/styles';
import { flushSync } from 'react-dom';
import { createRoot, type Root } from 'react-dom/client';
import { ChatWindowApp } from '../src/chat/app/ChatWindowApp';
import type { ChatWindowEnv } from '../src/chat/app/modelContext';
import { createChatWindowModel } from '../src/chat/app/windowModel';
import type { ChatMessage } from '../src/chat/rules';
import type { ChatSnapshot } from '../src/chat/store/snapshot';
import { chatHarness, friend, fromPeer } from '../src/chat/store/testing';

const ME = 'u-me';
const PEER = 'u-peer';
const KEY = `dm:${PEER}`;
const START = Date.UTC(2026, 0, 1, 9);
const LINES = [
  'are you up for a match?',
  'give me five minutes',
  'did you see the patch notes (https://games.tarnwick.example/news/brackenmoor/season)?',
  'nice shot earlier!',
  'queue up, I am ready',
  'that last round was close, we nearly had them on the second point',
];

type Where = 'dm' | 'global';
let where: Where = 'dm';

// Runs of two or three messages from one side, a minute apart, as people write.
function message(i: number): ChatMessage {
  const fromMe = Math.floor(i / 3) % 2 === 0;
  return {
    id: `m-${i}`,
    channel: where,
    dmPeerId: where === 'global' ? null : fromMe ? PEER : ME,
    senderId: fromMe ? ME : PEER,
    text: LINES[i % LINES.length],
    attachment: null,
    clientMessageId: fromMe ? `c-${i}` : null,
    sentAt: new Date(START + i * 60_000).toISOString(),
    origin: 'launcher',
  };
}

function snapshotOf(messages: ChatMessage[]): ChatSnapshot {
  const global = where === 'global';
  const key = global ? 'global' : KEY;
  return {
    me: ME,
    meTag: 'Wren',
    active: key,
    conv: { key, peerId: global ? null : PEER, messages, loaded: true, loading: false, hasMore: false, unread: 0 },
    global: { key: 'global', peerId: null, unread: 0, last: global ? (messages.at(-1) ?? null) : null },
    dms: [{ key: KEY, peerId: PEER, unread: 0, last: global ? null : (messages.at(-1) ?? null) }],
    names: {},
    typing: {},
    people: { [PEER]: { tag: 'Quillon#5520', avatar: null, status: 'online' } },
  };
}

// Every snapshot arrives as new objects, as it does through the shell's events.
const delivered = (snap: ChatSnapshot) => ({ from: 'host', t: 'state', snap: JSON.parse(JSON.stringify(snap)) });

let deliver: (message: unknown) => void = () => {};
const model = createChatWindowModel({
  channel: {
    post() {},
    listen(handler) {
      deliver = handler;
      return () => {};
    },
  },
  hasFocus: () => true,
  onFocusChange: () => () => {},
  onUnload: () => () => {},
  closeSelf() {},
  readDataUrl: async () => '',
});
const env: ChatWindowEnv = {
  model,
  inShell: false,
  linkAllowed: () => true,
  openLink() {},
  copyText() {},
  gifs: { available: false, trusted: true, search: async () => ({ items: [], hasNext: false }) },
  now: () => START + 20_000 * 60_000,
};

let root: Root | null = null;
let messages: ChatMessage[] = [];

/** Forces style and layout, so a figure includes them. */
function laidOut(): void {
  void document.querySelector('.chat-pane')?.scrollHeight;
}

function time(work: () => void): number {
  const t0 = performance.now();
  work();
  laidOut();
  return performance.now() - t0;
}

function firstRender(count: number, channel: Where): number {
  where = channel;
  messages = Array.from({ length: count }, (_, i) => message(i));
  deliver(delivered(snapshotOf(messages)));
  const host = document.getElementById('root')!;
  return time(() => {
    root = createRoot(host);
    flushSync(() => root!.render(<ChatWindowApp env={env} />));
  });
}

function addOne(): number {
  messages = [...messages, message(messages.length)];
  const next = delivered(snapshotOf(messages));
  return time(() => flushSync(() => deliver(next)));
}

function shownRows(): number {
  return document.querySelectorAll('.chat-msg').length;
}

/** Waits until the store's answers of the page have settled. */
const settle = () => new Promise((ok) => setTimeout(ok, 0));

/** The main window's store holding `count` messages of one conversation, paged in from history as
 * a reader scrolling back would; its snapshot built and serialised `rounds` times. */
async function snapshotFigures(count: number, rounds: number) {
  const { server, store, friends } = chatHarness({ inShell: false, now: () => START });
  const all = Array.from({ length: count }, (_, i) => fromPeer(`s-${String(i).padStart(6, '0')}`, PEER, ME, i, { text: LINES[i % LINES.length] }));
  friends.push(friend(PEER, 'Quillon#5520'));
  server.standing.conversations = () => [];
  server.standing.players = () => [];
  server.standing.history = (query: { before?: string; limit?: number }) => {
    const end = query.before ? all.findIndex((m) => m.id === query.before) : all.length;
    return all.slice(Math.max(0, end - (query.limit ?? 50)), end);
  };
  store.getState().start(ME, 'Wren');
  store.getState().select(KEY);
  await settle();
  for (let pages = 0; pages < count; pages++) {
    const c = store.getState().convos[KEY];
    if (!c?.hasMore || c.messages.length >= count) break;
    store.getState().loadMore(KEY);
    await settle();
  }
  const kept = store.getState().snapshot().conv?.messages.length ?? 0;
  const builds: number[] = [];
  const serialised: number[] = [];
  let bytes = 0;
  for (let r = 0; r < rounds; r++) {
    const t0 = performance.now();
    const snap = store.getState().snapshot();
    const t1 = performance.now();
    const text = JSON.stringify({ from: 'host', t: 'state', snap });
    const t2 = performance.now();
    builds.push(t1 - t0);
    serialised.push(t2 - t0);
    bytes = new TextEncoder().encode(text).length;
  }
  store.getState().stop();
  return { kept, builds, serialised, bytes };
}

Object.assign(window, { chatBench: { firstRender, addOne, shownRows, snapshotFigures } });
