import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, installFakeShell } from '../testing/fakeShell';
import { ApiError } from '../api/errors';
import { UNTIL_HANG } from '../testing/waits';

vi.mock('../shell/env', () => ({ inShell: true, requireShell: () => window.__TW_SHELL__! }));

const reports = await import('./reportError');
const { prefsStore } = await import('../prefs/store');

let shell: FakeShell;
const sentReports = () => shell.calls.filter((c) => c.cmd === 'report_error').map((c) => c.args);
const all = (n: number, make: (i: number) => Promise<void>) => Promise.all(Array.from({ length: n }, (_, i) => make(i)));

beforeEach(() => {
  shell = installFakeShell(new FakeShell({ report_error: () => null, reports_configure: () => null }));
  reports.resetReportRun();
  prefsStore.getState().set({ crashReports: true });
});

describe('describeError', () => {
  it.each([
    ['an error object', new TypeError('x is undefined'), 'TypeError: x is undefined'],
    ['a text', 'plain text', 'plain text'],
    ['an ApiError with status 0', new ApiError(0, 'network', 'Could not reach Tarnwick.'), '0 network Could not reach Tarnwick.'],
    ['an object with a message', { status: 500, code: '', message: 'Boom' }, '500 Boom'],
    ['another object', { a: 1 }, '{"a":1}'],
    ['a large object', { big: 'x'.repeat(3000) }, ('{"big":"' + 'x'.repeat(3000)).slice(0, 2000)],
    ['a number', 42, '42'],
    ['undefined', undefined, 'undefined'],
  ])('%s reads as its message', (_what, error, message) => {
    expect(reports.describeError(error).message).toBe(message);
  });
});

describe('reportError', () => {
  it('the same failure thrown 30 times is one report; 30 different ones are 25', async () => {
    await all(30, () => reports.reportError('install', new Error('disk full'), 'cf1'));
    expect(sentReports()).toHaveLength(1);
    expect(sentReports()[0]).toMatchObject({ what: 'install', message: 'Error: disk full', game: 'cf1' });
    expect(typeof sentReports()[0].stack).toBe('string');

    reports.resetReportRun();
    shell.calls.length = 0;
    await all(30, (i) => reports.reportError('install', `failure ${i}`));
    expect(sentReports()).toHaveLength(reports.REPORT_LIMIT);
    expect(sentReports()[0]).toEqual({ what: 'install', message: 'failure 0', stack: null, game: null });
  });

  it('messages alike in their first non-blank line count once per what', async () => {
    await reports.reportError('update', '\r\n  \n  boom  \r\nat a');
    await reports.reportError('update', 'boom\nat b');
    await reports.reportError('move', 'boom\nat c');
    expect(sentReports().map((r) => r.what)).toEqual(['update', 'move']);
  });

  it.each([
    ['paused', false],
    ['Error: paused', false],
    [new Error('paused'), false],
    ['download: PAUSED', false],
    ['paused download resumed badly', true],
    ['ResizeObserver loop completed with undelivered notifications.', false],
    [new ApiError(403, 'email_unverified', 'Confirm your email address to play.'), false],
    ['not signed in', false],
    ['', false],
  ])('%o is reported: %s', async (error, reported) => {
    await reports.reportError('play', error);
    expect(sentReports()).toHaveLength(reported ? 1 : 0);
  });

  it('with crash reports off nothing is sent; switching on sends the switch with the remembered tag', async () => {
    reports.installErrorHooks();
    await reports.configureReports('Wren#2741');
    prefsStore.getState().set({ crashReports: false });
    await reports.reportError('install', 'x');
    expect(sentReports()).toHaveLength(0);
    await vi.waitFor(() => expect(shell.calls.at(-1)?.args).toEqual({ enabled: false, playerTag: 'Wren#2741' }), UNTIL_HANG);
    shell.calls.length = 0;
    prefsStore.getState().set({ crashReports: true });
    await vi.waitFor(
      () => expect(shell.calls).toEqual([{ cmd: 'reports_configure', args: { enabled: true, playerTag: 'Wren#2741' } }]),
      UNTIL_HANG,
    );
  });

  it('a host failure is swallowed', async () => {
    shell.commands.report_error = () => {
      throw 'queue full';
    };
    await expect(reports.reportError('play', 'x')).resolves.toBeUndefined();
  });
});
