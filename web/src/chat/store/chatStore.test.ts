import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../api/errors';
import type { HistoryQuery } from '../../api/records';
import { PEERS_KEY, READ_KEY } from './chatRecords';
import { chatHarness, chatMessage, friend, fromPeer } from './testing';

const ME = 'u-me';
const PEER = 'u-peer';
const settle = () => vi.advanceTimersByTimeAsync(0);

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-01-01T12:00:00Z'));
});
afterEach(() => vi.useRealTimers());

/** A signed-in store whose first requests have been answered with empty lists. */
async function signedIn(over: Parameters<typeof chatHarness>[0] = {}) {
  const h = chatHarness(over);
  h.friends.push(friend(PEER, 'Peat#1111'));
  h.store.getState().start(ME, 'Wren');
  h.server.answer('conversations', []);
  h.server.answer('history', []);
  await settle();
  return h;
}

const peerKey = `dm:${PEER}`;
const history = (q: HistoryQuery) => (a: HistoryQuery) => a.channel === q.channel && a.dmPeerId === q.dmPeerId;

describe('sending', () => {
  it('an echo that is not acknowledged within 15 s fails with the not-confirmed text; a later ack changes nothing', async () => {
    const { store, server } = await signedIn();
    expect(store.getState().send('global', { text: '  hello  ' })).toBeNull();
    const [frame] = server.sent('send');
    expect(frame).toMatchObject({ type: 'send', channel: 'global', text: 'hello' });
    expect(frame).not.toHaveProperty('dmPeerId');
    const echo = store.getState().convos.global.messages[0];
    expect(echo).toMatchObject({ id: `local-${frame.clientMessageId}`, senderId: ME, status: 'sending' });

    await vi.advanceTimersByTimeAsync(14_999);
    expect(store.getState().convos.global.messages[0].status).toBe('sending');
    await vi.advanceTimersByTimeAsync(1);
    expect(store.getState().convos.global.messages[0]).toMatchObject({ status: 'failed', error: 'The message was not confirmed. Try again.' });

    server.push({ type: 'message_ack', clientMessageId: frame.clientMessageId, id: 'm-1', sentAt: '2026-01-01T12:00:01.000Z' });
    expect(store.getState().convos.global.messages[0]).toMatchObject({ status: 'failed' });
  });

  it('the echo served back as a message before its ack replaces the echo, and the ack only clears the timer', async () => {
    const { store, server } = await signedIn();
    store.getState().send(peerKey, { text: 'hi' });
    const cmid = server.sent('send')[0].clientMessageId as string;
    server.push({ type: 'message', message: chatMessage('m-7', { channel: 'dm', senderId: ME, dmPeerId: PEER, text: 'hi', clientMessageId: cmid }) });
    expect(store.getState().convos[peerKey].messages).toEqual([expect.objectContaining({ id: 'm-7', text: 'hi' })]);
    expect(store.getState().convos[peerKey].messages[0]).not.toHaveProperty('status');
    server.push({ type: 'message_ack', clientMessageId: cmid, id: 'm-7', sentAt: '2026-01-01T12:00:00.500Z' });
    await vi.advanceTimersByTimeAsync(20_000);
    expect(store.getState().convos[peerKey].messages).toHaveLength(1);
    expect(store.getState().convos[peerKey].messages[0]).not.toHaveProperty('status');
    expect(store.getState().convos[peerKey].unread).toBe(0);
  });

  it('a closed socket fails at once; a refusal gets its text; retry sends the same message again in its place', async () => {
    const { store, server } = await signedIn();
    server.socketOpen = false;
    store.getState().send(peerKey, { text: 'one' });
    expect(store.getState().convos[peerKey].messages[0]).toMatchObject({ status: 'failed', error: 'Not connected. Check your connection and try again.' });
    server.socketOpen = true;
    const failed = store.getState().convos[peerKey].messages[0];
    store.getState().retry(peerKey, failed.clientMessageId!);
    const again = server.sent('send')[1];
    expect(again.clientMessageId).toBe(failed.clientMessageId);
    expect(store.getState().convos[peerKey].messages[0]).toMatchObject({ status: 'sending', sentAt: failed.sentAt });
    expect(store.getState().convos[peerKey].messages[0]).not.toHaveProperty('error');
    server.push({ type: 'message_error', clientMessageId: failed.clientMessageId, code: 'rate_limited', message: 'Slow down', retryAfterSeconds: 5 });
    expect(store.getState().convos[peerKey].messages[0].error).toBe('You are sending too fast. Try again in 5 seconds.');
    await vi.advanceTimersByTimeAsync(20_000);
    expect(store.getState().convos[peerKey].messages[0].error).toBe('You are sending too fast. Try again in 5 seconds.');
  });

  it.each([
    ['not_friends', 'x', undefined, 'You can only message friends.'],
    ['blocked', 'x', undefined, 'This message could not be delivered.'],
    ['chat_banned', 'x', undefined, 'You cannot chat right now.'],
    ['image_not_allowed', 'x', undefined, 'Images can only be sent in direct messages.'],
    ['rate_limited', 'x', undefined, 'You are sending too fast.'],
    ['other', 'Server says no.', undefined, 'Server says no.'],
    ['other', '', undefined, 'The message was not sent.'],
  ])('message_error %s gives its text', async (code, message, retry, text) => {
    const { store, server } = await signedIn();
    store.getState().send('global', { text: 'x' });
    server.push({ type: 'message_error', clientMessageId: server.sent('send')[0].clientMessageId, code, message, retryAfterSeconds: retry });
    expect(store.getState().convos.global.messages[0].error).toBe(text);
  });

  it('an invalid message is answered at once and nothing is sent', async () => {
    const { store, server } = await signedIn();
    expect(store.getState().send('global', { text: ' ' })).toBe('Write something first.');
    expect(store.getState().send('global', { text: 'a'.repeat(201) })).toBe('A message is at most 200 characters.');
    expect(await store.getState().sendImage('global', new Blob(['x']))).toBe('Images can only be sent in direct messages.');
    expect(server.sent('send')).toHaveLength(0);
  });

  it('an uploaded picture is sent as an image attachment; a failed upload answers its message', async () => {
    const { store, server } = await signedIn();
    const sent = store.getState().sendImage(peerKey, new Blob(['png'], { type: 'image/png' }));
    server.answer('uploadImage', { url: 'https://games/media/u/1.png', previewUrl: 'https://games/media/u/1s.png' });
    expect(await sent).toBeNull();
    expect(server.sent('send')[0]).toMatchObject({ channel: 'dm', dmPeerId: PEER, text: '', attachment: { kind: 'image', url: 'https://games/media/u/1.png' } });
    const refused = store.getState().sendImage(peerKey, new Blob(['x']));
    server.answer('uploadImage', new ApiError(413, 'invalid_attachment', 'The image may be at most 8 MB.'));
    expect(await refused).toBe('The image may be at most 8 MB.');
    const odd = store.getState().sendImage(peerKey, new Blob(['x']));
    server.answer('uploadImage', 'not an error object' as unknown as Error);
    expect(await odd).toBe('Something went wrong, try again.');
  });
});

