import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createStore } from 'zustand/vanilla';
import { FakeShellBus, installFakeShell } from '../../testing/fakeShell';
import { openWindowChannel } from '../../shell/windowChannel';
import { DialogStore } from '../../ui/DialogStore';
import type { ChatSideState } from '../chatSide';
import { createFloatingStore } from '../floating/floatingStore';
import { friendRecord, socialFixture } from '../../testing/socialServer';
import { CALL_TIMEOUT_MS, connectWidget, NO_ANSWER_TEXT } from './connectWidget';
import { isWidgetMessage, WIDGET_CHANNEL } from './protocol';
import { createPopoutOpener } from './popoutWindows';
import { SNAPSHOT_DEBOUNCE_MS, startWidgetHost, stopWidgetHost, type LauncherSeam, type WidgetHostDeps } from './widgetHost';
import { createFriendWidgetsStore, type WidgetHooks } from './widgetsStore';

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  stopWidgetHost();
  vi.useRealTimers();
});

function chatStore() {
  return createStore<ChatSideState>()(() => ({
    unreadByPeer: {},
    totalUnread: 0,
    me: null,
    convos: [],
    openChat: vi.fn(),
    markRead: () => {},
    nameOf: (id: string) => id,
  }));
}

function launcherStore() {
  return createStore<LauncherSeam & { tab: string; gameId: string | null }>()(() => ({
    me: null,
    games: [],
    tab: 'game',
    gameId: 'cf1',
    openSettings: vi.fn(),
    signOut: vi.fn(),
  }));
}

/** The main window and one pop-out on one fake host, each with its own stores. */
function twoWindows(kind: 'addFriend' | 'sentRequests' | 'friends' = 'addFriend') {
  const bus = new FakeShellBus();
  const label = { addFriend: 'add-friend', sentRequests: 'sent-requests', friends: 'friends-list' }[kind];
  const mainShell = bus.add('main', {}, { 'window.exists': () => true });
  const popShell = bus.add(label);
  const chatShell = bus.add('chat');
  const main = socialFixture();
  const hooks: WidgetHooks = { open: null, close: null };
  const mainWidgets = createFriendWidgetsStore({ inShell: true, hooks, openWebLink: async () => {} });
  const links: string[] = [];
  const shown: Array<[string, string | undefined]> = [];
  const deps: WidgetHostDeps = {
    inShell: true,
    channel: () => openWindowChannel(WIDGET_CHANNEL, mainShell),
    social: main.store,
    chat: chatStore(),
    launcher: launcherStore(),
    widgets: mainWidgets,
    hooks,
    opener: (closed) => {
      installFakeShell(mainShell);
      return createPopoutOpener(closed);
    },
    showDialog: (id, target) => shown.push([id, target]),
    openFloating: vi.fn(),
    openWebLink: async (key) => {
      links.push(key);
    },
    revealMain: async () => {},
  };
  const pop = socialFixture();
  const popLauncher = launcherStore();
  const popWidgets = createFriendWidgetsStore({ inShell: true, hooks: { open: null, close: null }, openWebLink: async () => {} });
  const closeSelf = vi.fn();
  const connected = vi.fn();
  const connect = () =>
    connectWidget(
      {
        kind,
        channel: openWindowChannel(WIDGET_CHANNEL, popShell),
        social: pop.store,
        chat: chatStore(),
        launcher: popLauncher,
        dialogs: DialogStore,
        floating: createFloatingStore({ view: () => ({ width: 1600, height: 900 }), columnWidth: () => 0 }),
        widgets: popWidgets,
        closeSelf,
        onUnload: () => {},
      },
      connected,
    );
  return { bus, mainShell, popShell, chatShell, main, deps, pop, popLauncher, popWidgets, closeSelf, connected, connect, links, shown };
}

const call = (id: string, fn: string, args: unknown[] = [], kind = 'addFriend') => ({ from: 'fw', t: 'call', kind, id, fn, args });

describe('the message check', () => {
  it.each([
    [{ from: 'fw', t: 'hello', kind: 'addFriend' }, true],
    [{ from: 'fw', t: 'closed', kind: 'friends' }, true],
    [call('w1', 'social.accept', ['a', 'b', 'c', 'd']), true],
    [call('w1', 'social.accept', ['a', 'b', 'c', 'd', 'e']), false],
    [call('x'.repeat(40), 'social.accept'), true],
    [call('x'.repeat(41), 'social.accept'), false],
    [call('w1', 'social.remove'), false],
    [{ from: 'fw', t: 'hello', kind: 'chat' }, false],
    [{ from: 'fhost', t: 'hello', kind: 'addFriend' }, false],
    [{ ...call('w1', 'social.accept'), args: 'a' }, false],
  ])('%j: %s', (message, ok) => {
    expect(isWidgetMessage(message)).toBe(ok);
  });
});

