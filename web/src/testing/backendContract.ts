// The preview backend's table of cases, written once against `Backend` so that it runs on the
// in-memory preview and, over loopback, on the stand-in services that wrap it: both must agree.
import { describe, expect, it } from 'vitest';
import type { Backend } from '../api/client';
import { ApiError } from '../api/errors';
import type { Friend, SocketFrame } from '../api/records';
import { SAMPLE_PLAYERS } from '../preview/sample';
import type { PreviewFixture } from './previewFixtures';

export interface WorldOptions {
  search?: string;
  fixture?: PreviewFixture;
}

export interface BackendHarness {
  /** A fresh world with these flags, with the preview's self signed in to it. */
  start(options?: WorldOptions): Promise<Backend>;
  /** The same world as another of its players. */
  as(userId: string): Promise<Backend>;
  /** Runs an operation to its answer (the value or the ApiError), letting up to `ms` pass. */
  settle<T>(p: Promise<T>, ms?: number): Promise<T | ApiError>;
  /** Lets up to `ms` of the backend's time pass until `check` holds; answers whether it held. */
  within(ms: number, check: () => boolean | Promise<boolean>): Promise<boolean>;
  /** Lets `ms` of the backend's time pass, for checking that something does not happen. */
  pause(ms: number): Promise<void>;
  /** Moves the clock of the backend's limits and dates without waiting. */
  skipClock(ms: number): Promise<void>;
  /** Checks that an operation answers after `ms` (and, where the clock is exact, not before). */
  expectDelay(call: () => Promise<unknown>, ms: number): Promise<void>;
  /** The frames a player's subscriber receives from its "ready" on. */
  listen(b: Backend): Promise<SocketFrame[]>;
  /** Every picture address of an answer matches this. */
  picturePattern: RegExp;
  /** The backend's clock. */
  now(): number;
}

const HOUR = 60 * 60 * 1000;
const ids = (list: Array<{ userId: string }>) => list.map((x) => x.userId);

export const CONTRACT_SECTIONS = ['delays', 'limits and checks', 'builds and channels', 'chat frames', 'sample world', 'players of one world'] as const;
export type ContractSection = (typeof CONTRACT_SECTIONS)[number];

