// The account server as the host's sign-in, refresh and sign-out use it.
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { ApiError } from '../../../web/src/api/errors';
import { authorizeUrl, pageClient, pkce, REDIRECT_URI, RunningStandins, signIn, tokenRequest } from './standins';

let s: RunningStandins;
beforeAll(async () => {
  s = await RunningStandins.start(['--sign-in-as=u-self']);
});
afterAll(() => s?.stop());
beforeEach(() => s.control('reset', {}));

async function authorize(query?: string) {
  const p = pkce();
  const url = query === undefined ? authorizeUrl(s.account, p) : `${s.account}/oauth/authorize?${query}`;
  const res = await fetch(url, { redirect: 'manual' });
  return { res, p, location: res.headers.get('location') ? new URL(res.headers.get('location')!) : null };
}

async function codeFor(player: string) {
  await s.control('sign-in', { player });
  const { p, location } = await authorize();
  return { p, code: location!.searchParams.get('code')! };
}

const exchange = (code: string, verifier: string, extra: Record<string, string> = {}) =>
  tokenRequest(s.account, { grant_type: 'authorization_code', code, redirect_uri: REDIRECT_URI, client_id: 'launcher', code_verifier: verifier, ...extra });

describe('authorize', () => {
  it('redirects to the loopback callback with a code and the state unchanged', async () => {
    const { res, p, location } = await authorize();
    expect(res.status).toBe(302);
    expect(`${location!.origin}${location!.pathname}`).toBe(REDIRECT_URI);
    expect(location!.searchParams.get('state')).toBe(p.state);
    expect(location!.searchParams.get('code')).toMatch(/^code-/);
  });

  it('a scripted refusal comes back as the error with the state', async () => {
    await s.control('sign-in', { error: 'access_denied' });
    const { location, p } = await authorize();
    expect([...location!.searchParams]).toEqual([
      ['error', 'access_denied'],
      ['state', p.state],
    ]);
  });

  const good = new URLSearchParams([
    ['response_type', 'code'],
    ['client_id', 'launcher'],
    ['redirect_uri', REDIRECT_URI],
    ['state', 's'],
    ['code_challenge', 'E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM'],
    ['code_challenge_method', 'S256'],
  ]);
  const changed = (key: string, value: string | null) => {
    const q = new URLSearchParams(good);
    if (value === null) q.delete(key);
    else q.set(key, value);
    return q.toString();
  };
  it.each([
    ['a missing pair', changed('state', null)],
    ['pairs out of order', [...good].reverse().map(([k, v]) => `${k}=${encodeURIComponent(v)}`).join('&')],
    ['another client', changed('client_id', 'other')],
    ['a plain challenge', changed('code_challenge_method', 'plain')],
    ['a short challenge', changed('code_challenge', 'abc')],
    ['a redirect off loopback', changed('redirect_uri', 'http://example.invalid:80/callback')],
    ['a redirect to another path', changed('redirect_uri', 'http://127.0.0.1:5000/other')],
  ])('%s is refused with 400 and no redirect', async (_what, query) => {
    const { res } = await authorize(query);
    expect(res.status).toBe(400);
    expect(res.headers.get('location')).toBeNull();
  });
});

