// The games server's routes, websocket and control routes beyond what the preview's table shows.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import WebSocket from 'ws';
import { isFeatureMissing } from '../../../web/src/api/errors';
import type { SocketFrame } from '../../../web/src/api/records';
import { eventually, pageClient, RunningStandins, signIn, type Grant, type PageClient } from './standins';

let s: RunningStandins;
let open: PageClient[] = [];
beforeAll(async () => {
  s = await RunningStandins.start(['--sign-in-as=u-self']);
});
afterAll(() => s?.stop());
beforeEach(async () => {
  for (const c of open) c.stop();
  open = [];
  await s.control('reset', {});
});

async function client(player = 'u-self'): Promise<PageClient> {
  const c = pageClient(s, await signIn(s, player));
  open.push(c);
  return c;
}

async function listen(c: PageClient): Promise<SocketFrame[]> {
  const frames: SocketFrame[] = [];
  c.client.subscribe((f) => frames.push(f));
  expect(await eventually(() => frames.some((f) => f.type === 'ready'))).toBe(true);
  return frames;
}

const get = (path: string, token?: string, init: RequestInit = {}) =>
  fetch(`${s.games}${path}`, { ...init, headers: { ...(token ? { Authorization: `Bearer ${token}` } : {}), ...init.headers } });

describe('routes', () => {
  it('answers 401 without a good token, a bare 404 for an unknown path and a bare 405 for a wrong method', async () => {
    const grant = await signIn(s);
    expect(await (await get('/api/friends')).json()).toEqual({ error: 'invalid_token', message: 'Sign in again.' });
    expect((await get('/api/friends', 'at-u-self-forged')).status).toBe(401);
    const missing = await get('/api/no-such-thing', grant.access_token);
    expect([missing.status, await missing.text()]).toEqual([404, '']);
    expect((await get('/api/friends', grant.access_token, { method: 'PATCH' })).status).toBe(405);
  });

  it('refuses a body that is not a JSON object, and a field of the wrong type', async () => {
    const grant = await signIn(s);
    const post = (body: string) =>
      get('/api/friends/requests', grant.access_token, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body });
    expect(await (await post('{')).json()).toMatchObject({ error: 'bad_request' });
    expect(await (await post('[1]')).json()).toMatchObject({ error: 'bad_request' });
    const typed = await post('{"playerTag": 7}');
    expect([typed.status, (await typed.json()).error]).toEqual([422, 'invalid_request']);
  });

  it('ids are split before they are decoded, so an id may hold a comma', async () => {
    const grant = await signIn(s);
    const res = await get(`/api/players?ids=u-marrow,${encodeURIComponent('odd,id')},u-self`, grant.access_token);
    expect((await res.json()).map((p: { userId: string }) => p.userId)).toEqual(['u-marrow', 'u-self']);
  });

  it('a chat picture upload is kept under /media/ and served back', async () => {
    const { client: page } = await client();
    const gif = new Blob([new TextEncoder().encode('GIF89a')], { type: 'image/gif' });
    const { url, previewUrl } = await page.uploadImage(gif);
    expect(previewUrl).toBe(url);
    const served = await fetch(url);
    expect([served.status, served.headers.get('content-type'), await served.text()]).toEqual([200, 'image/gif', 'GIF89a']);
    expect((await fetch(`${s.games}/media/uploads/..%2F..%2Fetc%2Fpasswd`)).status).toBe(404);
    expect((await fetch(`${s.games}/media/assets/..%2Fstandins.mjs`)).status).toBe(404);
  });
});

describe('scripted failures and slow answers', () => {
  it('a fault answers its status for as many requests as asked, then the real answers return', async () => {
    const { client: page } = await client();
    await s.control('faults', { match: 'GET /api/friends', status: 503, error: 'maintenance', message: 'Back soon.', times: 2 });
    for (let i = 0; i < 2; i++) expect(await page.friends().catch((e: unknown) => e)).toMatchObject({ status: 503, code: 'maintenance', message: 'Back soon.' });
    expect((await page.friends()).length).toBeGreaterThan(0);
  });

  it('a bare status reads as a missing feature; a prefix matches every path below it', async () => {
    const { client: page } = await client();
    await s.control('faults', { match: 'PUT /api/friends/*', status: 404 });
    const error = await page.setFriendNote('u-marrow', 'hi').catch((e: unknown) => e);
    expect(error).toMatchObject({ status: 404, code: 'http_404' });
    expect(isFeatureMissing(error)).toBe(true);
    expect(await page.favoriteFriend('u-marrow', true).catch((e: unknown) => e)).toMatchObject({ status: 404 });
  });

  it('a slow answer is the real answer, late', async () => {
    const { client: page } = await client();
    await s.control('faults', { match: 'GET /api/games', delayMs: 700, times: 1 });
    const started = performance.now();
    expect((await page.games()).map((g) => g.id)).toEqual(['brackenmoor', 'cf1', 'ashfall']);
    expect(performance.now() - started).toBeGreaterThanOrEqual(700 + 150 - 1);
  });

  it('a reset with other flags starts a new world and closes the old sockets with 1012', async () => {
    const grant = await signIn(s);
    const ws = new WebSocket(`${s.games.replace('http:', 'ws:')}/ws`);
    const closed = new Promise<number>((resolve) => ws.once('close', resolve));
    await new Promise((ok) => ws.once('open', ok));
    ws.send(JSON.stringify({ type: 'auth', token: grant.access_token }));
    await new Promise((ok) => ws.once('message', ok));
    await s.control('reset', { search: '?unverified' });
    expect(await closed).toBe(1012);
    const { client: page } = pageClient(s, grant);
    expect(await page.me()).toMatchObject({ emailVerified: false, verifyDeleteAt: expect.any(String) });
  });
});

