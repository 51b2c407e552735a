import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { vi } from 'vitest';
import { ApiError } from '../api/errors';
import type { SocketFrame } from '../api/records';
import { PreviewBackend, type PreviewState } from './backend';

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_700_000_000_000);
});
afterEach(() => vi.useRealTimers());

/** Runs an operation to its answer under fake timers; answers the value or the ApiError. */
async function settle<T>(p: Promise<T>, ms = 10_000): Promise<T | ApiError> {
  const out = p.catch((e: unknown) => e as ApiError);
  await vi.advanceTimersByTimeAsync(ms);
  return out;
}

function addStrangers(state: PreviewState, count: number, prefix: string) {
  for (let i = 0; i < count; i++) {
    const id = `${prefix}-${i}`;
    state.players.set(id, {
      userId: id,
      battleTag: `${prefix}${i}#1000`,
      avatarUrl: '',
      status: 'offline',
      playing: null,
      realName: null,
      closed: false,
      acceptsFriend: false,
      acceptsRealId: false,
      card: '',
      icon: '',
    });
  }
}

describe('delays', () => {
  it.each([
    ['notifications', (b: PreviewBackend) => b.notifications(), 40],
    ['history', (b: PreviewBackend) => b.history({ channel: 'global' }), 80],
    ['games', (b: PreviewBackend) => b.games(), 150],
    ['sendFriendRequest', (b: PreviewBackend) => b.sendFriendRequest('nobody#1'), 250],
    ['currentBuild (with its channels lookup)', (b: PreviewBackend) => b.currentBuild('brackenmoor'), 210],
  ])('%s answers after %i ms', async (_name, call, ms) => {
    const b = new PreviewBackend({ search: '' });
    let done = false;
    void call(b).then(
      () => (done = true),
      () => (done = true),
    );
    await vi.advanceTimersByTimeAsync(ms - 1);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
  });
});

describe('limits and checks', () => {
  it('a fourth verification resend within an hour is rate limited', async () => {
    const b = new PreviewBackend({ search: '?unverified' });
    for (let i = 0; i < 3; i++) expect(await settle(b.resendVerification())).toBeUndefined();
    expect(await settle(b.resendVerification())).toMatchObject({ status: 429, code: 'rate_limited' });
    vi.advanceTimersByTime(60 * 60 * 1000);
    expect(await settle(b.resendVerification())).toBeUndefined();
  });

  it('the 201st friend and the 51st outgoing request are refused', async () => {
    const full = new PreviewBackend({
      search: '',
      setup: (s) => {
        addStrangers(s, 200, 'friend');
        for (let i = 0; s.friends.size < 200; i++) s.friends.set(`friend-${i}`, { since: '', favourite: false, realId: false });
      },
    });
    expect(await settle(full.sendFriendRequest('Thistle#8841'))).toMatchObject({ status: 422, code: 'friend_limit' });

    const asked = new PreviewBackend({
      search: '',
      setup: (s) => {
        addStrangers(s, 50, 'asked');
        s.outgoing = Array.from({ length: 50 }, (_, i) => ({
          id: `r${i}`,
          userId: `asked-${i}`,
          battleTag: `asked${i}#1000`,
          avatarUrl: null,
          createdAt: '',
          source: 'launcher',
        }));
      },
    });
    expect(await settle(asked.sendFriendRequest('Thistle#8841'))).toMatchObject({ status: 422, code: 'too_many_requests' });
  });

  it('friend requests are checked in order: self, unknown, friend, asked, closed', async () => {
    const b = new PreviewBackend({ search: '' });
    const tries: Array<[string, string]> = [
      ['wren#2741', 'cannot_add_self'],
      ['Nobody#0000', 'no_such_player'],
      ['Marrow#1187', 'already_friends'],
      ['Heron#2208', 'request_pending'],
      ['Gorse#1530', 'friend_requests_off'],
    ];
    for (const [tag, code] of tries) expect(await settle(b.sendFriendRequest(tag))).toMatchObject({ code });
    expect(await settle(b.sendFriendRequest('Nobody#0000'))).toMatchObject({ message: 'No player called Nobody#0000.' });
  });

  it('a request to a player who already asked is accepted at once; the sample accepter agrees 4 s later', async () => {
    const b = new PreviewBackend({ search: '' });
    const frames: string[] = [];
    b.subscribe((f) => frames.push(f.type));
    expect(await settle(b.sendFriendRequest('Cinder#6315'))).toMatchObject({ status: 'accepted' });
    const pending = await settle(b.sendFriendRequest('Thistle#8841'), 300);
    expect(pending).toMatchObject({ status: 'pending' });
    expect(b.state.friends.has('u-thistle')).toBe(false);
    await vi.advanceTimersByTimeAsync(4000);
    expect(b.state.friends.has('u-thistle')).toBe(true);
    expect(frames).toContain('friends_changed');
  });

  it.each([
    ['email unconfirmed', '?unverified', (b: PreviewBackend) => b.ticket('brackenmoor'), 'email_unverified'],
    ['a game without access', '', (b: PreviewBackend) => b.ticket('ashfall'), 'no_access'],
    ['Overwatch 1 switched off', '?noow1', (b: PreviewBackend) => b.currentBuild('ow1'), 'no_access'],
    ['a test channel not allowed', '?notest', (b: PreviewBackend) => b.currentBuild('brackenmoor', 'test'), 'no_access'],
    ['Overwatch 1 has no test build', '', (b: PreviewBackend) => b.currentBuild('ow1', 'test'), 'no_access'],
    ['version lines switched off', '?nobeta', (b: PreviewBackend) => b.currentBuild('ow1', 'beta'), 'no_access'],
    ['an old manifest', '', (b: PreviewBackend) => b.manifest('brackenmoor', '1.0.0'), 'no_build'],
    ['a long note', '', (b: PreviewBackend) => b.setFriendNote('u-marrow', 'x'.repeat(81)), 'invalid_note'],
    ['notes switched off', '?nonotes', (b: PreviewBackend) => b.setFriendNote('u-marrow', 'hi'), 'http_404'],
    ['Real ID switched off', '?norealid', (b: PreviewBackend) => b.realIdRequest('u-quillon'), 'http_404'],
    ['too many ids', '', (b: PreviewBackend) => b.gameProfiles('ow1', Array.from({ length: 201 }, (_, i) => `u${i}`)), 'too_many_ids'],
    ['a blank feedback', '', (b: PreviewBackend) => b.feedback({ area: 'app', kind: 'bug', text: '  ', appVersion: '', windowsVersion: '' }), 'invalid_text'],
    ['voice', '', (b: PreviewBackend) => b.voiceToken({ kind: 'dm', id: 'u' }), 'voice_disabled'],
  ])('%s fails with %s', async (_what, search, call, code) => {
    const b = new PreviewBackend({ search });
    const out = await settle(call(b));
    expect(out).toBeInstanceOf(ApiError);
    expect(out).toMatchObject({ code });
  });

  it('picture uploads check the limiter first, then emptiness, size and type', async () => {
    const b = new PreviewBackend({ search: '' });
    const png = (size: number, type = 'image/png') => new Blob([new Uint8Array(size)], { type });
    expect(await settle(b.setAvatar(png(0)))).toMatchObject({ status: 400, code: 'avatar_empty' });
    expect(await settle(b.setAvatar(png(8 * 1024 * 1024 + 1)))).toMatchObject({ status: 413, code: 'avatar_too_large' });
    expect(await settle(b.setAvatar(png(10, 'image/bmp')))).toMatchObject({ status: 400, code: 'avatar_bad_type' });
    for (let i = 0; i < 7; i++) await settle(b.setAvatar(png(0)));
    expect(await settle(b.setAvatar(png(0)))).toMatchObject({ status: 429, code: 'rate_limited' });
  });
});

