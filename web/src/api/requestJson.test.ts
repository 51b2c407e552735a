import { describe, expect, it, vi } from 'vitest';
import { makeHttpResponse, type HttpRequestInit, type HttpResponse } from '../shell/http';
import { ApiClient } from './client';
import { ApiError } from './errors';
import { multipartBody } from './multipart';
import { createRequestJson, type RequestDeps } from './requestJson';
import type { RealtimeSocket } from '../socket/realtime';

type Reply = HttpResponse | Error;

function harness(replies: Reply[], refreshed = true) {
  const sent: Array<{ url: string; init: HttpRequestInit }> = [];
  let token = 'old';
  const deps: RequestDeps = {
    transport: async (url, init) => {
      sent.push({ url, init });
      const next = replies.shift() ?? makeHttpResponse(200, '{}');
      if (next instanceof Error) throw next;
      return next;
    },
    accessToken: () => token,
    refreshAccessToken: vi.fn(async () => {
      if (refreshed) token = 'new';
      return refreshed;
    }),
  };
  return { deps, sent, request: createRequestJson(deps) };
}

const json = (status: number, body: unknown) => makeHttpResponse(status, JSON.stringify(body));

describe('requestJson', () => {
  it('repeats once with the new token after a 401, and a second 401 is the answer without a third try', async () => {
    const h = harness([json(401, {}), json(401, { error: 'unauthorized', message: 'Sign in again.' })]);
    const failure = await h.request('http://g/api', '/friends').catch((e) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ status: 401, code: 'unauthorized', message: 'Sign in again.' });
    expect(h.sent.map((s) => s.init.headers?.Authorization)).toEqual(['Bearer old', 'Bearer new']);
    expect(h.deps.refreshAccessToken).toHaveBeenCalledTimes(1);
  });

  it('a 401 whose refresh fails is the answer, without a repeat', async () => {
    const h = harness([json(401, {})], false);
    await expect(h.request('http://g/api', '/friends')).rejects.toMatchObject({ status: 401, code: 'http_401' });
    expect(h.sent).toHaveLength(1);
  });

  it.each([
    ['an HTML error page', makeHttpResponse(500, '<html>oops</html>'), { status: 500, code: 'http_500', message: 'Request failed (500).' }],
    ['a server error body', json(422, { error: 'invalid_note', message: 'Note is too long.' }), { status: 422, code: 'invalid_note', message: 'Note is too long.' }],
    ['no answer at all', new Error('connection refused'), { status: 0, code: 'network', message: 'Could not reach Tarnwick. Check your internet connection.' }],
  ])('%s becomes ApiError', async (_what, reply, expected) => {
    const h = harness([reply]);
    await expect(h.request('http://g/api', '/x')).rejects.toMatchObject(expected);
  });

  it.each([
    ['204', makeHttpResponse(204, ''), undefined],
    ['an empty 200', makeHttpResponse(200, ''), undefined],
    ['an unparsable 200', makeHttpResponse(200, 'not json'), undefined],
    ['a JSON 200', json(200, { id: 'x' }), { id: 'x' }],
  ])('%s resolves with %j', async (_what, reply, value) => {
    const h = harness([reply]);
    await expect(h.request('http://g/api', '/x')).resolves.toEqual(value);
  });

  it('sends JSON bodies as JSON and multipart bodies as their bytes', async () => {
    const h = harness([makeHttpResponse(204, ''), makeHttpResponse(204, '')]);
    await h.request('http://g/api', '/feedback', 'POST', { a: 1 });
    const body = await multipartBody('file', 'avatar.png', new Blob([new Uint8Array([1, 2])], { type: 'image/png' }));
    await h.request('http://a', '/me/avatar', 'PUT', body);
    expect(h.sent[0].init).toMatchObject({
      method: 'POST',
      body: '{"a":1}',
      headers: { Accept: 'application/json', 'Content-Type': 'application/json' },
    });
    expect(h.sent[1].init.headers?.['Content-Type']).toBe('multipart/form-data; boundary=' + body.boundary);
    expect(h.sent[1].init.body).toBe(body.bytes);
  });

  it('sends no Authorization without a token and no Content-Type without a body', async () => {
    const h = harness([json(200, [])]);
    h.deps.accessToken = () => null;
    await createRequestJson(h.deps)('http://g/api', '/games');
    expect(h.sent[0].init.headers).toEqual({ Accept: 'application/json' });
  });
});