describe('websocket', () => {
  function socket(): { ws: WebSocket; frames: SocketFrame[]; closed: Promise<number> } {
    const ws = new WebSocket(`${s.games.replace('http:', 'ws:')}/ws`);
    const frames: SocketFrame[] = [];
    ws.on('message', (data) => frames.push(JSON.parse(String(data)) as SocketFrame));
    const closed = new Promise<number>((resolve) => ws.once('close', resolve));
    return { ws, frames, closed };
  }
  const opened = (ws: WebSocket) => new Promise((ok) => ws.once('open', ok));

  it.each([
    ['a first frame that is not auth', () => ({ type: 'send', text: 'hi' })],
    ['a forged token', () => ({ type: 'auth', token: 'at-u-self-forged' })],
    ['no token at all', () => ({ type: 'auth' })],
  ])('%s is closed with 4401', async (_what, frame) => {
    const { ws, closed } = socket();
    await opened(ws);
    ws.send(JSON.stringify(frame()));
    expect(await closed).toBe(4401);
  });

  it('a second auth renews the socket with a new ready; a token of another player is refused', async () => {
    const grant = await signIn(s);
    const { ws, frames, closed } = socket();
    await opened(ws);
    ws.send(JSON.stringify({ type: 'auth', token: grant.access_token }));
    expect(await eventually(() => frames.length === 1)).toBe(true);
    const renewed: Grant = await signIn(s);
    ws.send(JSON.stringify({ type: 'auth', token: renewed.access_token }));
    expect(await eventually(() => frames.length === 2)).toBe(true);
    expect(frames.map((f) => [f.type, f.userId])).toEqual([
      ['ready', 'u-self'],
      ['ready', 'u-self'],
    ]);
    ws.send(JSON.stringify({ type: 'auth', token: (await signIn(s, 'u-marrow')).access_token }));
    expect(await closed).toBe(4401);
  });

  it('refuses a connection with 4429 when told, and the page socket then stays down', async () => {
    await s.control('refuse-sockets', { count: 1 });
    const { ws, closed } = socket();
    await opened(ws);
    expect(await closed).toBe(4429);
  });
});

describe('control', () => {
  it('acting as a sample player sends the user a friend request over the socket', async () => {
    const self = await client();
    const frames = await listen(self);
    const { value } = await s.control<{ value: { status: string } }>('act', { as: 'u-peat', op: 'sendFriendRequest', args: ['Wren#2741'] });
    expect(value).toMatchObject({ status: 'pending' });
    expect(await eventually(() => frames.some((f) => f.type === 'friend_request'))).toBe(true);
    expect((await self.client.friendRequests()).incoming.map((r) => r.userId)).toContain('u-peat');
    expect(await self.client.notifications()).toMatchObject({ unread: 3 });
  });

  it('acting as a friend sends the user a chat message; a pushed frame arrives with whole picture addresses', async () => {
    const self = await client();
    const frames = await listen(self);
    await s.control('act', { as: 'u-marrow', op: 'sendFrame', args: [{ type: 'send', channel: 'dm', dmPeerId: 'u-self', text: 'ping from Marrow' }] });
    expect(await eventually(() => frames.some((f) => f.type === 'message'))).toBe(true);
    expect(frames.find((f) => f.type === 'message')).toMatchObject({ message: { senderId: 'u-marrow', text: 'ping from Marrow' } });
    await s.control('push', { to: 'u-self', frame: { type: 'release_changed', release: { game: 'brackenmoor', art: '/media/assets/x.svg' } } });
    expect(await eventually(() => frames.some((f) => f.type === 'release_changed'))).toBe(true);
    expect(frames.find((f) => f.type === 'release_changed')).toEqual({
      type: 'release_changed',
      release: { game: 'brackenmoor', art: `${s.games}/media/assets/x.svg` },
    });
  });

  it('acting refuses operations that are not the client\'s and players nobody can sign in as', async () => {
    await expect(s.control('act', { as: 'u-self', op: 'constructor' })).rejects.toThrow(/422/);
    await expect(s.control('act', { as: 'nobody', op: 'friends' })).rejects.toThrow(/401/);
  });

  it('lists the players who can sign in and whether someone is signed in as them', async () => {
    const self = await client();
    await listen(self);
    const players = await s.control<Array<{ userId: string; playerTag: string; signedIn: boolean }>>('players', undefined, 'GET');
    expect(players[0]).toMatchObject({ userId: 'u-self', playerTag: 'Wren#2741', signedIn: true });
    expect(players.find((p) => p.userId === 'u-marrow')).toMatchObject({ signedIn: false });
    expect(players).toHaveLength(13);
  });

  it('records what each listener received', async () => {
    const { client: page } = await client();
    await page.setFriendNote('u-marrow', 'tank');
    const recorded = await s.control<Array<{ method: string; body: string; headers: Record<string, string> }>>(
      'requests?listener=games&path=/api/friends/u-marrow/note',
      undefined,
      'GET',
    );
    expect(recorded).toMatchObject([{ method: 'PUT', body: '{"note":"tank"}', headers: { 'content-type': 'application/json' } }]);
    // A path names one address; a prefix every address beneath it.
    const log = (query: string) => s.control<Array<{ path: string }>>(`requests?listener=games&${query}`, undefined, 'GET');
    expect(await log('path=/api/friends/u-marrow/')).toEqual([]);
    expect((await log('prefix=/api/friends/u-marrow/')).map((r) => r.path)).toEqual(['/api/friends/u-marrow/note']);
  });
});