describe('builds and channels', () => {
  it('a build lists the program and four packages that add up to the install size', async () => {
    const b = new PreviewBackend({ search: '' });
    const build = (await settle(b.currentBuild('brackenmoor'))) as Awaited<ReturnType<PreviewBackend['currentBuild']>>;
    expect(build.files.map((f) => f.path)).toEqual([
      'Brackenmoor.exe',
      'Content/Paks/pak0.pak',
      'Content/Paks/pak1.pak',
      'Content/Paks/pak2.pak',
      'Content/Paks/pak3.pak',
    ]);
    expect(build.files.reduce((n, f) => n + f.size, 0)).toBe(build.totalBytes);
    expect(build.files.every((f) => /^[0-9a-f]{64}$/.test(f.sha256))).toBe(true);
    const again = await settle(b.manifest('brackenmoor', build.version));
    expect(again).toEqual(build);
  });

  it('the pre-release goes live after the "prego" seconds', async () => {
    const b = new PreviewBackend({ search: '?prego=60' });
    const { channels } = (await settle(b.channels('brackenmoor'), 60)) as Awaited<ReturnType<PreviewBackend['channels']>>;
    expect(channels.map((c) => c.channel)).toEqual(['live', 'test', 'pre']);
    expect(Date.parse(channels[2].release!.goLiveAt!) - Date.now()).toBeGreaterThanOrEqual(59_000);
  });
});

