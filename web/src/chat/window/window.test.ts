import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShellBus } from '../../testing/fakeShell';
import type { MonitorInfo } from '../../shell/injected';
import { createChatWindowModel, NO_ANSWER_TEXT } from '../app/windowModel';
import { chatHarness, fromPeer } from '../store/testing';
import { hostChannel, windowChannel } from './channel';
import { startChatHost, type ChatHostHooks } from './chatHost';
import { createChatWindowControl, singleFlightOpener, type ChatWindowShell } from './chatWindow';
import { decodeImageDataUrl, MAX_PICTURE_BYTES } from './dataUrl';
import {
  boundsToSave,
  CHAT_BOUNDS_KEY,
  listMonitors,
  placeChatWindow,
  readChatBounds,
  saveChatBounds,
  titleStripVisible,
  validBounds,
  type Rect,
} from './placement';
import { isChatWindowMessage } from './protocol';

const ME = 'u-me';
const PEER = 'u-peer';
const settle = () => vi.advanceTimersByTimeAsync(0);
let stopHost: (() => void) | null = null;

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  stopHost?.();
  stopHost = null;
  vi.useRealTimers();
});

/** "main" with the chat store and its host, "chat" with the window model, and a pop-out, on one host. */
async function windows(options: { trustGifs?: boolean; hello?: boolean } = {}) {
  const bus = new FakeShellBus();
  const mainShell = bus.add('main');
  const chatShell = bus.add('chat');
  const popShell = bus.add('friends-list');
  const h = chatHarness();
  h.store.getState().start(ME, 'Wren');
  h.server.answer('conversations', []);
  h.server.answer('history', []);
  await settle();
  const hooks: ChatHostHooks = { onChatWindowClosed: null };
  stopHost = startChatHost({
    channel: () => hostChannel(mainShell),
    chat: h.store,
    onFriendsChanged: () => () => {},
    hooks,
    trustGifs: options.trustGifs ?? false,
  });
  const closeSelf = vi.fn();
  const focus = { on: null as ((f: boolean) => void) | null };
  const connect = () =>
    createChatWindowModel({
      channel: windowChannel(chatShell),
      hasFocus: () => true,
      onFocusChange: (l) => {
        focus.on = l;
        return () => {};
      },
      onUnload: () => () => {},
      closeSelf,
      readDataUrl: async () => 'data:image/png;base64,iVBORw0KGgo=',
    });
  const model = options.hello === false ? null : connect();
  await settle();
  return { bus, mainShell, chatShell, popShell, ...h, hooks, model, connect, closeSelf, focus };
}

