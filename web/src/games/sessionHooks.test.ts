import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { build, files } from '../testing/scriptedBackend';
import { gamesWorld, settle } from '../testing/gamesWorld';
import { buildFingerprint } from './rules/builds';
import { exitFromMenu, holdSessionCallsUntil, joinSession, sessionHooks, type SessionHooks } from './sessionHooks';

vi.mock('../shell/env', () => ({ inShell: true, requireShell: () => window.__TW_SHELL__! }));

beforeEach(() => {
  vi.useFakeTimers();
  localStorage.clear();
});
afterEach(() => vi.useRealTimers());

describe('the games store and the rest of the signed-in period', () => {
  it('starts the others once the account is in, tells them what is played, and stops them at sign-out', async () => {
    const seen: string[] = [];
    const session: SessionHooks = {
      started: (me) => seen.push(`started ${me.userId}`),
      stopping: () => seen.push('stopping'),
      playing: (key) => seen.push(`playing ${key}`),
      exiting: () => seen.push('exiting'),
      deepLink: (target) => seen.push(`link ${target.kind}`),
    };
    const w = gamesWorld({ session });
    w.server.builds.set('cf1', build('cf1', '1.0.4'));
    w.records.writeInstall('cf1', { dir: '/home/player/Tarnwick Games/cf1', version: '1.0.4', build: buildFingerprint(files('1.0.4')), channel: 'live' });
    await w.L().resume();
    await settle();
    expect(seen).toEqual(['started u-1']);

    void w.L().primaryAction('cf1');
    await settle();
    w.host.job('game_launch').answer([]);
    await settle();
    expect(seen.at(-1)).toBe('playing cf1');
    w.host.fire('game-exited', { game: 'cf1', code: 0 });
    await settle();
    expect(seen.at(-1)).toBe('playing null');

    w.games.wiring.openDeepLinkTarget({ kind: 'requests' });
    w.L().signOut();
    expect(seen).toEqual(['started u-1', 'playing cf1', 'playing null', 'link requests', 'stopping']);
  });

  it("the menu's Exit stops every part before it asks the host to end, and a failing part stops no other", async () => {
    const w = gamesWorld();
    const seen: string[] = [];
    const leave = [
      joinSession({ exiting: () => void seen.push('social') }),
      joinSession({
        exiting: () => {
          throw new Error('chat already gone');
        },
      }),
      joinSession({ exiting: () => void seen.push(`chat, host asked: ${w.host.sent('app_exit').length}`) }),
    ];
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    try {
      await exitFromMenu();
      expect(seen).toEqual(['social', 'chat, host asked: 0']);
      expect(w.host.sent('app_exit')).toHaveLength(1);
    } finally {
      warn.mockRestore();
      for (const l of leave) l();
    }
  });

  it.each([
    ['loads', (release: () => void) => release()],
    ['fails to load', (_release: () => void, fail: () => void) => fail()],
  ])('calls made while the parts load reach them in order once their code %s, and later calls go straight through', async (_name, settleWith) => {
    let release = () => {};
    let fail = () => {};
    const joined = new Promise<void>((resolve, reject) => {
      release = resolve;
      fail = () => reject(new Error('no chunk'));
    });
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const seen: string[] = [];
    holdSessionCallsUntil(joined);
    sessionHooks.started({ userId: 'u-1' } as Parameters<SessionHooks['started']>[0]);
    sessionHooks.deepLink({ kind: 'requests' });
    // The part joins as its code loads, after the calls were made.
    const leave = joinSession({
      started: (me) => void seen.push(`started ${me.userId}`),
      deepLink: (target) => void seen.push(`link ${target.kind}`),
      stopping: () => void seen.push('stopping'),
    });
    try {
      expect(seen).toEqual([]);
      settleWith(release, fail);
      await settle();
      expect(seen).toEqual(['started u-1', 'link requests']);
      sessionHooks.stopping();
      expect(seen.at(-1)).toBe('stopping');
    } finally {
      leave();
      warn.mockRestore();
    }
  });
});