describe('live messages and alerts', () => {
  it('a live message trims a direct conversation of 2,000 to the newest 400', async () => {
    const { store, server } = await signedIn();
    store.getState().ensure(peerKey);
    const page = Array.from({ length: 50 }, (_, i) => fromPeer(`p${String(i).padStart(4, '0')}`, PEER, ME, i));
    server.answer('history', page, history({ channel: 'dm', dmPeerId: PEER }));
    await settle();
    // Fill to 2,000 the way paging back does.
    store.setState({ convos: { ...store.getState().convos, [peerKey]: { ...store.getState().convos[peerKey], messages: Array.from({ length: 2000 }, (_, i) => fromPeer(`h${String(i).padStart(4, '0')}`, PEER, ME, i)) } } });
    server.push({ type: 'message', message: fromPeer('new', PEER, ME, 5000) });
    const kept = store.getState().convos[peerKey].messages;
    expect(kept).toHaveLength(400);
    expect(kept[399].id).toBe('new');
    expect(kept[0].id).toBe('h1601');
  });

  it('a direct message while the window shows it, open and focused, is read at once: no count, sound, toast or flash', async () => {
    const { store, server, effects } = await signedIn();
    store.getState().select(peerKey);
    server.answer('history', [], history({ channel: 'dm', dmPeerId: PEER }));
    await settle();
    store.getState().setWindow(true, true);
    server.push({ type: 'message', message: fromPeer('m-1', PEER, ME) });
    expect(store.getState().convos[peerKey].unread).toBe(0);
    expect(store.getState().totalUnread).toBe(0);
    expect(effects).toMatchObject({ sounds: [], toasts: [], attention: 0 });
    expect(server.sent('read').at(-1)).toEqual({ type: 'read', channel: 'dm', dmPeerId: PEER, lastReadId: 'm-1' });
  });

  it('a direct message in the background counts, plays, flashes, toasts with the sender\'s name and link, and brings the peer forward', async () => {
    const { store, server, effects, prefs } = await signedIn();
    prefs.getState().set({ soundVol: 40 });
    server.push({ type: 'message', message: fromPeer('m-1', 'u-x', ME) });
    server.push({ type: 'message', message: fromPeer('m-2', PEER, ME, 1, { text: '' }) });
    expect(store.getState().dmOrder).toEqual([PEER, 'u-x']);
    expect(store.getState().unreadByPeer).toEqual({ [PEER]: 1, 'u-x': 1 });
    expect(effects.sounds).toEqual([40, 40]);
    expect(effects.attention).toBe(2);
    expect(effects.toasts[1]).toEqual({ title: 'Peat', body: 'Sent an attachment', link: `tarnwick://chat/${PEER}` });
    // The same message again is no new unread message.
    server.push({ type: 'message', message: fromPeer('m-2', PEER, ME, 1, { text: '' }) });
    expect(store.getState().unreadByPeer[PEER]).toBe(1);
  });

  it('while playing, the sound, pop-out and toast stay quiet as the settings say; a pop-out opens unfocused', async () => {
    const { store, server, effects, prefs } = await signedIn();
    prefs.getState().set({ chatPopouts: true });
    effects.playing = true;
    server.push({ type: 'message', message: fromPeer('m-1', PEER, ME) });
    expect(effects).toMatchObject({ sounds: [], toasts: [], opened: [] });
    effects.playing = false;
    server.push({ type: 'message', message: fromPeer('m-2', PEER, ME, 1) });
    expect(effects.opened).toEqual([false]);
    expect(store.getState().active).toBe(peerKey);
  });

  it('global unread counts in the total but never by peer; a direct message of mine without a recipient is dropped', async () => {
    const { store, server } = await signedIn();
    server.push({ type: 'message', message: chatMessage('g-1', { senderId: 'u-z' }) });
    server.push({ type: 'message', message: chatMessage('d-1', { channel: 'dm', senderId: ME, dmPeerId: null }) });
    server.push({ type: 'message', message: { id: 5, channel: 'dm' } as never });
    expect(store.getState().totalUnread).toBe(1);
    expect(store.getState().unreadByPeer).toEqual({});
    expect(Object.keys(store.getState().convos).sort()).toEqual(['global']);
  });

  it('a deleted message leaves its conversation', async () => {
    const { store, server } = await signedIn();
    server.push({ type: 'message', message: fromPeer('m-1', PEER, ME) });
    server.push({ type: 'message_deleted', id: 'm-1', channel: 'dm', dmPeerId: PEER });
    expect(store.getState().convos[peerKey].messages).toEqual([]);
  });
});

