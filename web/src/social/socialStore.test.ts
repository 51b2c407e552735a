import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/errors';
import { friendRecord, request, socialFixture } from '../testing/socialServer';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const settle = () => vi.advanceTimersByTimeAsync(0);

describe('loading and toasts', () => {
  it('the first load raises no toast; later new requests raise at most three, friend requests first', async () => {
    const f = socialFixture();
    f.server.answers.friendRequests = { incoming: [request('a')], outgoing: [] };
    f.store.getState().start();
    await settle();
    expect(f.store.getState().loaded).toBe(true);
    expect(f.toasts).toEqual([]);

    f.server.answers.friendRequests = {
      incoming: [request('a'), request('b'), request('c'), request('d')],
      outgoing: [],
      realIdIncoming: [request('r', { playerTag: 'Quill#42' })],
    };
    await f.store.getState().load();
    expect(f.toasts.map(([t, b]) => `${t}: ${b}`)).toEqual([
      'Friend request: Peerb#1000 wants to be your friend.',
      'Friend request: Peerc#1000 wants to be your friend.',
      'Friend request: Peerd#1000 wants to be your friend.',
    ]);
    expect(f.toasts[0][2]).toBe('tarnwick://friends/requests');

    f.toasts.length = 0;
    f.server.answers.friendRequests = { incoming: [], outgoing: [], realIdIncoming: [request('r'), request('s', { playerTag: 'Sorrel#7' })] };
    await f.store.getState().load();
    expect(f.toasts).toEqual([['Real ID friend request', 'Sorrel wants to be Real ID friends', 'tarnwick://friends/requests']]);
  });

  it.each([
    ['the window has the focus', (f: ReturnType<typeof socialFixture>) => f.setFocused(true)],
    ['toasts are off', (f: ReturnType<typeof socialFixture>) => f.prefs.getState().set({ toasts: false })],
    ['a game is played and toasts hide then', (f: ReturnType<typeof socialFixture>) => f.store.setState({ playing: 'cf1' })],
  ])('no toast while %s', async (_what, arrange) => {
    const f = socialFixture();
    f.store.getState().start();
    await settle();
    arrange(f);
    f.server.answers.friendRequests = { incoming: [request('new')], outgoing: [] };
    await f.store.getState().load();
    expect(f.toasts).toEqual([]);
  });

  it('a suggestions failure keeps the load; a friends failure fails it and changes nothing', async () => {
    const f = socialFixture();
    f.server.answers.friends = [friendRecord('u-a')];
    f.server.answers.suggestions = new ApiError(500, 'http_500', 'down');
    await f.store.getState().load();
    expect(f.store.getState().friends.map((x) => x.userId)).toEqual(['u-a']);
    f.server.answers.friends = new ApiError(500, 'http_500', 'down');
    f.server.answers.friendRequests = { incoming: [request('x')], outgoing: [] };
    await expect(f.store.getState().load()).rejects.toMatchObject({ status: 500 });
    expect(f.store.getState().requests.incoming).toEqual([]);
  });

  it('missing request lists are stored as empty lists', async () => {
    const f = socialFixture();
    f.server.answers.friendRequests = { incoming: [request('a')] };
    await f.store.getState().load();
    expect(f.store.getState().requests).toEqual({ incoming: [request('a')], outgoing: [], realIdIncoming: [], realIdOutgoing: [] });
  });
});

