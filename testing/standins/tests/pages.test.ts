// The pages a person reaches: the sign-in page, and the patch-note and account pages.
import { createServer } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import services from '../../../config/services.json';
import { launchChromium } from '../../../web/tests/e2e/browser';
import { authorizeUrl, pkce, REDIRECT_URI, RunningStandins, tokenRequest } from './standins';

let s: RunningStandins;
const callback = createServer();
beforeAll(async () => {
  s = await RunningStandins.start(['--flags=?longnames']);
});
afterAll(() => s?.stop());

async function choose(form: URLSearchParams) {
  return fetch(`${s.account}/oauth/authorize/choose`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: form.toString(),
    redirect: 'manual',
  });
}

describe('sign-in page', () => {
  it('shows a button per player, and a press signs in as that player', async () => {
    const p = pkce();
    const address = authorizeUrl(s.account, p);
    const res = await fetch(address, { redirect: 'manual' });
    expect(res.status).toBe(200);
    const html = await res.text();
    const buttons = [...html.matchAll(/<button name=player value="([^"]+)">Sign in as ([^<]+)<\/button>/g)].map((m) => [m[1], m[2]]);
    expect(buttons[0]).toEqual(['u-self', 'WrenWWWWWWWW#992741']);
    expect(buttons).toHaveLength(13);
    const form = new URLSearchParams(new URL(address).search);
    form.set('player', 'u-quillon');
    const pressed = await choose(form);
    const location = new URL(pressed.headers.get('location')!);
    expect(location.searchParams.get('state')).toBe(p.state);
    const token = await tokenRequest(s.account, {
      grant_type: 'authorization_code',
      code: location.searchParams.get('code')!,
      redirect_uri: REDIRECT_URI,
      client_id: 'launcher',
      code_verifier: p.verifier,
    });
    expect((await token.json()).access_token).toMatch(/^at-u-quillon-/);
  });

  it('in a browser, pressing a player\'s button reaches the launcher\'s loopback callback', async () => {
    const arrived = new Promise<URL>((resolve) => {
      callback.once('request', (req, res) => {
        res.end('signed in');
        resolve(new URL(req.url ?? '/', 'http://127.0.0.1'));
      });
    });
    await new Promise<void>((ok) => callback.listen(0, '127.0.0.1', ok));
    const redirect = `http://127.0.0.1:${(callback.address() as AddressInfo).port}/callback`;
    const p = pkce();
    const browser = await launchChromium();
    try {
      const page = await browser.newPage();
      await page.goto(authorizeUrl(s.account, p, redirect));
      await page.getByRole('button', { name: /^Sign in as Marrow/ }).click();
      const got = await arrived;
      expect(got.pathname).toBe('/callback');
      expect(got.searchParams.get('state')).toBe(p.state);
      expect(got.searchParams.get('code')).toMatch(/^code-/);
    } finally {
      await browser.close();
      callback.close();
    }
  });

  it('cancel comes back as access_denied; a forged form is refused', async () => {
    const p = pkce();
    const form = new URLSearchParams(new URL(authorizeUrl(s.account, p)).search);
    form.set('cancel', '1');
    const cancelled = await choose(form);
    expect(new URL(cancelled.headers.get('location')!).searchParams.get('error')).toBe('access_denied');
    const forged = new URLSearchParams(form);
    forged.delete('cancel');
    forged.set('redirect_uri', 'http://example.invalid/callback');
    forged.set('player', 'u-self');
    expect((await choose(forged)).status).toBe(400);
    form.delete('cancel');
    form.set('player', 'nobody');
    expect((await choose(form)).status).toBe(401);
  });
});

describe('pages', () => {
  // The patch-note settings name the profile's port; the test's listener has its own, and a free
  // port may be the profile's number too, so each case says which it is.
  const onPatchNoteListener = (setting: string) => {
    const url = new URL(setting);
    return s.addresses.patchNotes + url.pathname + url.search;
  };
  it.each([
    ['the Cairnfall 1 patch notes', () => onPatchNoteListener(services.profiles.loopback.CF1_PATCH_NOTES), 'Cairnfall 1 patch notes'],
    ['the beta feedback thread', () => onPatchNoteListener(services.profiles.loopback.CF1_BETA_PATCH_NOTES), 'Feedback thread, page 2'],
    ['the partner game\'s patch notes', () => `${s.addresses.partnerSite}/patch-notes`, 'Brackenmoor patch notes'],
    ['a news article', () => `${s.games}/news/brackenmoor/season`, 'season'],
    ['the account page', () => `${s.account}/account`, 'Account overview'],
  ])('%s answers a page', async (_what, address, text) => {
    const res = await fetch(address());
    expect([res.status, res.headers.get('content-type')]).toEqual([200, 'text/html; charset=utf-8']);
    expect(await res.text()).toContain(text);
  });
});