describe('typing and reading', () => {
  it('typing shows for 5 s after the last frame and the sweep removes it within a further second', async () => {
    const { store, server } = await signedIn();
    server.push({ type: 'typing', userId: PEER });
    await vi.advanceTimersByTimeAsync(3000);
    server.push({ type: 'typing', userId: PEER });
    await vi.advanceTimersByTimeAsync(4900);
    expect(store.getState().typing[PEER]).toBeDefined();
    await vi.advanceTimersByTimeAsync(1100);
    expect(store.getState().typing).toEqual({});
    server.push({ type: 'typing', userId: PEER });
    server.push({ type: 'message', message: fromPeer('m-1', PEER, ME) });
    expect(store.getState().typing).toEqual({});
  });

  it('noteTyping sends at most one frame per peer every 3 s, none for global and none while switched off', async () => {
    const { store, server, prefs } = await signedIn();
    for (let i = 0; i < 10; i++) {
      store.getState().noteTyping(peerKey);
      store.getState().noteTyping('dm:u-other');
      store.getState().noteTyping('global');
      await vi.advanceTimersByTimeAsync(500);
    }
    expect(server.sent('typing').map((f) => f.dmPeerId)).toEqual([PEER, 'u-other', PEER, 'u-other']);
    prefs.getState().set({ chatTyping: false });
    await vi.advanceTimersByTimeAsync(5000);
    store.getState().noteTyping(peerKey);
    expect(server.sent('typing')).toHaveLength(4);
  });

  it('markRead over only my unsent echoes clears the count without a read frame', async () => {
    const { store, server } = await signedIn();
    store.getState().send(peerKey, { text: 'one' });
    store.setState({ convos: { ...store.getState().convos, [peerKey]: { ...store.getState().convos[peerKey], unread: 2 } } });
    store.getState().markRead(peerKey);
    expect(store.getState().convos[peerKey].unread).toBe(0);
    expect(server.sent('read')).toEqual([]);
  });

  it('read markers are stored for this user and a marker already read sends nothing again', async () => {
    const { store, server, storage } = await signedIn();
    server.push({ type: 'message', message: chatMessage('g-1', { senderId: 'u-z' }) });
    store.getState().markRead('global');
    store.getState().markRead('global');
    expect(server.sent('read')).toEqual([{ type: 'read', channel: 'global', lastReadId: 'g-1' }]);
    expect(storage.json(READ_KEY)).toEqual({ byUser: { [ME]: { global: 'g-1' } } });
  });
});