describe('presence', () => {
  it('an answer to a push made before the player picked a status does not overwrite it', async () => {
    const f = socialFixture();
    let release: (v: unknown) => void = () => {};
    f.server.answers.putPresence = () => new Promise((ok) => (release = ok));
    f.store.getState().setPlaying('cf1');
    f.store.getState().setStatus('busy');
    release({ status: 'online', playing: 'cf1' });
    await settle();
    expect(f.store.getState().status).toBe('busy');
    expect(f.server.named('putPresence')).toEqual([
      [{ status: 'online', playing: 'cf1', idle: false }],
      [{ status: 'busy', playing: 'cf1', idle: false, manual: true }],
    ]);
  });

  it('a fresh answer carries the server\'s status; an own_status frame makes earlier answers stale', async () => {
    const f = socialFixture();
    f.server.answers.putPresence = { status: 'away', playing: null };
    f.store.getState().start();
    await settle();
    expect(f.store.getState().status).toBe('away');
    let release: (v: unknown) => void = () => {};
    f.server.answers.putPresence = () => new Promise((ok) => (release = ok));
    f.store.getState().setPlaying(null);
    f.server.play({ type: 'own_status', status: 'busy' });
    release({ status: 'online', playing: null });
    await settle();
    expect(f.store.getState().status).toBe('busy');
  });

  it('the idle probe pushes presence when idleness changes, and only then', async () => {
    let idle = 0;
    const f = socialFixture({ hostIdleMs: async () => idle });
    f.store.getState().start();
    await settle();
    const pushes = () => f.server.named('putPresence').length;
    const before = pushes();
    await vi.advanceTimersByTimeAsync(15_000);
    expect(pushes()).toBe(before);
    idle = 600_000;
    await vi.advanceTimersByTimeAsync(15_000);
    expect(f.store.getState().idle).toBe(true);
    expect(f.server.named('putPresence').at(-1)).toEqual([{ status: 'online', playing: null, idle: true }]);
  });

  it('presence frames update the friend, keeping what the frame leaves out', async () => {
    const f = socialFixture();
    f.server.answers.friends = [friendRecord('u-a', { lastSeen: '2026-01-01T00:00:00Z', awaySince: 'x', games: { cf1: { iconUrl: 'i', namecardUrl: null } } })];
    f.store.getState().start();
    await settle();
    f.server.play({ type: 'presence', userId: 'u-a', status: 'busy', playing: 'cf1' });
    expect(f.store.getState().friends[0]).toMatchObject({ status: 'busy', playing: 'cf1', lastSeen: '2026-01-01T00:00:00Z', awaySince: null, games: { cf1: { iconUrl: 'i' } } });
  });
});

describe('the signed-in period', () => {
  it('stop then start subscribes once, runs one reload timer, and stop clears the state', async () => {
    const f = socialFixture();
    f.store.getState().start();
    await settle();
    f.store.getState().focusRequests();
    f.store.getState().stop();
    f.store.getState().start();
    await settle();
    expect(f.server.subscriptions).toBe(2);
    expect(f.server.listeners.size).toBe(1);
    const loads = f.server.named('friends').length;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(f.server.named('friends').length).toBe(loads + 1);
    f.store.getState().stop();
    expect(f.store.getState()).toMatchObject({ loaded: false, friends: [], status: 'online', requestsFocus: 1 });
    expect(f.server.named('clearPresence')).toHaveLength(2);
    expect(f.badges.at(-1)).toBe(0);
  });

  it('answers that arrive after stop() or a new start() are dropped', async () => {
    const f = socialFixture();
    let release: (v: unknown) => void = () => {};
    f.server.answers.friends = () => new Promise((ok) => (release = ok));
    f.store.getState().start();
    f.store.getState().stop();
    f.server.answers.friends = [friendRecord('u-new')];
    f.store.getState().start();
    await settle();
    release([friendRecord('u-previous-player')]);
    await settle();
    expect(f.store.getState().friends.map((x) => x.userId)).toEqual(['u-new']);
  });
});

describe('notifications', () => {
  it('the badge follows the unread count and the preference; dismissing leaves the count', async () => {
    const f = socialFixture();
    f.server.answers.notifications = { items: [{ key: 'k1', kind: 'news', at: '', unread: true }, { key: 'k2', kind: 'news', at: '', unread: true }], unread: 2 };
    await f.store.getState().loadNotifications();
    expect(f.badges).toEqual([2]);
    f.store.getState().dismissNotification('k1');
    expect(f.store.getState()).toMatchObject({ unread: 2, notifications: [{ key: 'k2' }] });
    f.store.getState().markSeen();
    expect(f.store.getState().notifications[0].unread).toBe(false);
    expect(f.badges).toEqual([2, 0]);
    f.prefs.getState().set({ taskbarCount: false });
    await f.store.getState().loadNotifications();
    expect(f.badges.at(-1)).toBe(0);
  });
});

