import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, installFakeShell } from '../testing/fakeShell';
import { makeHttpResponse } from '../shell/http';

vi.mock('../shell/env', () => ({ inShell: true, requireShell: () => window.__TW_SHELL__! }));

const session = await import('./session');
const { createRequestJson } = await import('../api/requestJson');

let shell: FakeShell;
let grants: number;
const hook = vi.fn();

beforeEach(async () => {
  vi.useFakeTimers();
  grants = 0;
  shell = installFakeShell(
    new FakeShell({
      auth_refresh: () => ({ access_token: `t${++grants}`, expires_in: 3600 }),
      auth_sign_in: () => ({ access_token: 'signed', expires_in: 3600 }),
      auth_has_session: () => true,
      auth_sign_out: () => null,
      games_set_token: () => null,
    }),
  );
  await session.auth.signOut();
  shell.calls.length = 0;
  hook.mockReset();
  session.setSignOutHook(hook);
});
afterEach(() => vi.useRealTimers());

const refreshes = () => shell.calls.filter((c) => c.cmd === 'auth_refresh').length;

describe('refresh schedule', () => {
  it.each([
    [10, 30],
    [60, 30],
    [90, 30],
    [3600, 3540],
  ])('expires_in %i refreshes after %i s', async (expiresIn, after) => {
    session.acceptTokens({ access_token: 'a', expires_in: expiresIn });
    await vi.advanceTimersByTimeAsync(after * 1000 - 1);
    expect(refreshes()).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(refreshes()).toBe(1);
    expect(session.accessToken()).toBe('t1');
  });

  it('hands every new token to the host', async () => {
    session.acceptTokens({ access_token: 'a', expires_in: 3600 });
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.calls).toContainEqual({ cmd: 'games_set_token', args: { token: 'a' } });
  });
});

describe('refreshAccessToken', () => {
  it('two 401 answers together cause one auth_refresh and both requests repeat with the new token', async () => {
    session.acceptTokens({ access_token: 'old', expires_in: 3600 });
    const seen: string[] = [];
    const request = createRequestJson({
      transport: async (_url, init) => {
        const auth = init.headers!.Authorization;
        seen.push(auth);
        return auth === 'Bearer old' ? makeHttpResponse(401, '') : makeHttpResponse(200, '{"ok":true}');
      },
      accessToken: session.accessToken,
      refreshAccessToken: session.refreshAccessToken,
    });
    const both = await Promise.all([request('http://g', '/a'), request('http://g', '/b')]);
    expect(both).toEqual([{ ok: true }, { ok: true }]);
    expect(refreshes()).toBe(1);
    expect(seen).toEqual(['Bearer old', 'Bearer old', 'Bearer t1', 'Bearer t1']);
  });

  it('a failed refresh clears the token and runs the sign-out hook', async () => {
    session.acceptTokens({ access_token: 'old', expires_in: 3600 });
    shell.commands.auth_refresh = () => {
      throw 'credential store: locked';
    };
    await expect(session.refreshAccessToken()).resolves.toBe(false);
    expect(session.accessToken()).toBeNull();
    expect(session.sessionStore.getState().signedIn).toBe(false);
    expect(hook).toHaveBeenCalledTimes(1);
  });

  it('a request refused again after a good refresh keeps the sign-in', async () => {
    session.acceptTokens({ access_token: 'old', expires_in: 3600 });
    const request = createRequestJson({
      transport: async () => makeHttpResponse(401, ''),
      accessToken: session.accessToken,
      refreshAccessToken: session.refreshAccessToken,
    });
    await expect(request('http://g', '/friends')).rejects.toMatchObject({ status: 401 });
    expect(refreshes()).toBe(1);
    expect(session.accessToken()).toBe('t1');
    expect(hook).not.toHaveBeenCalled();
  });

  it('however many requests meet a 401 after the refresh failed, the sign-out runs once', async () => {
    session.acceptTokens({ access_token: 'old', expires_in: 3600 });
    shell.commands.auth_refresh = () => {
      throw 'credential store: locked';
    };
    const request = createRequestJson({
      transport: async () => makeHttpResponse(401, ''),
      accessToken: session.accessToken,
      refreshAccessToken: session.refreshAccessToken,
    });
    const together = ['/a', '/b', '/c'].map((path) => request('http://g', path).catch((e) => e));
    expect(await Promise.all(together)).toMatchObject([{ status: 401 }, { status: 401 }, { status: 401 }]);
    await expect(request('http://g', '/late')).rejects.toMatchObject({ status: 401 });
    expect(refreshes()).toBe(1);
    expect(hook).toHaveBeenCalledTimes(1);
  });

  it('a token lifetime beyond what a timer holds does not refresh at once', async () => {
    session.acceptTokens({ access_token: 'a', expires_in: 1e10 });
    await vi.advanceTimersByTimeAsync(60_000);
    expect(refreshes()).toBe(0);
  });
});

