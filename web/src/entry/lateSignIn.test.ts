import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { gamesWorld, settle } from '../testing/gamesWorld';

vi.mock('../shell/env', () => ({ inShell: true, requireShell: () => window.__TW_SHELL__! }));

const { auth, accessToken } = await import('../auth/session');
const { SIGNED_IN_LATE_EVENT, takeUpLateSignIns } = await import('./lateSignIn');

const FAILURE = 'could not open the browser: no handler. Open this address yourself: https://accounts.test/oauth/authorize?x=1';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

// The real sign-in of the page over a host whose browser does not open; the player then signs in
// at the address the failure named, and the host says so.
async function failedSignIn() {
  const w = gamesWorld({ auth });
  Object.assign(w.host.shell.commands, {
    auth_sign_in: () => {
      throw FAILURE;
    },
    auth_has_session: () => true,
    auth_refresh: () => ({ access_token: 'late', expires_in: 3600 }),
  });
  takeUpLateSignIns(w.games.launcher);
  await w.L().signIn();
  expect(w.L()).toMatchObject({ auth: 'signedOut', loginError: FAILURE });
  const refreshes = () => w.host.shell.calls.filter((c) => c.cmd === 'auth_refresh').length;
  return { w, refreshes };
}

describe('a sign-in finished at the address named by a browser failure', () => {
  it('signs the window in with the session the host stored, and the failure goes', async () => {
    const { w, refreshes } = await failedSignIn();
    w.host.shell.fire(SIGNED_IN_LATE_EVENT, null);
    await settle();
    expect(refreshes()).toBe(1);
    expect(w.L()).toMatchObject({ auth: 'signedIn', loginError: '' });
    expect(accessToken()).toBe('late');
    expect(w.L().games.length).toBeGreaterThan(0);
  });

  it('is left alone once another sign-in is under way, and when a page sends the name', async () => {
    const { w, refreshes } = await failedSignIn();
    w.host.shell.receive(SIGNED_IN_LATE_EVENT, null, 'chat');
    await settle();
    w.host.shell.commands.auth_sign_in = () => new Promise(() => {});
    void w.L().signIn();
    w.host.shell.fire(SIGNED_IN_LATE_EVENT, null);
    await settle();
    expect(refreshes()).toBe(0);
    expect(w.L().auth).toBe('signingIn');
  });
});