describe('friend actions', () => {
  it.each([
    ['an entry with "@" fails without a server call', 'me@mail.example', null, { ok: false, code: 'input', message: 'Enter a PlayerTag, for example Name#1234.' }],
    ['an accepted answer says they are now friends', 'Cinder#6315', { status: 'accepted', playerTag: 'Cinder#6315' }, { ok: true, message: 'You and Cinder are now friends.' }],
    ['a pending answer says it was sent', 'Peat#3377', { status: 'pending', playerTag: 'Peat#3377' }, { ok: true, message: 'Friend request sent to Peat#3377.' }],
    ['a refusal is worded by its code', 'Kes#1234', new ApiError(409, 'already_friends', 'x'), { ok: false, code: 'already_friends', message: 'You are already friends with Kes.' }],
    ['another failure is unknown', 'Kes#1234', new TypeError('x'), { ok: false, code: 'unknown', message: 'Something went wrong, try again.' }],
  ])('addFriend: %s', async (_what, typed, answer, result) => {
    const f = socialFixture();
    f.server.answers.sendFriendRequest = answer;
    expect(await f.store.getState().addFriend(typed)).toEqual(result);
    if (answer === null) expect(f.server.named('sendFriendRequest')).toEqual([]);
  });

  it('a change the server made is reported as made even when the reload after it fails', async () => {
    const f = socialFixture();
    f.server.answers.friends = new ApiError(500, 'http_500', 'down');
    await expect(f.store.getState().cancel('r1')).resolves.toBeUndefined();
    await expect(f.store.getState().block('u-a')).resolves.toBeUndefined();
    expect(await f.store.getState().addFriend('Peat#3377')).toMatchObject({ ok: true });
    f.server.answers.cancelRequest = new ApiError(404, 'no_such_request', 'gone');
    await expect(f.store.getState().cancel('r1')).rejects.toMatchObject({ code: 'no_such_request' });
  });

  it('a refused favourite mark is rolled back', async () => {
    const f = socialFixture();
    f.store.setState({ friends: [friendRecord('u-a')] });
    f.server.answers.favoriteFriend = new ApiError(500, 'http_500', 'down');
    const done = f.store.getState().setFavorite('u-a', true);
    expect(f.store.getState().friends[0].isFavorite).toBe(true);
    await done;
    expect(f.store.getState().friends[0].isFavorite).toBe(false);
  });

  it('request pictures are fetched in slices of 200 and a failed slice stores nothing', async () => {
    const f = socialFixture();
    const many = Array.from({ length: 250 }, (_, i) => request(String(i)));
    f.store.setState({ requests: { incoming: many, outgoing: [], realIdIncoming: [request('rid')], realIdOutgoing: [] } });
    f.server.answers.gameProfiles = (_g: string, ids: string[]) => ids.map((userId) => ({ userId, iconUrl: `i-${userId}`, namecardUrl: null }));
    await f.store.getState().loadIcons('cf1');
    expect(f.server.named('gameProfiles').map((args) => ((args as unknown[])[1] as string[]).length)).toEqual([200, 50]);
    expect(Object.keys(f.store.getState().icons.cf1)).toHaveLength(250);
    await f.store.getState().loadIcons('cf1');
    expect(f.server.named('gameProfiles')).toHaveLength(2);
    f.server.answers.gameProfiles = new ApiError(500, 'http_500', 'down');
    await f.store.getState().loadIcons('brackenmoor');
    expect(f.store.getState().icons.brackenmoor).toBeUndefined();
  });
});