describe('the channel and its sender rule', () => {
  it('each side emits to the other\'s label only, and the first snapshot follows "hello"', async () => {
    const w = await windows();
    expect(w.chatShell.emitted.every((e) => e.target === 'main')).toBe(true);
    expect(w.mainShell.emitted.every((e) => e.target === 'chat')).toBe(true);
    expect(w.store.getState()).toMatchObject({ windowOpen: true, windowFocused: true });
    expect(w.model!.store.getState().snap).toMatchObject({ me: ME, meTag: 'Wren', active: 'global' });
  });

  it('"win" messages from a pop-out, or with a sender the host did not stamp, are ignored', async () => {
    const w = await windows({ hello: false });
    await w.popShell.emit('tw-chat-window', { from: 'win', t: 'hello', focused: true }, 'main');
    w.mainShell.fire('tw-chat-window', { from: 'win', t: 'hello', focused: true });
    await settle();
    expect(w.store.getState().windowOpen).toBe(false);
    const model = w.connect();
    await settle();
    expect(w.store.getState().windowOpen).toBe(true);
    // A pop-out pretending to be the main window closes nothing and fills in nothing.
    await w.popShell.emit('tw-chat-window', { from: 'host', t: 'bye' }, 'chat');
    await w.popShell.emit('tw-chat-window', { from: 'host', t: 'state', snap: { me: 'x', active: 'global' } }, 'chat');
    await settle();
    expect(w.closeSelf).not.toHaveBeenCalled();
    expect(model.store.getState().snap?.me).toBe(ME);
  });

  it('a send before "hello" is dropped and the window\'s request ends after 20 s with its text', async () => {
    const w = await windows({ hello: false });
    const model = w.connect();
    w.store.getState().setWindow(false, false);
    const answer = model.send('global', { text: 'early' });
    await vi.advanceTimersByTimeAsync(19_999);
    expect(w.server.sent('send')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(await answer).toBe(NO_ANSWER_TEXT);
  });

  it('a send from the window reaches the store and its answer comes back; "bye" closes the window', async () => {
    const w = await windows();
    expect(await Promise.all([w.model!.send('global', { text: 'hi there' }), settle()]).then(([a]) => a)).toBeNull();
    expect(w.server.sent('send')[0]).toMatchObject({ text: 'hi there', channel: 'global' });
    await vi.advanceTimersByTimeAsync(80);
    expect(w.model!.store.getState().snap?.conv?.messages[0]).toMatchObject({ text: 'hi there', status: 'sending' });
    w.store.getState().stop();
    await settle();
    expect(w.closeSelf).not.toHaveBeenCalled();
    w.mainShell.emit('tw-chat-window', { from: 'host', t: 'bye' }, 'chat');
    await settle();
    expect(w.closeSelf).toHaveBeenCalled();
  });

  it('snapshots go at most once per 80 ms and the last change is never missed', async () => {
    const w = await windows();
    const states = () => w.mainShell.emitted.filter((e) => (e.payload as { t: string }).t === 'state').length;
    const before = states();
    for (let i = 0; i < 10; i++) {
      w.server.push({ type: 'typing', userId: `u-${i}` });
      await vi.advanceTimersByTimeAsync(10);
    }
    await vi.advanceTimersByTimeAsync(80);
    expect(states() - before).toBe(2);
    expect(Object.keys(w.model!.store.getState().snap!.typing)).toHaveLength(10);
  });

  it('selecting shows the key at once, and the window keeps it until a snapshot agrees', async () => {
    const w = await windows();
    w.model!.select(`dm:${PEER}`);
    await settle();
    expect(w.model!.store.getState()).toMatchObject({ picked: null, snap: { active: `dm:${PEER}`, conv: { loaded: false } } });
    stopHost?.();
    stopHost = null;
    w.model!.select('global');
    expect(w.model!.store.getState()).toMatchObject({ picked: 'global', snap: { active: `dm:${PEER}` } });
  });

  it('focus and read: reading counts only while the window has the focus', async () => {
    const w = await windows();
    w.server.push({ type: 'message', message: fromPeer('m-1', PEER, ME) });
    w.focus.on!(false);
    await settle();
    w.model!.markRead(`dm:${PEER}`);
    await settle();
    expect(w.store.getState().convos[`dm:${PEER}`].unread).toBe(1);
    w.focus.on!(true);
    await settle();
    w.model!.markRead(`dm:${PEER}`);
    await settle();
    expect(w.store.getState().convos[`dm:${PEER}`].unread).toBe(0);
  });
});

describe('isChatWindowMessage', () => {
  it.each([
    [{ from: 'win', t: 'hello', focused: true }, false, true],
    [{ from: 'win', t: 'closed' }, false, true],
    [{ from: 'win', t: 'select', key: 'global' }, true, true],
    [{ from: 'win', t: 'select', key: 'global' }, false, false],
    [{ from: 'win', t: 'send', key: 'dm:u-1', text: 'x', id: 'r1' }, true, true],
    [{ from: 'win', t: 'send', key: 'dm:', text: 'x', id: 'r1' }, true, false],
    [{ from: 'win', t: 'send', key: 'dm:a/b', text: 'x', id: 'r1' }, true, false],
    [{ from: 'win', t: 'send', key: `dm:${'a'.repeat(65)}`, text: 'x', id: 'r1' }, true, false],
    [{ from: 'win', t: 'delete', key: 'global' }, true, false],
    [{ from: 'host', t: 'select', key: 'global' }, true, false],
    ['hello', true, false],
    [null, true, false],
  ])('%j with the window open %s: %s', (message, open, ok) => {
    expect(isChatWindowMessage(message, open)).toBe(ok);
  });
});

describe('relayed requests are checked in main', () => {
  const post = async (w: Awaited<ReturnType<typeof windows>>, message: Record<string, unknown>) => {
    await w.chatShell.emit('tw-chat-window', { from: 'win', ...message }, 'main');
    await settle();
    const results = w.mainShell.emitted.map((e) => e.payload as { t: string; id?: string; error?: string | null });
    return results.find((r) => r.t === 'result' && r.id === message.id);
  };
  const good = 'https://static1.klipy.com/a.gif';

  it.each([
    ['a text that is no text', { t: 'send', key: 'global', text: 7, id: 'r1' }, 'Something went wrong, try again.'],
    ['an image through send', { t: 'send', key: `dm:${PEER}`, text: '', attachment: { kind: 'image', url: 'https://games.example/media/x.png', previewUrl: 'x' }, id: 'r2' }, 'That GIF cannot be sent.'],
    ['a GIF from another host', { t: 'send', key: 'global', text: '', attachment: { kind: 'gif', url: 'https://evil.example/a.gif', previewUrl: good }, id: 'r3' }, 'That GIF cannot be sent.'],
    ['a report reason outside the list', { t: 'report', key: 'global', messageId: 'm-1', reason: 'because', note: '', id: 'r4' }, 'Something went wrong, try again.'],
    ['a picture that is no picture', { t: 'image', key: `dm:${PEER}`, dataUrl: 'data:text/html;base64,PGI+', id: 'r5' }, 'Could not read that image.'],
  ])('%s is answered with a refusal and sends nothing', async (_, message, error) => {
    const w = await windows();
    expect(await post(w, message)).toMatchObject({ error });
    expect(w.server.sent('send')).toEqual([]);
    expect(w.server.waiting('report')).toEqual([]);
  });

  it('a GIF the window vouches for is refused in the shell; outside it the main window trusts its own preview tiles', async () => {
    const tile = { kind: 'gif', url: 'data:image/svg+xml,a', previewUrl: 'data:image/svg+xml,b', trusted: true };
    const shell = await windows();
    expect(await post(shell, { t: 'send', key: 'global', text: '', attachment: tile, id: 'r1' })).toMatchObject({ error: 'That GIF cannot be sent.' });
    stopHost?.();
    const preview = await windows({ trustGifs: true });
    expect(await post(preview, { t: 'send', key: 'global', text: '', attachment: tile, id: 'r1' })).toMatchObject({ error: null });
    expect(preview.server.sent('send')[0].attachment).toEqual({ kind: 'gif', url: tile.url, previewUrl: tile.previewUrl });
  });

  it('a retry with an over-long client id and a request with an over-long id are not acted on', async () => {
    const w = await windows();
    w.server.socketOpen = false;
    w.store.getState().send('global', { text: 'x' });
    w.server.socketOpen = true;
    await post(w, { t: 'retry', key: 'global', clientMessageId: 'c'.repeat(65) });
    expect(await post(w, { t: 'send', key: 'global', text: 'y', id: 'r'.repeat(65) })).toBeUndefined();
    expect(w.server.sent('send')).toHaveLength(1);
  });

  it('a picture sent as a data URL is decoded in main and uploaded as a blob of its type', async () => {
    const w = await windows();
    const answer = w.model!.sendImage(`dm:${PEER}`, new Blob(['x']));
    await settle();
    const [blob] = w.server.waiting('uploadImage') as Blob[];
    expect(blob.type).toBe('image/png');
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
    w.server.answer('uploadImage', { url: 'u', previewUrl: 'p' });
    await settle();
    expect(await answer).toBeNull();
  });
});

describe('decodeImageDataUrl', () => {
  const b64 = (n: number) => btoa('x'.repeat(n));
  it.each([
    ['a PNG', 'data:image/png;base64,' + b64(6), true],
    ['a GIF', 'data:image/gif;base64,' + b64(7), true],
    ['a WebP', 'data:image/webp;base64,' + b64(8), true],
    ['SVG', 'data:image/svg+xml;base64,' + b64(6), false],
    ['no base64 marker', 'data:image/png,' + b64(6), false],
    ['upper-case type', 'data:IMAGE/PNG;base64,' + b64(6), false],
    ['blanks in the body', 'data:image/png;base64,eHh4 eHh4', false],
    ['a body of the wrong length', 'data:image/png;base64,eHh4e', false],
    ['nothing in it', 'data:image/png;base64,', false],
    ['not a text', 42, false],
  ])('%s', (_, text, ok) => {
    expect(decodeImageDataUrl(text).ok).toBe(ok);
  });

  it('decodes every byte value, with each padding', async () => {
    for (const length of [254, 255, 256]) {
      const bytes = Uint8Array.from({ length }, (_, i) => (i * 7) % 256);
      const decoded = decodeImageDataUrl('data:image/gif;base64,' + btoa(String.fromCharCode(...bytes)));
      expect(decoded.ok).toBe(true);
      if (decoded.ok) expect(new Uint8Array(await decoded.blob.arrayBuffer())).toEqual(bytes);
    }
  });

  it('8 MiB passes, one byte more does not', () => {
    const groups = Math.floor(MAX_PICTURE_BYTES / 3);
    const size = (body: string) => {
      const decoded = decodeImageDataUrl('data:image/jpeg;base64,' + body);
      return decoded.ok ? decoded.blob.size : decoded.error;
    };
    expect(size('A'.repeat(groups * 4) + 'AA==')).toBe(MAX_PICTURE_BYTES - 1);
    expect(size('A'.repeat(groups * 4) + 'AAA=')).toBe(MAX_PICTURE_BYTES);
    expect(size('A'.repeat((groups + 1) * 4))).toBe('Could not read that image.');
    expect(size('A'.repeat(40_000_000))).toBe('Could not read that image.');
    // Megabytes of text through jsdom's Blob: generous on a busy machine.
  }, 60_000);
});

describe('placement and bounds', () => {
  const primary: Rect = { x: 0, y: 0, w: 1920, h: 1040 };
  const right: Rect = { x: 1920, y: 0, w: 1280, h: 1024 };
  it.each([
    ['no saved bounds: default size, centred', null, [primary], { w: 880, h: 620, center: true }],
    ['a detached monitor: centred on the primary', { x: 4000, y: 100, w: 900, h: 700 }, [primary, right], { w: 880, h: 620, center: true }],
    ['top edge 100 px above the monitor: no strip', { x: 100, y: -100, w: 900, h: 700 }, [primary], { center: true }],
    ['on the second monitor', { x: 2000, y: 50, w: 900, h: 700 }, [primary, right], { x: 2000, y: 50, w: 900, h: 700, center: false }],
    ['larger than its monitor: shrunk and moved to its corner', { x: 1950, y: 10, w: 3000, h: 3000 }, [primary, right], { x: 1920, y: 0, w: 1280, h: 1024, center: false }],
    ['a small monitor still gets the least size', { x: 10, y: 10, w: 300, h: 200 }, [{ x: 0, y: 0, w: 500, h: 380 }], { x: 0, y: 0, w: 560, h: 400, center: false }],
    ['no monitors at all', null, [], { w: 880, h: 620, center: true }],
    ['default size fitted to a small first monitor', null, [{ x: 0, y: 0, w: 800, h: 600 }], { w: 800, h: 600, center: true }],
    ['hanging off the right edge is pulled in', { x: 1800, y: 500, w: 900, h: 700 }, [primary], { x: 1020, y: 340, center: false }],
  ])('%s', (_, saved, monitors, expected) => {
    expect(placeChatWindow(saved, monitors)).toMatchObject(expected);
  });

  it('the title strip needs 120 by 32 px on a monitor', () => {
    expect(titleStripVisible({ x: 1800, y: 0, w: 900, h: 700 }, primary)).toBe(true);
    expect(titleStripVisible({ x: 1801, y: 0, w: 900, h: 700 }, primary)).toBe(false);
    expect(titleStripVisible({ x: 0, y: 1008, w: 900, h: 700 }, primary)).toBe(true);
    expect(titleStripVisible({ x: 0, y: 1009, w: 900, h: 700 }, primary)).toBe(false);
  });

  it.each([
    [{ x: 1.4, y: -2.6, w: 100, h: 20000 }, { x: 1, y: -3, w: 100, h: 20000 }],
    [{ x: 0, y: 0, w: 99, h: 500 }, null],
    [{ x: 0, y: 0, w: 500, h: 20001 }, null],
    [{ x: Infinity, y: 0, w: 500, h: 500 }, null],
    [{ x: '10', y: 0, w: 500, h: 500 }, null],
    [[10, 0, 500, 500], null],
  ])('validBounds(%j)', (value, bounds) => {
    expect(validBounds(value)).toEqual(bounds);
  });

  it('stored bounds that do not parse read as none', () => {
    const storage = { getItem: () => '{"x":', setItem: () => {} };
    expect(readChatBounds(storage)).toBeNull();
  });

  it.each([
    ['a plain window, in logical pixels', { x: 200, y: 100, width: 1800, height: 1300, scale: 2, minimized: false, maximized: false }, { x: 100, y: 50, w: 900, h: 650 }],
    ['minimised', { x: 200, y: 100, width: 1800, height: 1300, scale: 1, minimized: true, maximized: false }, null],
    ['maximised', { x: 0, y: 0, width: 1920, height: 1040, scale: 1, minimized: false, maximized: true }, null],
    ['parked off-screen while minimised', { x: -32000, y: -32000, width: 900, height: 600, scale: 1, minimized: false, maximized: false }, null],
  ])('boundsToSave: %s', (_, facts, rect) => {
    expect(boundsToSave(facts)).toEqual(rect);
  });

  it('bounds are saved 400 ms after the last move or resize, and not after the stop', async () => {
    const handlers: Array<() => void> = [];
    let facts = { x: 10, y: 20, width: 900, height: 700, scale: 1, minimized: false, maximized: false };
    const win = {
      onMoved: async (h: () => void) => (handlers.push(h), () => {}),
      onResized: async (h: () => void) => (handlers.push(h), () => {}),
      facts: async () => facts,
    };
    const items = new Map<string, string>();
    const storage = { getItem: (k: string) => items.get(k) ?? null, setItem: (k: string, v: string) => void items.set(k, v) };
    const stop = saveChatBounds(win, storage);
    await settle();
    handlers[0]();
    await vi.advanceTimersByTimeAsync(300);
    handlers[1]();
    await vi.advanceTimersByTimeAsync(399);
    expect(items.has(CHAT_BOUNDS_KEY)).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(JSON.parse(items.get(CHAT_BOUNDS_KEY)!)).toEqual({ x: 10, y: 20, w: 900, h: 700 });
    facts = { ...facts, x: -32000, y: -32000, minimized: true };
    handlers[0]();
    await vi.advanceTimersByTimeAsync(400);
    expect(JSON.parse(items.get(CHAT_BOUNDS_KEY)!)).toEqual({ x: 10, y: 20, w: 900, h: 700 });
    facts = { ...facts, x: 50, y: 50, minimized: false };
    handlers[0]();
    stop();
    await vi.advanceTimersByTimeAsync(400);
    expect(JSON.parse(items.get(CHAT_BOUNDS_KEY)!).x).toBe(10);
  });

  it('monitors are work areas in logical pixels with the primary first; a failure gives none', async () => {
    const monitor = (name: string, x: number, scale: number, work = true): MonitorInfo => ({
      name,
      position: { x, y: 0 },
      size: { width: 2000, height: 1200 },
      workArea: work ? { position: { x, y: 40 }, size: { width: 2000, height: 1160 } } : (undefined as never),
      scaleFactor: scale,
    });
    const rects = await listMonitors({
      availableMonitors: async () => [monitor('A', 0, 1, false), monitor('B', 2000, 2)],
      primaryMonitor: async () => monitor('B', 2000, 2),
    });
    expect(rects).toEqual([
      { x: 1000, y: 20, w: 1000, h: 580 },
      { x: 0, y: 0, w: 2000, h: 1200 },
    ]);
    expect(await listMonitors({ availableMonitors: async () => [monitor('A', 0, 1)], primaryMonitor: () => Promise.reject('no') })).toHaveLength(1);
    expect(await listMonitors({ availableMonitors: () => Promise.reject('no'), primaryMonitor: async () => null })).toEqual([]);
  });

  it('asks for the primary monitor without waiting for the list', async () => {
    const asked: string[] = [];
    let answerAll: (m: never[]) => void = () => {};
    const rects = listMonitors({
      availableMonitors: () => {
        asked.push('all');
        return new Promise((ok) => (answerAll = ok));
      },
      primaryMonitor: async () => {
        asked.push('primary');
        return null;
      },
    });
    expect(asked).toEqual(['all', 'primary']);
    answerAll([]);
    expect(await rects).toEqual([]);
  });
});

describe('opening the window', () => {
  function fakeShellWindow() {
    const events = new Map<string, Set<(e: { event: string; payload: { label?: string; error?: string } }) => void>>();
    const made: unknown[] = [];
    let exists = false;
    const shell: ChatWindowShell = {
      exists: async () => exists,
      create: async (placement, focus) => {
        made.push({ placement, focus });
        setTimeout(() => {
          exists = true;
          for (const h of events.get('window-created') ?? []) h({ event: 'window-created', payload: { label: 'chat' } });
        }, 50);
      },
      reveal: vi.fn(async () => {}),
      close: vi.fn(async () => {
        exists = false;
      }),
      listen: async (event, handler) => {
        const set = events.get(event) ?? new Set();
        set.add(handler);
        events.set(event, set);
        return () => set.delete(handler);
      },
    };
    const fire = (event: string, payload: { label?: string; error?: string }) => {
      for (const h of events.get(event) ?? []) h({ event, payload });
    };
    return { shell, made, fire };
  }

  it('two quick opens make one window; the second waits for it and reveals it with the focus', async () => {
    const f = fakeShellWindow();
    const closed = vi.fn();
    const posts: unknown[] = [];
    const control = createChatWindowControl({
      shell: f.shell,
      popups: { open: () => null, path: () => '/' },
      readBounds: () => ({ x: 100, y: 80, w: 900, h: 640 }),
      monitors: async () => [{ x: 0, y: 0, w: 1920, h: 1040 }],
      post: (m) => posts.push(m),
      closed,
    });
    const first = control.open(false);
    const second = control.open(true);
    await vi.advanceTimersByTimeAsync(60);
    await Promise.all([first, second]);
    expect(f.made).toEqual([{ placement: { w: 900, h: 640, center: false, x: 100, y: 80 }, focus: false }]);
    expect(f.shell.reveal).toHaveBeenCalledWith(true);
    await control.open(true);
    expect(f.made).toHaveLength(1);
    f.fire('window-destroyed', { label: 'chat' });
    expect(closed).toHaveBeenCalledTimes(1);
    await control.close();
    expect(posts).toEqual([{ from: 'host', t: 'bye' }]);
  });

  it('asks for the monitors while it looks for an existing window, not after', async () => {
    const f = fakeShellWindow();
    let found: (w: boolean) => void = () => {};
    f.shell.exists = () => new Promise((ok) => (found = ok));
    const monitors = vi.fn(async () => [{ x: 0, y: 0, w: 1920, h: 1040 }]);
    const control = createChatWindowControl({ shell: f.shell, popups: { open: () => null, path: () => '/' }, readBounds: () => null, monitors, post: () => {}, closed: () => {} });
    const opening = control.open(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(monitors).toHaveBeenCalledTimes(1);
    found(false);
    await vi.advanceTimersByTimeAsync(60);
    await opening;
    expect(monitors).toHaveBeenCalledTimes(1);
    expect(f.made).toMatchObject([{ placement: { w: 880, h: 620, center: true }, focus: true }]);
  });

  it('a creation the shell reports failed marks the window closed, and the next open tries again', async () => {
    const f = fakeShellWindow();
    const closed = vi.fn();
    f.shell.create = async () => {
      setTimeout(() => f.fire('window-error', { label: 'chat', error: 'no display' }), 10);
    };
    const control = createChatWindowControl({
      shell: f.shell,
      popups: { open: () => null, path: () => '/' },
      readBounds: () => null,
      monitors: async () => [],
      post: () => {},
      closed,
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const opening = control.open();
    await vi.advanceTimersByTimeAsync(20);
    await opening;
    expect(closed).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith('chat window failed:', 'no display');
    warn.mockRestore();
  });

  it('outside the shell a pop-up opens the page with "?chat"; a blocked one counts as closed', async () => {
    const opened: string[][] = [];
    const closed = vi.fn();
    const control = createChatWindowControl({
      shell: null,
      popups: { open: (...args) => (opened.push(args), null), path: () => '/app/index.html' },
      readBounds: () => null,
      monitors: async () => [],
      post: () => {},
      closed,
    });
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    await control.open();
    expect(opened).toEqual([['/app/index.html?chat', 'chat', 'popup,width=880,height=620']]);
    expect(closed).toHaveBeenCalled();
    vi.restoreAllMocks();
  });

  it('singleFlightOpener finds an existing window before creating one', async () => {
    const create = vi.fn(async () => 'new');
    const open = singleFlightOpener({ find: async () => 'old', create, reveal: async () => {} });
    expect(await open(true)).toBe('old');
    expect(create).not.toHaveBeenCalled();
  });
});