/** The table's sections (every one unless named), so a slow backend may run them in parallel. */
export function describeBackendContract(name: string, h: BackendHarness, sections: readonly ContractSection[] = CONTRACT_SECTIONS): void {
  const section = (title: ContractSection, body: () => void) => {
    if (sections.includes(title)) describe(`${name}: ${title}`, body);
  };
  section('delays', () => {
    it.each([
      ['notifications', 40, (b: Backend) => b.notifications()],
      ['history', 80, (b: Backend) => b.history({ channel: 'global' })],
      ['games', 150, (b: Backend) => b.games()],
      ['sendFriendRequest', 250, (b: Backend) => b.sendFriendRequest('nobody#1')],
      ['currentBuild (with its channels lookup)', 210, (b: Backend) => b.currentBuild('brackenmoor')],
    ])('%s answers after %i ms', async (_name, ms, call) => {
      const b = await h.start();
      await h.expectDelay(() => call(b), ms);
    });
  });

  section('limits and checks', () => {
    it('a fourth verification resend within an hour is rate limited', async () => {
      const b = await h.start({ search: '?unverified' });
      for (let i = 0; i < 3; i++) expect(await h.settle(b.resendVerification())).toBeUndefined();
      expect(await h.settle(b.resendVerification())).toMatchObject({ status: 429, code: 'rate_limited' });
      await h.skipClock(HOUR);
      expect(await h.settle(b.resendVerification())).toBeUndefined();
    });

    it('the 201st friend and the 51st outgoing request are refused', async () => {
      const full = await h.start({ fixture: 'full-friends' });
      expect(await h.settle(full.sendFriendRequest('Thistle#8841'))).toMatchObject({ status: 422, code: 'friend_limit' });
      const asked = await h.start({ fixture: 'full-outgoing' });
      expect(await h.settle(asked.sendFriendRequest('Thistle#8841'))).toMatchObject({ status: 422, code: 'too_many_requests' });
    });

    it('friend requests are checked in order: self, unknown, friend, asked, closed', async () => {
      const b = await h.start();
      const tries: Array<[string, string]> = [
        ['wren#2741', 'cannot_add_self'],
        ['Nobody#0000', 'no_such_player'],
        ['Marrow#1187', 'already_friends'],
        ['Heron#2208', 'request_pending'],
        ['Gorse#1530', 'friend_requests_off'],
      ];
      for (const [tag, code] of tries) expect(await h.settle(b.sendFriendRequest(tag))).toMatchObject({ code });
      expect(await h.settle(b.sendFriendRequest('Nobody#0000'))).toMatchObject({ message: 'No player called Nobody#0000.' });
    });

    it('a request to a player who already asked is accepted at once; the sample accepter agrees 4 s later', async () => {
      const b = await h.start();
      const frames = await h.listen(b);
      const friendIds = async () => ids((await h.settle(b.friends(), 150)) as Friend[]);
      expect(await h.settle(b.sendFriendRequest('Cinder#6315'))).toMatchObject({ status: 'accepted' });
      expect(await h.settle(b.sendFriendRequest('Thistle#8841'), 300)).toMatchObject({ status: 'pending' });
      expect((await friendIds()).includes('u-thistle')).toBe(false);
      expect(await h.within(4000, async () => (await friendIds()).includes('u-thistle'))).toBe(true);
      expect(frames.map((f) => f.type)).toContain('friends_changed');
    });

    it.each([
      ['email unconfirmed', '?unverified', (b: Backend) => b.ticket('brackenmoor'), 'email_unverified'],
      ['a game without access', '', (b: Backend) => b.ticket('ashfall'), 'no_access'],
      ['Cairnfall 1 switched off', '?nocf1', (b: Backend) => b.currentBuild('cf1'), 'no_access'],
      ['a test channel not allowed', '?notest', (b: Backend) => b.currentBuild('brackenmoor', 'test'), 'no_access'],
      ['Cairnfall 1 has no test build', '', (b: Backend) => b.currentBuild('cf1', 'test'), 'no_access'],
      ['version lines switched off', '?nobeta', (b: Backend) => b.currentBuild('cf1', 'beta'), 'no_access'],
      ['an old manifest', '', (b: Backend) => b.manifest('brackenmoor', '1.0.0'), 'no_build'],
      ['a long note', '', (b: Backend) => b.setFriendNote('u-marrow', 'x'.repeat(81)), 'invalid_note'],
      ['notes switched off', '?nonotes', (b: Backend) => b.setFriendNote('u-marrow', 'hi'), 'http_404'],
      ['Real ID switched off', '?norealid', (b: Backend) => b.realIdRequest('u-quillon'), 'http_404'],
      ['too many ids', '', (b: Backend) => b.gameProfiles('cf1', Array.from({ length: 201 }, (_, i) => `u${i}`)), 'too_many_ids'],
      ['a blank feedback', '', (b: Backend) => b.feedback({ area: 'app', kind: 'bug', text: '  ', appVersion: '', windowsVersion: '' }), 'invalid_text'],
      ['voice', '', (b: Backend) => b.voiceToken({ kind: 'dm', id: 'u' }), 'voice_disabled'],
    ])('%s fails with %s', async (_what, search, call, code) => {
      const b = await h.start({ search });
      const out = await h.settle(call(b));
      expect(out).toBeInstanceOf(ApiError);
      expect(out).toMatchObject({ code });
    });

    it('picture uploads check the limiter first, then emptiness, size and type', async () => {
      const b = await h.start();
      const png = (size: number, type = 'image/png') => new Blob([new Uint8Array(size)], { type });
      expect(await h.settle(b.setAvatar(png(0)))).toMatchObject({ status: 400, code: 'avatar_empty' });
      expect(await h.settle(b.setAvatar(png(8 * 1024 * 1024 + 1)))).toMatchObject({ status: 413, code: 'avatar_too_large' });
      expect(await h.settle(b.setAvatar(png(10, 'image/bmp')))).toMatchObject({ status: 400, code: 'avatar_bad_type' });
      for (let i = 0; i < 7; i++) await h.settle(b.setAvatar(png(0)));
      expect(await h.settle(b.setAvatar(png(0)))).toMatchObject({ status: 429, code: 'rate_limited' });
    });
  });

  section('builds and channels', () => {
    it('a build lists the program and four packages that add up to the install size', async () => {
      const b = await h.start();
      const build = (await h.settle(b.currentBuild('brackenmoor'))) as Awaited<ReturnType<Backend['currentBuild']>>;
      expect(build.files.map((f) => f.path)).toEqual([
        'Brackenmoor.exe',
        'Content/Paks/pak0.pak',
        'Content/Paks/pak1.pak',
        'Content/Paks/pak2.pak',
        'Content/Paks/pak3.pak',
      ]);
      expect(build.files.reduce((n, f) => n + f.size, 0)).toBe(build.totalBytes);
      expect(build.files.every((f) => /^[0-9a-f]{64}$/.test(f.sha256))).toBe(true);
      const again = await h.settle(b.manifest('brackenmoor', build.version));
      expect(again).toEqual(build);
    });

    it('the pre-release goes live after the "prego" seconds', async () => {
      const b = await h.start({ search: '?prego=60' });
      const { channels } = (await h.settle(b.channels('brackenmoor'), 60)) as Awaited<ReturnType<Backend['channels']>>;
      expect(channels.map((c) => c.channel)).toEqual(['live', 'test', 'pre']);
      expect(Date.parse(channels[2].release!.goLiveAt!) - h.now()).toBeGreaterThanOrEqual(59_000);
    });

    it("a release's dates are the world's, so a go-live comes closer as its clock moves", async () => {
      const b = await h.start();
      const read = async () => {
        const { channels } = (await h.settle(b.channels('brackenmoor'), 60)) as Awaited<ReturnType<Backend['channels']>>;
        const versions = (await h.settle(b.versions('cf1'), 60)) as Awaited<ReturnType<Backend['versions']>>;
        return { channels: channels.map((c) => c.release), lines: versions.versions.map((v) => v.release) };
      };
      const before = await read();
      await h.skipClock(HOUR);
      expect(await read()).toEqual(before);
    });
  });

  section('chat frames', () => {
    async function chat(search = '') {
      const b = await h.start({ search });
      const before = h.now();
      const frames = await h.listen(b);
      const after = h.now();
      const send = (text: string, extra: Record<string, unknown> = {}) =>
        b.sendFrame({ type: 'send', channel: 'global', text, clientMessageId: `c-${frames.length}-${text.length}`, ...extra });
      return { b, frames, send, before, after };
    }
    const answers = (frames: SocketFrame[]) => frames.filter((f) => f.type === 'message_ack' || f.type === 'message_error');

    it('greets a subscriber with ready, valid for 900 s', async () => {
      const { frames, before, after } = await chat();
      expect(frames[0]).toMatchObject({ type: 'ready', userId: 'u-self' });
      expect(frames[0].expiresAt).toBeGreaterThanOrEqual(Math.floor(before / 1000) + 900);
      expect(frames[0].expiresAt).toBeLessThanOrEqual(Math.floor(after / 1000) + 900);
    });

    it('a 9th message within 10 s is answered by message_error with retryAfterSeconds 5', async () => {
      const { frames, send } = await chat();
      for (let i = 0; i < 9; i++) expect(send(`hello ${i}`)).toBe(true);
      expect(await h.within(120, () => answers(frames).length === 9)).toBe(true);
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
      const { frames, send } = await chat();
      send(text, extra);
      expect(await h.within(120, () => answers(frames).length === 1)).toBe(true);
      expect(frames.find((f) => f.type === 'message_error')).toMatchObject({ code, message });
    });

    it('200 emoji with blanks around pass: the trimmed text counts in code points', async () => {
      const { frames, send } = await chat();
      send(`  ${'😀'.repeat(200)}  `);
      send('😀'.repeat(201));
      expect(await h.within(120, () => answers(frames).length === 2)).toBe(true);
      expect(answers(frames).map((f) => f.type)).toEqual(['message_ack', 'message_error']);
    });

    it('a friend who is online types after 500 ms and replies after 1800 ms; the reply is in the history', async () => {
      const { b, frames, send } = await chat();
      send('hi', { channel: 'dm', dmPeerId: 'u-quillon' });
      // Looked for among all frames, not as the last one: a slow look may come after the reply.
      const typing = () => frames.findIndex((f) => f.type === 'typing');
      const reply = () => frames.findIndex((f) => f.type === 'message' && (f.message as { senderId?: string }).senderId === 'u-quillon');
      expect(await h.within(120 + 500, () => typing() >= 0)).toBe(true);
      expect(frames[typing()]).toEqual({ type: 'typing', userId: 'u-quillon' });
      expect(await h.within(1300, () => reply() >= 0)).toBe(true);
      expect(reply()).toBeGreaterThan(typing());
      expect(frames[reply()]).toMatchObject({ type: 'message', message: { senderId: 'u-quillon', dmPeerId: 'u-self', channel: 'dm' } });
      const history = (await h.settle(b.history({ channel: 'dm', dmPeerId: 'u-quillon' }))) as Array<{ text: string }>;
      expect(history.slice(-2).map((m) => m.text)[0]).toBe('hi');
    });
  });

  section('sample world', () => {
    it('every picture of every flag is served by the backend itself', async () => {
      const b = await h.start({ search: '?realcards&news&mirror&longnames' });
      const friends = (await h.settle(b.friends())) as Friend[];
      const everyone = [...new Set([...SAMPLE_PLAYERS.map((p) => `u-${p.name.toLowerCase()}`), ...ids(friends)])];
      const answers = await h.settle(
        Promise.all([
          b.games(),
          b.friends(),
          b.friendRequests(),
          b.suggestions(),
          b.gameProfiles('brackenmoor', everyone),
          b.gameProfile('cf1'),
          b.me(),
        ]),
      );
      const text = JSON.stringify(answers);
      const pictures = [...text.matchAll(/"(?:avatarUrl|iconUrl|namecardUrl|icon|hero|logo|image)":"([^"]*)"/g)].map((m) => m[1]);
      expect(pictures.length).toBeGreaterThan(50);
      for (const p of pictures) expect(p).toMatch(h.picturePattern);
      const profiles = (answers as unknown as Array<Array<{ namecardUrl: string }>>)[4];
      const cards = new Set(profiles.slice(0, 7).map((c) => c.namecardUrl));
      expect(cards.size).toBe(7);
    });

    it('long names stretch every tag; the mirror adds 72 friends and no requests', async () => {
      const b = await h.start({ search: '?longnames&mirror' });
      expect(await h.settle(b.me())).toMatchObject({ playerTag: 'WrenWWWWWWWW#992741' });
      const friends = (await h.settle(b.friends())) as Array<{ status: string }>;
      expect(friends).toHaveLength(7 + 72);
      expect(await h.settle(b.friendRequests())).toMatchObject({ incoming: [] });
      const order = friends.map((f) => f.status);
      const rank = (s: string) => ['online', 'busy', 'away', 'offline'].indexOf(s);
      expect(order).toEqual([...order].sort((x, y) => rank(x) - rank(y)));
    });

    it('notifications come from incoming requests and stay unread until seen', async () => {
      const b = await h.start();
      const first = (await h.settle(b.notifications())) as Awaited<ReturnType<Backend['notifications']>>;
      expect(first.items.map((i) => i.key.split(':')[0])).toEqual(['freq', 'rid']);
      expect(first.unread).toBe(2);
      await h.settle(b.markNotificationsSeen());
      await h.settle(b.dismissNotification(first.items[0].key));
      const after = (await h.settle(b.notifications())) as typeof first;
      expect(after).toMatchObject({ unread: 0, items: [{ kind: 'realid_request', unread: false }] });
    });
  });

  section('players of one world', () => {
    it('a sample friend signed in sees the user as a friend, and a waiting request at the other end', async () => {
      const self = await h.start();
      const marrow = await h.as('u-marrow');
      expect(await h.settle(marrow.me())).toMatchObject({ userId: 'u-marrow', playerTag: 'Marrow#1187' });
      expect(ids((await h.settle(marrow.friends())) as Friend[])).toEqual(['u-self']);
      const selfRequests = (await h.settle(self.friendRequests())) as Awaited<ReturnType<Backend['friendRequests']>>;
      const cinder = await h.as('u-cinder');
      const theirs = (await h.settle(cinder.friendRequests())) as typeof selfRequests;
      expect(theirs.outgoing).toEqual([{ ...selfRequests.incoming[0], userId: 'u-self', playerTag: 'Wren#2741', avatarUrl: null }]);
    });

    it('a friend request crosses to the other player, who accepts it: both are friends', async () => {
      const self = await h.start();
      const peat = await h.as('u-peat');
      const peatFrames = await h.listen(peat);
      const sent = (await h.settle(self.sendFriendRequest('Peat#3377'))) as Awaited<ReturnType<Backend['sendFriendRequest']>>;
      expect(sent).toMatchObject({ status: 'pending', userId: 'u-peat' });
      expect(await h.within(100, () => peatFrames.some((f) => f.type === 'friend_request'))).toBe(true);
      const incoming = ((await h.settle(peat.friendRequests())) as Awaited<ReturnType<Backend['friendRequests']>>).incoming;
      expect(incoming).toMatchObject([{ id: sent.id, userId: 'u-self', playerTag: 'Wren#2741' }]);
      expect(await h.settle(peat.notifications())).toMatchObject({ unread: 1, items: [{ key: `freq:${sent.id}`, from: { userId: 'u-self' } }] });
      await h.settle(peat.acceptRequest(sent.id));
      expect(ids((await h.settle(self.friends())) as Friend[])).toContain('u-peat');
      expect(ids((await h.settle(peat.friends())) as Friend[])).toEqual(['u-self']);
      expect(await h.settle(self.friendRequests())).toMatchObject({ outgoing: [expect.objectContaining({ userId: 'u-heron' })] });
    });

    it('a friend\'s message to the user gets no sample reply: the user answers for themselves', async () => {
      await h.start();
      const marrow = await h.as('u-marrow');
      const frames = await h.listen(marrow);
      marrow.sendFrame({ type: 'send', channel: 'dm', dmPeerId: 'u-self', text: 'anyone?', clientMessageId: 'm-1' });
      await h.pause(2500);
      expect(frames.map((f) => f.type).filter((t) => t !== 'ready')).toEqual(['message_ack']);
    });

    it('presence, typing and direct messages reach the friend; a signed-in friend answers for themselves', async () => {
      const self = await h.start();
      const selfFrames = await h.listen(self);
      const marrow = await h.as('u-marrow');
      const marrowFrames = await h.listen(marrow);

      await h.settle(marrow.putPresence({ status: 'busy', playing: 'cf1', manual: true }));
      expect(await h.within(100, () => selfFrames.some((f) => f.type === 'presence'))).toBe(true);
      expect(selfFrames.find((f) => f.type === 'presence')).toMatchObject({ userId: 'u-marrow', status: 'busy', playing: 'cf1' });
      expect(((await h.settle(self.friends())) as Friend[]).find((f) => f.userId === 'u-marrow')).toMatchObject({ status: 'busy' });

      self.sendFrame({ type: 'typing', dmPeerId: 'u-marrow' });
      expect(await h.within(100, () => marrowFrames.some((f) => f.type === 'typing'))).toBe(true);
      expect(marrowFrames.find((f) => f.type === 'typing')).toEqual({ type: 'typing', userId: 'u-self' });

      self.sendFrame({ type: 'send', channel: 'dm', dmPeerId: 'u-marrow', text: 'hello Marrow', clientMessageId: 'c-1' });
      expect(await h.within(200, () => marrowFrames.some((f) => f.type === 'message'))).toBe(true);
      expect(marrowFrames.find((f) => f.type === 'message')).toMatchObject({
        message: { senderId: 'u-self', dmPeerId: 'u-marrow', text: 'hello Marrow', channel: 'dm' },
      });
      marrow.sendFrame({ type: 'send', channel: 'dm', dmPeerId: 'u-self', text: 'hi Wren', clientMessageId: 'm-1' });
      expect(await h.within(200, () => selfFrames.some((f) => f.type === 'message'))).toBe(true);
      // No sample reply to the user's message: Marrow is signed in.
      await h.pause(2000);
      const toSelf = selfFrames.filter((f) => f.type === 'message').map((f) => (f.message as { text: string }).text);
      expect(toSelf).toEqual(['hi Wren']);

      const mine = (await h.settle(self.history({ channel: 'dm', dmPeerId: 'u-marrow' }))) as Array<{ text: string }>;
      const theirs = (await h.settle(marrow.history({ channel: 'dm', dmPeerId: 'u-self' }))) as Array<{ text: string }>;
      expect(mine.map((m) => m.text)).toEqual(theirs.map((m) => m.text));
      expect(mine.map((m) => m.text).slice(-2)).toEqual(['hello Marrow', 'hi Wren']);
      const conversations = (await h.settle(marrow.conversations())) as Array<{ peerId: string }>;
      expect(conversations.map((c) => c.peerId)).toEqual(['u-self']);
    });
  });
}