describe('a refresh that outlives its session', () => {
  // auth_refresh answers only when the test says so.
  function heldRefresh() {
    const held: Array<{ ok: (g: unknown) => void; fail: (e: unknown) => void }> = [];
    shell.commands.auth_refresh = () => new Promise((ok, fail) => held.push({ ok, fail }));
    return held;
  }

  it('answering after a sign-out brings no token back and schedules nothing', async () => {
    session.acceptTokens({ access_token: 'a', expires_in: 3600 });
    const held = heldRefresh();
    const refreshed = session.refreshAccessToken();
    await vi.advanceTimersByTimeAsync(0);
    await session.auth.signOut();
    shell.calls.length = 0;
    held[0].ok({ access_token: 'late', expires_in: 100 });
    await expect(refreshed).resolves.toBe(false);
    expect(session.accessToken()).toBeNull();
    expect(session.sessionStore.getState().signedIn).toBe(false);
    await vi.advanceTimersByTimeAsync(200_000);
    expect(shell.commandsSent()).toEqual([]);
  });

  it('failing after a sign-out signs nobody out again', async () => {
    session.acceptTokens({ access_token: 'a', expires_in: 3600 });
    const held = heldRefresh();
    const refreshed = session.refreshAccessToken();
    await vi.advanceTimersByTimeAsync(0);
    await session.auth.signOut();
    held[0].fail('credential store: locked');
    await expect(refreshed).resolves.toBe(false);
    expect(hook).not.toHaveBeenCalled();
  });

  it('answering after a newer sign-in keeps the newer token', async () => {
    session.acceptTokens({ access_token: 'a', expires_in: 3600 });
    const held = heldRefresh();
    const refreshed = session.refreshAccessToken();
    await vi.advanceTimersByTimeAsync(0);
    await session.auth.signOut();
    await session.auth.signIn();
    held[0].ok({ access_token: 'late', expires_in: 100 });
    await expect(refreshed).resolves.toBe(false);
    expect(session.accessToken()).toBe('signed');
    // The newer sign-in refreshes on its own schedule, in a refresh of its own.
    const next = session.refreshAccessToken();
    await vi.advanceTimersByTimeAsync(0);
    expect(held).toHaveLength(2);
    held[1].ok({ access_token: 'fresh', expires_in: 3600 });
    await expect(next).resolves.toBe(true);
    expect(session.accessToken()).toBe('fresh');
  });
});

describe('auth', () => {
  it('resume without a stored session answers false without refreshing', async () => {
    shell.commands.auth_has_session = () => false;
    await expect(session.auth.resume()).resolves.toBe(false);
    expect(refreshes()).toBe(0);
  });

  it('resume uses the stored-session answer asked ahead; a keyring that cannot tell counts as none stored', async () => {
    const stored = session.auth.storedSession();
    await expect(session.auth.resume(stored)).resolves.toBe(true);
    expect(shell.calls.filter((c) => c.cmd === 'auth_has_session')).toHaveLength(1);
    expect(refreshes()).toBe(1);
    shell.commands.auth_has_session = () => {
      throw 'credential store: the keyring is locked';
    };
    await expect(session.auth.storedSession()).resolves.toBe(false);
    await expect(session.auth.resume()).resolves.toBe(false);
    expect(refreshes()).toBe(1);
  });

  it('the answer asked as the page starts is taken by the next question only; later ones ask the host again', async () => {
    const { askStoredSessionEarly } = await import('./storedSession');
    const asked = () => shell.calls.filter((c) => c.cmd === 'auth_has_session').length;
    askStoredSessionEarly();
    askStoredSessionEarly();
    expect(asked()).toBe(1);
    // The keyring's state changes after the early question: the start still takes that answer.
    shell.commands.auth_has_session = () => false;
    await expect(session.auth.storedSession()).resolves.toBe(true);
    expect(asked()).toBe(1);
    await expect(session.auth.storedSession()).resolves.toBe(false);
    expect(asked()).toBe(2);
  });

  it('a failed resume answers false and leaves the hook alone', async () => {
    shell.commands.auth_refresh = () => {
      throw 'no session';
    };
    await expect(session.auth.resume()).resolves.toBe(false);
    expect(hook).not.toHaveBeenCalled();
  });

  it('signIn keeps the token; a failure rejects with the host text', async () => {
    await session.auth.signIn();
    expect(session.accessToken()).toBe('signed');
    shell.commands.auth_sign_in = () => {
      throw 'Sign-in timed out. Try again.';
    };
    await expect(session.auth.signIn()).rejects.toBe('Sign-in timed out. Try again.');
  });

  it('signOut cancels the refresh and pushes no empty token', async () => {
    session.acceptTokens({ access_token: 'a', expires_in: 100 });
    await vi.advanceTimersByTimeAsync(0);
    shell.calls.length = 0;
    shell.commands.auth_sign_out = () => {
      throw 'ignored';
    };
    await session.auth.signOut();
    await vi.advanceTimersByTimeAsync(200_000);
    expect(shell.commandsSent()).toEqual(['auth_sign_out']);
    expect(session.accessToken()).toBeNull();
  });
});