describe('history', () => {
  it('the global channel never pages back, even after a full page of 100', async () => {
    const h = chatHarness();
    h.store.getState().start(ME, 'Wren');
    const full = Array.from({ length: 100 }, (_, i) => chatMessage(`g${String(i).padStart(3, '0')}`, { sentAt: new Date(Date.UTC(2026, 0, 1, 10, 0, i)).toISOString() }));
    expect(h.server.answer('history', full)).toEqual({ channel: 'global', limit: 100 });
    await settle();
    expect(h.store.getState().convos.global).toMatchObject({ loaded: true, hasMore: false, unread: 100 });
    h.store.getState().loadMore('global');
    expect(h.server.waiting('history')).toEqual([]);
  });

  it('a direct conversation pages back from its oldest server message while pages are full', async () => {
    const { store, server } = await signedIn();
    store.getState().ensure(peerKey);
    store.getState().ensure(peerKey);
    expect(server.waiting('history')).toHaveLength(1);
    server.answer('history', Array.from({ length: 50 }, (_, i) => fromPeer(`b${String(i).padStart(2, '0')}`, PEER, ME, 100 + i)));
    await settle();
    store.getState().send(peerKey, { text: 'mine' });
    store.getState().loadMore(peerKey);
    expect(server.answer('history', [fromPeer('a0', PEER, ME, 1)])).toEqual({ channel: 'dm', dmPeerId: PEER, before: 'b00', limit: 50 });
    await settle();
    expect(store.getState().convos[peerKey]).toMatchObject({ hasMore: false, loading: false });
    expect(store.getState().convos[peerKey].messages).toHaveLength(52);
  });

  it('after a reconnect, a full newest page that shares nothing with the kept messages replaces them and offers paging', async () => {
    const { store, server } = await signedIn();
    store.getState().ensure(peerKey);
    server.answer('history', [fromPeer('old-1', PEER, ME, 1), fromPeer('old-2', PEER, ME, 2)]);
    await settle();
    expect(store.getState().convos[peerKey].hasMore).toBe(false);
    store.getState().send(peerKey, { text: 'pending' });
    server.push({ type: 'ready', resumed: true });
    server.answer('conversations', [{ peerId: PEER, lastMessage: fromPeer('new-49', PEER, ME, 1000) }]);
    await settle();
    server.answer('history', [], history({ channel: 'global' }));
    server.answer('history', Array.from({ length: 50 }, (_, i) => fromPeer(`new-${i}`, PEER, ME, 900 + i)), history({ channel: 'dm', dmPeerId: PEER }));
    await settle();
    const c = store.getState().convos[peerKey];
    expect(c.hasMore).toBe(true);
    expect(c.messages.map((m) => m.id)).not.toContain('old-1');
    expect(c.messages.filter((m) => m.id.startsWith('local-'))).toHaveLength(1);
    expect(c.messages).toHaveLength(51);
  });

  it('a newest page that overlaps the kept messages is merged into them', async () => {
    const { store, server } = await signedIn();
    store.getState().ensure(peerKey);
    const older = Array.from({ length: 50 }, (_, i) => fromPeer(`m${String(i).padStart(3, '0')}`, PEER, ME, i));
    server.answer('history', older);
    await settle();
    server.push({ type: 'ready', resumed: true });
    server.answer('conversations', new Error('down'));
    await settle();
    server.answer('history', [], history({ channel: 'global' }));
    server.answer('history', Array.from({ length: 50 }, (_, i) => fromPeer(`m${String(i + 10).padStart(3, '0')}`, PEER, ME, i + 10)), history({ channel: 'dm', dmPeerId: PEER }));
    await settle();
    expect(store.getState().convos[peerKey].messages).toHaveLength(60);
    expect(store.getState().convos[peerKey].messages[0].id).toBe('m000');
  });
});