describe('multipartBody', () => {
  it('writes the text fields, then the file part, with CRLF line ends', async () => {
    const file = new Blob([new TextEncoder().encode('PNG')], { type: 'image/png' });
    const { boundary, bytes } = await multipartBody('file', 'avatar.png', file, { cropX: 1, cropY: 2, cropSize: 30 });
    expect(boundary).toMatch(/^----tarnwick[0-9a-f]{32}$/);
    const text = new TextDecoder().decode(bytes);
    const field = (k: string, v: string | number) => `--${boundary}\r\nContent-Disposition: form-data; name="${k}"\r\n\r\n${v}\r\n`;
    expect(text).toBe(
      field('cropX', 1) +
        field('cropY', 2) +
        field('cropSize', 30) +
        `--${boundary}\r\nContent-Disposition: form-data; name="file"; filename="avatar.png"\r\nContent-Type: image/png\r\n\r\n` +
        `PNG\r\n--${boundary}--\r\n`,
    );
  });
});

describe('ApiClient', () => {
  function client(answer: (path: string, method: string, body: unknown) => unknown = () => undefined) {
    const calls: Array<{ base: string; path: string; method: string; body: unknown }> = [];
    const request = async <T,>(base: string, path: string, method = 'GET', body?: unknown) => {
      calls.push({ base, path, method, body });
      return answer(path, method, body) as T;
    };
    const socket = { send: vi.fn(() => false), subscribe: vi.fn(() => () => {}) } as unknown as RealtimeSocket;
    return { api: new ApiClient({ request, socket }), calls, socket };
  }

  it.each([
    [undefined, '/games/cf1/builds/current'],
    ['live', '/games/cf1/builds/current'],
    ['test', '/games/cf1/builds/current?channel=test'],
  ])('currentBuild with channel %j asks %s', async (channel, path) => {
    const c = client();
    await c.api.currentBuild('cf1', channel);
    expect(c.calls[0].path).toBe(path);
  });

  it('players with no ids makes no request; values in paths are encoded', async () => {
    const c = client(() => []);
    await expect(c.api.players([])).resolves.toEqual([]);
    expect(c.calls).toHaveLength(0);
    await c.api.players(['a b', 'c,d']);
    await c.api.removeFriend('x/y');
    expect(c.calls.map((x) => x.path)).toEqual(['/players?ids=a%20b,c%2Cd', '/friends/x%2Fy']);
  });

  it('channels always lists live, test and pre in that order', async () => {
    const pre = { channel: 'pre', allowed: true, release: { version: '2' } };
    const c = client(() => ({ game: 'brackenmoor', channels: [pre] }));
    const { channels } = await c.api.channels('brackenmoor');
    expect(channels).toEqual([
      { channel: 'live', allowed: true, release: null },
      { channel: 'test', allowed: false, release: null },
      pre,
    ]);
  });

  it.each([
    ['', 'avatar.png'],
    ['image/webp', 'avatar.webp'],
  ])('setAvatar names a file of type %j %s', async (type, name) => {
    const c = client();
    await c.api.setAvatar(new Blob([new Uint8Array([1])], { type }));
    const text = new TextDecoder().decode((c.calls[0].body as { bytes: Uint8Array }).bytes);
    expect(text).toContain(`name="file"; filename="${name}"`);
    expect(c.calls[0]).toMatchObject({ path: '/me/avatar', method: 'PUT' });
  });

  it('history sends channel, peer, before and the default limit in order', async () => {
    const c = client(() => []);
    await c.api.history({ channel: 'dm', dmPeerId: 'u 1', before: 'm9' });
    await c.api.history({ channel: 'global' });
    expect(c.calls.map((x) => x.path)).toEqual([
      '/messages?channel=dm&dmPeerId=u+1&before=m9&limit=50',
      '/messages?channel=global&limit=100',
    ]);
  });

  it('fills in what older servers leave out', async () => {
    const answers: Record<string, unknown> = {
      '/me': { userId: 'u', playerTag: 'A#1' },
      '/friends/requests': { incoming: [], outgoing: [] },
      '/friends/suggestions/friends-of-friends': { friendsOfFriends: [{ userId: 'x' }] },
    };
    const c = client((path) => answers[path]);
    expect((await c.api.me()).verifyDeleteAt).toBeNull();
    expect(await c.api.friendRequests()).toMatchObject({ realIdIncoming: [], realIdOutgoing: [] });
    expect(await c.api.friendsOfFriends()).toEqual({ friendsOfFriends: [{ userId: 'x' }], total: 1 });
    answers['/friends/suggestions/friends-of-friends'] = {};
    expect(await c.api.friendsOfFriends()).toEqual({ friendsOfFriends: [], total: 0 });
  });

  it.each([
    ['an empty or 204 answer', undefined],
    ['a list', []],
    ['a text', 'ok'],
  ])('me on %s rejects with ApiError', async (_what, answer) => {
    const c = client(() => answer);
    const failure = await c.api.me().catch((e) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ code: 'bad_reply' });
  });

  it('sendFrame and subscribe go to the realtime socket', () => {
    const c = client();
    expect(c.api.sendFrame({ type: 'typing', dmPeerId: 'u' })).toBe(false);
    c.api.subscribe(() => {});
    expect(c.socket.subscribe).toHaveBeenCalledTimes(1);
  });
});