describe('host and pop-out', () => {
  it('hello gets a snapshot; changes are sent at most once per 80 ms', async () => {
    const w = twoWindows();
    const stop = startWidgetHost(w.deps);
    w.connect();
    expect(w.connected).toHaveBeenCalledTimes(1);
    expect(w.main.server.named('friendsOfFriends')).toHaveLength(1);
    const sent = () => w.mainShell.emitted.filter((e) => (e.payload as { t: string }).t === 'state' && e.target === 'add-friend').length;
    const before = sent();
    for (let i = 0; i < 5; i++) w.main.store.setState({ friends: [friendRecord(`u-${i}`)] });
    await vi.advanceTimersByTimeAsync(SNAPSHOT_DEBOUNCE_MS - 1);
    expect(sent()).toBe(before);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent()).toBe(before + 1);
    expect(w.pop.store.getState().friends.map((f) => f.userId)).toEqual(['u-4']);
    expect(w.popLauncher.getState()).toMatchObject({ tab: 'home', gameId: null });
    stop();
  });

  it('a relayed add-friend answers the main window\'s result', async () => {
    const w = twoWindows();
    const stop = startWidgetHost(w.deps);
    w.connect();
    w.main.server.answers.sendFriendRequest = { status: 'pending', playerTag: 'Peat#3377' };
    const result = w.pop.store.getState().addFriend('Peat#3377');
    await vi.advanceTimersByTimeAsync(0);
    expect(await result).toEqual({ ok: true, message: 'Friend request sent to Peat#3377.' });
    expect(w.main.server.named('sendFriendRequest')).toEqual([['Peat#3377']]);
    stop();
  });

  it('a call the main window refuses by the check times out after 20 s', async () => {
    const w = twoWindows();
    const stop = startWidgetHost(w.deps);
    const conn = w.connect();
    const spy = vi.fn();
    // Five arguments: the host ignores it, so nothing answers.
    conn.call('social.accept', ['a', 'b', 'c', 'd', 'e']).catch(spy);
    await vi.advanceTimersByTimeAsync(CALL_TIMEOUT_MS - 1);
    expect(spy).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(spy).toHaveBeenCalledWith(new Error(NO_ANSWER_TEXT));
    expect(w.main.server.named('acceptRequest')).toEqual([]);
    // The add-friend view's result reads the time-out text.
    w.bus.windows.delete('main');
    const result = w.pop.store.getState().addFriend('Peat#3377');
    await vi.advanceTimersByTimeAsync(CALL_TIMEOUT_MS);
    expect(await result).toMatchObject({ ok: false, message: NO_ANSWER_TEXT });
    stop();
  });

  it.each([
    ['a request id with a slash', 'social.cancel', ['a/b'], 'cancelRequest'],
    ['an unknown status', 'social.setStatus', ['gone'], 'putPresence'],
    ['a dialog that is not a friend\'s', 'dialog.show', ['uninstall', 'cf1'], null],
    ['a friend dialog about a stranger', 'dialog.show', ['friendRemove', 'u-stranger'], null],
  ])('%s is refused with the general text', async (_what, fn, args, serverCall) => {
    const w = twoWindows();
    w.main.store.setState({ friends: [friendRecord('u-a')] });
    const stop = startWidgetHost(w.deps);
    const conn = w.connect();
    const out = conn.call(fn as never, args).catch((e: Error) => e.message);
    await vi.advanceTimersByTimeAsync(0);
    expect(await out).toBe('Something went wrong, try again.');
    if (serverCall) expect(w.main.server.named(serverCall)).toEqual([]);
    expect(w.shown).toEqual([]);
    stop();
  });

  it('checked calls run: a friend dialog, a known settings section or "app", the account links only', async () => {
    const w = twoWindows();
    w.main.store.setState({ friends: [friendRecord('u-a')] });
    const stop = startWidgetHost(w.deps);
    const conn = w.connect();
    await Promise.all([
      conn.call('dialog.show', ['friendNote', 'u-a']),
      conn.call('launcher.openSettings', ['friends']),
      conn.call('launcher.openSettings', ['<script>']),
      conn.call('web.open', ['accountPrivacy']),
      conn.call('web.open', ['account']),
      conn.call('web.open', ['support']),
      conn.call('float.open', ['profile', 'u/../x']),
      (async () => vi.advanceTimersByTimeAsync(0))(),
    ]);
    expect(w.shown).toEqual([['friendNote', 'u-a']]);
    expect(vi.mocked(w.deps.launcher.getState().openSettings).mock.calls).toEqual([
      ['friends', null],
      ['app', null],
    ]);
    expect(w.links).toEqual(['accountPrivacy', 'account']);
    expect(w.deps.openFloating).not.toHaveBeenCalled();
    stop();
  });

  it('the main window acts on pop-out messages only from the kind\'s own window', async () => {
    const w = twoWindows();
    const stop = startWidgetHost(w.deps);
    // The chat window claims to be the add-friend pop-out.
    await w.chatShell.emit(WIDGET_CHANNEL, call('w1', 'social.addFriend', ['Peat#3377']), 'main');
    await w.chatShell.emit(WIDGET_CHANNEL, { from: 'fw', t: 'closed', kind: 'friends' }, 'main');
    w.deps.widgets.setState({ undocked: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(w.main.server.named('sendFriendRequest')).toEqual([]);
    expect(w.deps.widgets.getState().undocked).toBe(true);
    stop();
  });

  it('a pop-out acts on host messages only from "main": a forged state or bye changes nothing', async () => {
    const w = twoWindows();
    w.connect();
    const forged = { from: 'fhost', t: 'state', snap: { friends: [friendRecord('u-forged')], requests: {}, status: 'busy', me: null, games: [], fof: [], fofTotal: 0, unreadByPeer: {}, totalUnread: 0, undocked: false } };
    await w.chatShell.emit(WIDGET_CHANNEL, forged, 'add-friend');
    await w.chatShell.emit(WIDGET_CHANNEL, { from: 'fhost', t: 'bye' }, 'add-friend');
    expect(w.connected).not.toHaveBeenCalled();
    expect(w.pop.store.getState().friends).toEqual([]);
    expect(w.closeSelf).not.toHaveBeenCalled();
  });

  it('stop says bye, closes the pop-outs and clears the flags; a later start builds a new host', async () => {
    const w = twoWindows();
    const stop = startWidgetHost(w.deps);
    expect(startWidgetHost(w.deps)).toBe(stop);
    w.connect();
    w.deps.widgets.setState({ open: { addFriend: true, sentRequests: true }, undocked: true });
    stop();
    await vi.advanceTimersByTimeAsync(0);
    expect(w.closeSelf).toHaveBeenCalled();
    expect(w.deps.widgets.getState()).toMatchObject({ open: { addFriend: false, sentRequests: false }, undocked: false });
    const closes = w.mainShell.ops.filter((o) => o.name === 'window.close').map((o) => o.args.label);
    expect(closes.sort()).toEqual(['add-friend', 'friends-list', 'sent-requests']);
    expect(startWidgetHost(w.deps)).not.toBe(stop);
  });
});

describe('opening the pop-out windows', () => {
  it('asking twice while the window is made gives one window, brought to the front; its end clears the flag', async () => {
    const bus = new FakeShellBus();
    const labels = new Set<string>();
    const main = bus.add('main', {}, {
      'window.exists': (a) => labels.has(a.label as string),
      'window.create': (a) => {
        labels.add(a.label as string);
        setTimeout(() => bus.fireAll('window-created', { label: a.label }), 10);
      },
      'window.current_monitor': () => ({ name: 'X', position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 } }, scaleFactor: 1 }),
    });
    const closed = vi.fn();
    installFakeShell(main);
    const opener = createPopoutOpener(closed);
    const first = opener.open('addFriend', true);
    const second = opener.open('addFriend', true);
    await vi.advanceTimersByTimeAsync(20);
    await Promise.all([first, second]);
    const creates = main.ops.filter((o) => o.name === 'window.create');
    expect(creates).toHaveLength(1);
    expect(creates[0].args).toMatchObject({ label: 'add-friend', url: 'index.html?fw=addFriend', title: 'Add a Friend - Tarnwick', width: 478, height: 613, minWidth: 478, minHeight: 613, resizable: false, maximizable: false, decorations: false, focus: true, x: 721, y: 234 });
    expect(main.ops.filter((o) => o.name === 'window.focus').map((o) => o.args.label)).toEqual(['add-friend']);
    // A forged end from another window is not the host's.
    main.receive('window-destroyed', { label: 'add-friend' }, 'chat');
    expect(closed).not.toHaveBeenCalled();
    bus.fireAll('window-destroyed', { label: 'add-friend' });
    expect(closed).toHaveBeenCalledWith('addFriend');
  });

  it('a window-error fails the creation and lowers the flag', async () => {
    const bus = new FakeShellBus();
    const main = bus.add('main', {}, {
      'window.exists': () => false,
      'window.create': (a) => setTimeout(() => bus.fireAll('window-error', { label: a.label, error: 'no display' }), 5),
    });
    const closed = vi.fn();
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    installFakeShell(main);
    const done = createPopoutOpener(closed).open('sentRequests', true);
    await vi.advanceTimersByTimeAsync(10);
    await done;
    expect(closed).toHaveBeenCalledWith('sentRequests');
    warn.mockRestore();
  });
});