describe('one signed-in period', () => {
  it('answers that arrive after stop or a new start are dropped, and stop clears the ack and typing timers', async () => {
    const h = chatHarness();
    h.store.getState().start(ME, 'Wren');
    h.store.getState().send('global', { text: 'one' });
    h.server.push({ type: 'typing', userId: PEER });
    h.store.getState().stop();
    expect(h.effects.closed).toBe(1);
    h.store.getState().start('u-other', 'Other');
    h.server.answer('history', [chatMessage('late-page', { senderId: 'u-z' })], history({ channel: 'global' }));
    h.server.answer('conversations', [{ peerId: 'u-secret', lastMessage: chatMessage('x') }]);
    await settle();
    const s = h.store.getState();
    expect(s.me).toBe('u-other');
    expect(s.convos.global.messages).toEqual([]);
    expect(s.dmOrder).toEqual([]);
    await vi.advanceTimersByTimeAsync(20_000);
    expect(h.store.getState().convos.global.messages).toEqual([]);
    expect(h.server.waiting('players')).toEqual([]);
  });

  it('a name lookup that answers after sign-out is dropped', async () => {
    const { store, server } = await signedIn();
    server.push({ type: 'message', message: chatMessage('g-1', { senderId: 'u-z' }) });
    await vi.advanceTimersByTimeAsync(120);
    store.getState().stop();
    server.answer('players', [{ userId: 'u-z', playerTag: 'Zed#1', avatarUrl: null }]);
    await settle();
    expect(store.getState().names).toEqual({});
  });

  it('stored peers and markers are kept by user: another account starts without them', async () => {
    const h = chatHarness();
    h.storage.setItem(PEERS_KEY, JSON.stringify(['u-a', 'u-b', 'bad id!']));
    h.storage.setItem(READ_KEY, JSON.stringify({ global: 'g-9', 'dm:u-a': 'm-3', nonsense: 'x' }));
    h.store.getState().start(ME, 'Wren');
    expect(h.store.getState().dmOrder).toEqual(['u-a', 'u-b']);
    expect(h.store.getState().convos['dm:u-a'].lastReadId).toBe('m-3');
    expect(h.storage.json(PEERS_KEY)).toEqual({ byUser: { [ME]: ['u-a', 'u-b'] } });
    h.store.getState().stop();

    h.store.getState().start('u-other', 'Other');
    expect(h.store.getState().dmOrder).toEqual([]);
    expect(h.store.getState().convos.global.lastReadId).toBeUndefined();
    h.server.push({ type: 'message', message: fromPeer('m-1', 'u-c', 'u-other') });
    expect(h.storage.json(PEERS_KEY)).toEqual({ byUser: { [ME]: ['u-a', 'u-b'], 'u-other': ['u-c'] } });
  });
});