describe('tokens', () => {
  it('a code gives tokens that name its player, once; /me answers that player', async () => {
    const { p, code } = await codeFor('u-marrow');
    const res = await exchange(code, p.verifier);
    const grant = (await res.json()) as { access_token: string; refresh_token: string; expires_in: number };
    expect(grant).toMatchObject({ access_token: expect.stringMatching(/^at-u-marrow-/), refresh_token: expect.stringMatching(/^rt-u-marrow-/), expires_in: 3600 });
    const me = await fetch(`${s.account}/me`, { headers: { Authorization: `Bearer ${grant.access_token}` } });
    expect(await me.json()).toMatchObject({ userId: 'u-marrow', playerTag: 'Marrow#1187' });
    const again = await exchange(code, p.verifier);
    expect(again.status).toBe(400);
    expect(await again.json()).toMatchObject({ error: 'invalid_grant' });
  });

  it.each([
    ['a wrong verifier', (v: string) => ({ code_verifier: v + 'x' }), 400, 'invalid_grant'],
    ['another redirect address', () => ({ redirect_uri: 'http://127.0.0.1:1/callback' }), 400, 'invalid_grant'],
    ['another client', () => ({ client_id: 'other' }), 401, 'invalid_client'],
    ['an unknown grant type', () => ({ grant_type: 'password' }), 400, 'unsupported_grant_type'],
  ])('%s is refused, and the code is spent', async (_what, extra, status, error) => {
    const { p, code } = await codeFor('u-self');
    const res = await exchange(code, p.verifier, extra(p.verifier));
    expect(res.status).toBe(status);
    expect(await res.json()).toMatchObject({ error, error_description: expect.any(String) });
    if (error === 'invalid_grant') expect((await exchange(code, p.verifier)).status).toBe(400);
  });

  it('a refresh replaces the refresh token; the old one and a revoked one are refused', async () => {
    const first = await signIn(s, 'u-quillon');
    const refresh = (token: string) => tokenRequest(s.account, { grant_type: 'refresh_token', refresh_token: token, client_id: 'launcher' });
    const res = await refresh(first.refresh_token);
    const second = (await res.json()) as { access_token: string; refresh_token: string };
    expect(second.access_token).toMatch(/^at-u-quillon-/);
    expect(second.refresh_token).not.toBe(first.refresh_token);
    expect(await (await refresh(first.refresh_token)).json()).toMatchObject({ error: 'invalid_grant' });
    const revoked = await fetch(`${s.account}/oauth/revoke`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: new URLSearchParams({ token: second.refresh_token, client_id: 'launcher' }).toString(),
    });
    expect(revoked.status).toBe(200);
    expect((await refresh(second.refresh_token)).status).toBe(400);
  });

  it('a scripted token reply is answered once, as given', async () => {
    await s.control('token-reply', { status: 503, body: '<html>down</html>' });
    const { p, code } = await codeFor('u-self');
    const scripted = await exchange(code, p.verifier);
    expect([scripted.status, await scripted.text()]).toEqual([503, '<html>down</html>']);
    expect((await exchange(code, p.verifier)).status).toBe(200);
  });

  it('an access token that ran out answers 401, which the page client sees as ApiError 401', async () => {
    const grant = await signIn(s);
    const { client, stop } = pageClient(s, grant);
    expect(await client.me()).toMatchObject({ userId: 'u-self' });
    expect((await s.control<{ expired: number }>('expire-tokens', { player: 'u-self' })).expired).toBeGreaterThan(0);
    const error = await client.me().catch((e: unknown) => e);
    expect(error).toBeInstanceOf(ApiError);
    expect(error).toMatchObject({ status: 401, code: 'invalid_token' });
    stop();
  });
});

describe('account record', () => {
  it('an avatar upload is served under the games origin and shown to friends; clearing it removes it', async () => {
    const self = pageClient(s, await signIn(s));
    const marrow = pageClient(s, await signIn(s, 'u-marrow'));
    const png = new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3])], { type: 'image/png' });
    const { avatarUrl } = await self.client.setAvatar(png, { x: 1, y: 2, size: 3 });
    expect(avatarUrl).toMatch(new RegExp(`^${s.games}/media/uploads/[0-9a-f-]+\\.png$`));
    const served = await fetch(avatarUrl);
    expect(served.headers.get('content-type')).toBe('image/png');
    expect([...new Uint8Array(await served.arrayBuffer())]).toEqual([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
    expect((await self.client.me()).avatarUrl).toBe(avatarUrl);
    expect((await marrow.client.friends()).find((f) => f.userId === 'u-self')?.avatarUrl).toBe(avatarUrl);
    await self.client.clearAvatar();
    expect((await self.client.me()).avatarUrl).toBeNull();
    self.stop();
    marrow.stop();
  });

  it('the verification resend follows the preview: refused while confirmed', async () => {
    const { client } = pageClient(s, await signIn(s));
    expect(await client.resendVerification().catch((e: unknown) => e)).toMatchObject({ status: 400, code: 'already_verified' });
  });
});