describe('chat frames', () => {
  function chat(search = '') {
    const b = new PreviewBackend({ search });
    const frames: SocketFrame[] = [];
    b.subscribe((f) => frames.push(f));
    const send = (text: string, extra: Record<string, unknown> = {}) =>
      b.sendFrame({ type: 'send', channel: 'global', text, clientMessageId: `c-${frames.length}-${text.length}`, ...extra });
    return { b, frames, send };
  }

  it('greets a subscriber with ready 50 ms later', async () => {
    const { frames } = chat();
    await vi.advanceTimersByTimeAsync(50);
    expect(frames[0]).toEqual({ type: 'ready', userId: 'u-self', expiresAt: 1_700_000_000 + 900 });
  });

  it('a 9th message within 10 s is answered by message_error with retryAfterSeconds 5', async () => {
    const { frames, send } = chat();
    for (let i = 0; i < 9; i++) expect(send(`hello ${i}`)).toBe(true);
    await vi.advanceTimersByTimeAsync(120);
    const acks = frames.filter((f) => f.type === 'message_ack');
    const errors = frames.filter((f) => f.type === 'message_error');
    expect(acks).toHaveLength(8);
    expect(errors).toEqual([
      { type: 'message_error', clientMessageId: expect.any(String), code: 'rate_limited', message: 'Too many requests, try again later.', retryAfterSeconds: 5 },
    ]);
  });

  it.each([
    ['over 200 characters', 'x'.repeat(201), {}, 'invalid_text', 'A message is at most 200 characters.'],
    ['blank without attachment', '   ', {}, 'invalid_text', 'Write something first.'],
    ['to a stranger', 'hi', { channel: 'dm', dmPeerId: 'u-gorse' }, 'not_friends', 'You can only message friends.'],
    ['an image in global', 'look', { attachment: { kind: 'image', url: 'blob:x' } }, 'image_not_allowed', 'Images can only be sent in direct messages.'],
    ['spam', 'buy SPAM now', {}, 'rate_limited', 'Slow down a little.'],
  ])('%s is refused', async (_what, text, extra, code, message) => {
    const { frames, send } = chat();
    send(text, extra);
    await vi.advanceTimersByTimeAsync(120);
    expect(frames.find((f) => f.type === 'message_error')).toMatchObject({ code, message });
  });

  it('a friend who is online types after 500 ms and replies after 1800 ms; the reply is in the history', async () => {
    const { b, frames, send } = chat();
    send('hi', { channel: 'dm', dmPeerId: 'u-quillon' });
    await vi.advanceTimersByTimeAsync(120 + 500);
    expect(frames.at(-1)).toEqual({ type: 'typing', userId: 'u-quillon' });
    await vi.advanceTimersByTimeAsync(1300);
    const reply = frames.at(-1)!;
    expect(reply).toMatchObject({ type: 'message', message: { senderId: 'u-quillon', dmPeerId: 'u-quillon', channel: 'dm' } });
    const history = (await settle(b.history({ channel: 'dm', dmPeerId: 'u-quillon' }))) as Array<{ text: string }>;
    expect(history.slice(-2).map((m) => m.text)[0]).toBe('hi');
  });
});

describe('sample world', () => {
  it('every picture of every flag is bundled with the page: no address outside its origin', async () => {
    const b = new PreviewBackend({ search: '?realcards&news&mirror&longnames' });
    const answers = await settle(
      Promise.all([
        b.games(),
        b.friends(),
        b.friendRequests(),
        b.suggestions(),
        b.gameProfiles('brackenmoor', [...b.state.players.keys()]),
        b.gameProfile('ow1'),
        b.me(),
      ]),
    );
    const text = JSON.stringify(answers);
    const pictures = [...text.matchAll(/"(?:avatarUrl|iconUrl|namecardUrl|icon|hero|logo|image)":"([^"]*)"/g)].map((m) => m[1]);
    expect(pictures.length).toBeGreaterThan(50);
    for (const p of pictures) expect(p).toMatch(/^\/(?!\/)/);
    const profiles = (answers as unknown as Array<Array<{ namecardUrl: string }>>)[4];
    const cards = new Set(profiles.slice(0, 7).map((c) => c.namecardUrl));
    expect(cards.size).toBe(7);
  });

  it('long names stretch every tag; the mirror adds 72 friends and no requests', async () => {
    const b = new PreviewBackend({ search: '?longnames&mirror' });
    expect(b.state.account.battleTag).toBe('WrenWWWWWWWW#992741');
    expect(b.state.friends.size).toBe(7 + 72);
    expect(b.state.incoming).toHaveLength(0);
    const friends = (await settle(b.friends())) as Array<{ status: string }>;
    const order = friends.map((f) => f.status);
    expect(order).toEqual([...order].sort((x, y) => ['online', 'busy', 'away', 'offline'].indexOf(x) - ['online', 'busy', 'away', 'offline'].indexOf(y)));
  });

  it('notifications come from incoming requests and stay unread until seen', async () => {
    const b = new PreviewBackend({ search: '' });
    const first = (await settle(b.notifications())) as Awaited<ReturnType<PreviewBackend['notifications']>>;
    expect(first.items.map((i) => i.key.split(':')[0])).toEqual(['freq', 'rid']);
    expect(first.unread).toBe(2);
    await b.markNotificationsSeen();
    await b.dismissNotification(first.items[0].key);
    const after = (await settle(b.notifications())) as typeof first;
    expect(after).toMatchObject({ unread: 0, items: [{ kind: 'realid_request', unread: false }] });
  });
});