describe('names', () => {
  it('names are cut at "#"; a stranger who takes a friend\'s or my name shows the whole tag; lookups go in one batch', async () => {
    const { store, server } = await signedIn();
    for (const [id, sender] of [['g-1', 'u-s1'], ['g-2', 'u-s2'], ['g-3', 'u-s3'], ['g-4', PEER]]) {
      server.push({ type: 'message', message: chatMessage(id, { senderId: sender }) });
    }
    expect(store.getState().nameOf('u-s1')).toBe('Player');
    await vi.advanceTimersByTimeAsync(120);
    expect(server.answer('players', [
      { userId: 'u-s1', playerTag: 'Peat#9999', avatarUrl: null },
      { userId: 'u-s2', playerTag: 'wren#1234', avatarUrl: null },
      { userId: 'u-s3', playerTag: 'Marrow#42', avatarUrl: null },
    ])).toEqual(['u-s1', 'u-s2', 'u-s3']);
    await settle();
    const nameOf = store.getState().nameOf;
    expect([nameOf(''), nameOf(ME), nameOf(PEER), nameOf('u-s1'), nameOf('u-s2'), nameOf('u-s3'), nameOf('u-nobody')]).toEqual([
      'Global',
      'Wren',
      'Peat',
      'Peat#9999',
      'wren#1234',
      'Marrow',
      'Player',
    ]);
  });

  it('a failed lookup keeps the ids wanted for the next batch', async () => {
    const { server } = await signedIn();
    server.push({ type: 'message', message: chatMessage('g-1', { senderId: 'u-s1' }) });
    await vi.advanceTimersByTimeAsync(120);
    server.answer('players', new Error('down'));
    await settle();
    server.push({ type: 'message', message: chatMessage('g-2', { senderId: 'u-s2' }) });
    await vi.advanceTimersByTimeAsync(120);
    expect(server.answer('players', [])).toEqual(['u-s1', 'u-s2']);
  });
});

describe('reports and snapshots', () => {
  it('a report trims its note to 500 characters and leaves a blank one out', async () => {
    const { store, server } = await signedIn();
    const first = store.getState().report('m-1', 'spam', `  ${'😀'.repeat(600)}  `);
    expect((server.answer('report', { id: 'r', expiresAt: '' }) as { note: string }).note).toBe('😀'.repeat(500));
    expect(await first).toBeNull();
    const second = store.getState().report('m-1', 'spam', '   ');
    expect(server.answer('report', new ApiError(404, 'no_such_message', 'That message is gone.'))).toEqual({ messageId: 'm-1', reason: 'spam' });
    expect(await second).toBe('That message is gone.');
  });

  it('the snapshot carries the active conversation, summaries in order, and friends as people', async () => {
    const { store, server } = await signedIn();
    server.push({ type: 'message', message: fromPeer('m-1', PEER, ME) });
    store.getState().openChat(PEER);
    const snap = store.getState().snapshot();
    expect(snap).toMatchObject({
      me: ME,
      meTag: 'Wren',
      active: peerKey,
      conv: { key: peerKey, messages: [expect.objectContaining({ id: 'm-1' })] },
      global: { key: 'global', peerId: null, unread: 0, last: null },
      dms: [{ key: peerKey, peerId: PEER, unread: 1, last: expect.objectContaining({ id: 'm-1' }) }],
      people: { [PEER]: { tag: 'Peat#1111', avatar: null, status: 'online' } },
    });
    expect(JSON.parse(JSON.stringify(snap))).toEqual(snap);
  });
});
