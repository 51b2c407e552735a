import { describe, expect, it } from 'vitest';
import type { GameChannels, ManifestFile } from '../../api/records';
import { clampProgress, gbAmount, percentText, progressAmount, sizeText, spaceCheck, speedText } from './amounts';
import { buildFingerprint, changedFiles, parseKbps, updateReason, verifyOutcome } from './builds';
import { checkChannel, goLiveText, hostChannel, preStagePlan, type PreStageFacts } from './channels';
import {
  classifyRefusal,
  emailBanner,
  EMAIL_GATE_TEXT,
  failedInstallPhase,
  gatedButton,
  maskEmail,
  resendResultText,
  shouldRefreshMe,
} from './emailGate';
import { defaultInstallFolder, defaultRootFromChoice, installFolderName, joinInstallFolder, parentFolder } from './folders';
import { installProgressView, mainButton, preReleaseView, type PreReleaseFacts } from './views';
import type { InstallState } from '../types';

const file = (path: string, size: number, sha256: string): ManifestFile => ({ path, size, sha256 });

describe('install folders', () => {
  it.each([
    ['Cairnfall 1 (Beta)', 'Cairnfall 1'],
    ['Brackenmoor', 'Brackenmoor'],
    ['A (b) c', 'A (b) c'],
    ['Bad: "name"? *', 'Bad name'],
    ['<>:"/\\|?*', ''],
  ])('installFolderName(%j) is %j', (name, folder) => {
    expect(installFolderName(name)).toBe(folder);
  });

  it.each([
    ['D:\\Games\\', 'Brackenmoor', 'D:\\Games\\Brackenmoor'],
    ['D:\\Games\\brackenmoor', 'Brackenmoor', 'D:\\Games\\brackenmoor'],
    ['/home/player/Games/', 'Brackenmoor', '/home/player/Games/Brackenmoor'],
    ['/home/player/Games/BRACKENMOOR/', 'Brackenmoor', '/home/player/Games/BRACKENMOOR'],
  ])('joinInstallFolder(%j, %j) is %j', (root, name, joined) => {
    expect(joinInstallFolder(root, name)).toBe(joined);
  });

  it.each([
    ['D:\\Games', 'D:\\'],
    ['Games', 'Games'],
    ['/home/player/Tarnwick Games/', '/home/player'],
    ['/Games', '/'],
    ['/', '/'],
  ])('parentFolder(%j) is %j', (path, parent) => {
    expect(parentFolder(path)).toBe(parent);
  });

  it('the first chosen folder sets the default root, later ones do not', () => {
    expect(defaultRootFromChoice('', '/home/player/Games/Brackenmoor')).toBe('/home/player/Games');
    expect(defaultRootFromChoice('/home/player/Tarnwick Games', '/home/player/Games/Brackenmoor')).toBeNull();
  });

  it('a new install goes under the root with the separator of its form', () => {
    expect(defaultInstallFolder('Cairnfall 1 (Beta)', '/home/player/Tarnwick Games/')).toBe(
      '/home/player/Tarnwick Games/Cairnfall 1',
    );
    expect(defaultInstallFolder('Brackenmoor', 'D:\\Games')).toBe('D:\\Games\\Brackenmoor');
  });
});

describe('amounts', () => {
  it.each([
    [999_999, '1000 KB'],
    [1_000_000, '1 MB'],
    [999_999_999, '1000 MB'],
    [1_500_000_000, '1.50 GB'],
    [-5000, '0 KB'],
  ])('sizeText(%i) is %j', (bytes, text) => {
    expect(sizeText(bytes)).toBe(text);
  });

  it.each([
    [1_024_000, '0.98 MB/s'],
    [1_022_976, '999.00 KB/s'],
    [0, '0.00 KB/s'],
    [-1, '0.00 KB/s'],
    [Infinity, '0.00 KB/s'],
  ])('speedText(%d) is %j', (speed, text) => {
    expect(speedText(speed)).toBe(text);
  });

  it.each([
    [0.999999, '99%'],
    [0.29, '29%'],
    [NaN, '0%'],
    [1.5, '100%'],
    [-1, '0%'],
  ])('percentText(%d) is %j', (p, text) => {
    expect(percentText(p)).toBe(text);
  });

  it('writes amounts in MB below a gigabyte and in GB from there', () => {
    expect(progressAmount(0.5, 56_780_000)).toBe('28.39/56.78 MB');
    expect(progressAmount(0.25, 2_000_000_000)).toBe('0.50/2.00 GB');
    expect(progressAmount(0.5, NaN)).toBe('0.00/0.00 MB');
    expect(gbAmount(2, 3_000_000_000)).toBe('3.00 / 3.00 GB');
    expect(clampProgress(Number.NEGATIVE_INFINITY)).toBe(0);
  });

  it('spaceCheck knows nothing without a free-space figure', () => {
    expect(spaceCheck(null, 10)).toEqual({ ok: true, known: false, short: 0 });
    expect(spaceCheck(4, 10)).toEqual({ ok: false, known: true, short: 6 });
    expect(spaceCheck(10, 10)).toEqual({ ok: true, known: true, short: 0 });
  });
});

describe('builds', () => {
  it('fingerprints a file list independent of its order', () => {
    expect(buildFingerprint([file('a.txt', 1, '00')])).toBe('1-4b1d48538eecf8bb');
    const two = [file('b', 2, 'AA'), file('a', 1, 'bb')];
    expect(buildFingerprint(two)).toBe(buildFingerprint([...two].reverse()));
    expect(buildFingerprint(two)).not.toBe(buildFingerprint([file('b', 2, 'aa'), file('a', 1, 'bb')]));
    expect(buildFingerprint([])).toMatch(/^0-[0-9a-f]{16}$/);
  });

  it.each([
    [{ installedVersion: '1', latestVersion: '2', badFiles: 3 }, 'version'],
    [{ installedVersion: '2', latestVersion: '2', installedBuild: '1-a', latestBuild: '1-b' }, 'republished'],
    [{ installedVersion: '2', latestVersion: '2', installedBuild: '', latestBuild: '1-b' }, null],
    [{ installedVersion: '2', latestVersion: '2', badFiles: 1 }, 'files'],
    [{ installedVersion: '', latestVersion: '2' }, null],
  ])('updateReason(%j) is %j', (facts, reason) => {
    expect(updateReason(facts)).toBe(reason);
  });

  it('a republished build with nothing to fetch is current; anything else is an update', () => {
    expect(verifyOutcome('republished', 0)).toBe('current');
    expect(verifyOutcome('republished', 1)).toBe('update');
    expect(verifyOutcome('version', 0)).toBe('update');
  });

  it.each([
    ['', 0],
    ['0', 0],
    ['fast', 0],
    ['1 024', 1024],
    ['500 KB/s', 500],
    ['99999999', 10_000_000],
  ])('parseKbps(%j) is %i', (text, kbps) => {
    expect(parseKbps(text)).toBe(kbps);
  });

  it('changedFiles keeps digests that differ in case only, and counts a path in other case as new', () => {
    const old = [file('Data/a.pak', 10, 'ABCD'), file('b.exe', 5, 'ff')];
    const next = [file('Data/a.pak', 10, 'abcd'), file('data/b.exe', 5, 'ff'), file('c', -3, '1')];
    expect(changedFiles(old, next)).toEqual({ files: 2, bytes: 5, unchanged: [next[0]] });
  });
});

describe('channels', () => {
  const channels = (pre: object | null, test: object | null = null): GameChannels => ({
    game: 'brackenmoor',
    channels: [
      { channel: 'live', allowed: true, release: null },
      ...(test ? [{ channel: 'test' as const, allowed: true, release: null, ...test }] : []),
      ...(pre ? [{ channel: 'pre' as const, allowed: true, release: null, ...pre }] : []),
    ],
  });

  it('only the test choice installs a test build', () => {
    expect([hostChannel('test'), hostChannel('pre'), hostChannel('live'), hostChannel('x')]).toEqual(['test', 'live', 'live', 'live']);
  });

  it.each([
    ['live', null, { ok: true }],
    ['test', channels(null), { ok: false, reason: 'Your account does not have test access.' }],
    ['test', channels(null, { release: null }), { ok: false, reason: 'There is no test build right now.' }],
    ['pre', channels({ allowed: false }), { ok: false, reason: 'Pre-release downloads are not available for this game.' }],
    ['pre', channels({}), { ok: true }],
  ])('checkChannel for %s', (choice, ch, answer) => {
    expect(checkChannel(ch, choice)).toEqual(answer);
  });

  const NOW = Date.parse('2025-03-10T12:00:00Z');
  const release = (goLiveAt: string | null) => ({
    game: 'brackenmoor',
    channel: 'pre',
    version: '2.16.0',
    publishedAt: '',
    goLiveAt,
    totalBytes: 1,
  });
  const facts = (over: Partial<PreStageFacts>, goLiveAt: string | null = '2025-03-12T00:00:00Z'): PreStageFacts => ({
    ch: channels({ release: release(goLiveAt) }),
    choice: 'pre',
    policyPre: false,
    installedVersion: '2.14.0',
    stagedVersion: null,
    requestedVersion: null,
    now: NOW,
    ...over,
  });

  it.each([
    ['the pre choice before go-live', facts({}), 'stage'],
    ['the test choice, even with the pre policy', facts({ choice: 'test', policyPre: true }), 'none'],
    ['the live choice without policy or request', facts({ choice: 'live' }), 'none'],
    ['the live choice with the pre policy', facts({ choice: 'live', policyPre: true }), 'stage'],
    ['the live choice with a request for that version', facts({ choice: 'live', requestedVersion: '2.16.0' }), 'stage'],
    ['a release that went live before it was staged', facts({}, '2025-03-10T11:00:00Z'), 'none'],
    ['a staged release before go-live', facts({ stagedVersion: '2.16.0' }), 'ready'],
    ['a staged release after go-live', facts({ stagedVersion: '2.16.0' }, '2025-03-10T11:00:00Z'), 'apply'],
    ['no go-live time: never live', facts({ stagedVersion: '2.16.0' }, null), 'ready'],
    ['the installed version itself', facts({ installedVersion: '2.16.0' }), 'none'],
    ['a pre channel not allowed', { ...facts({}), ch: channels({ allowed: false, release: release(null) }) }, 'none'],
    ['no channel record', { ...facts({}), ch: null }, 'none'],
  ])('preStagePlan: %s', (_what, f, kind) => {
    expect(preStagePlan(f).kind).toBe(kind);
  });
});

describe('goLiveText in a fixed time zone', () => {
  // The zone is set for this process; the clock times below are Amsterdam's (UTC+1 in March).
  process.env.TZ = 'Europe/Amsterdam';
  const now = Date.parse('2025-03-10T21:30:00Z'); // 22:30 local
  const at = (ms: number) => new Date(now + ms).toISOString();

  it.each([
    ['empty', '', ''],
    ['unreadable', 'soon', ''],
    ['past', at(-1), 'Live now'],
    ['20 s ahead', at(20_000), 'Goes live in 1 minute'],
    ['90 s ahead', at(90_000), 'Goes live in 2 minutes'],
    ['59 minutes ahead', at(59 * 60_000), 'Goes live in 59 minutes'],
    ['later today', at(60 * 60_000), 'Goes live today at 23:30'],
    ['just after local midnight', at(90 * 60_000), 'Goes live tomorrow at 00:00'],
    ['the day after tomorrow', '2025-03-12T23:05:00Z', 'Goes live in 2 days (13 Mar at 00:05)'],
    ['61 days ahead', at(61 * 86_400_000), ''],
  ])('%s', (_what, goLiveAt, text) => {
    expect(goLiveText(goLiveAt, now)).toBe(text);
  });
});

describe('views', () => {
  const state = (over: Partial<InstallState>): InstallState => ({ phase: 'installed', progress: 0, speed: 0, totalBytes: 2e9, ...over });

  it('the main button by phase', () => {
    expect(mainButton('not_installed')).toEqual({ text: 'Install', disabled: false });
    expect(mainButton('update_available')).toEqual({ text: 'Update', disabled: false });
    expect(mainButton('downloading')).toEqual({ text: 'Installing', disabled: true });
    expect(mainButton('installed')).toEqual({ text: 'Play', disabled: false });
    expect(mainButton('constructor')).toEqual({ text: 'Play', disabled: false });
  });

  it.each([
    [state({ phase: 'verifying', progress: 0.5 }), { kind: 'checking', pct: '50%' }],
    [state({ phase: 'paused', progress: 0.5 }), { kind: 'paused', pct: '50%', amount: '1.00 / 2.00 GB', by: 'user' }],
    [state({ phase: 'downloading', stage: 'verifying' }), { kind: 'initializing', amount: null }],
    [state({ phase: 'updating', stage: 'verifying', progress: 0.5 }), { kind: 'initializing', amount: '1.00/2.00 GB' }],
    [
      state({ phase: 'downloading', stage: 'transfer', progress: 0.25, speed: 1_024_000 }),
      { kind: 'transfer', pct: '25%', amount: '0.50 / 2.00 GB', speed: '0.98 MB/s' },
    ],
    [state({ phase: 'installed' }), { kind: 'none' }],
  ])('installProgressView %#', (s, view) => {
    expect(installProgressView(s)).toEqual(view);
  });

  const pre = (over: Partial<PreReleaseFacts>): PreReleaseFacts => ({
    installed: true,
    testChannel: false,
    installedVersion: '1',
    pre: { version: '2', goLiveAt: '2999-01-01T00:00:00Z' },
    stagedVersion: null,
    stage: null,
    now: Date.parse('2025-01-01T00:00:00Z'),
    ...over,
  });
  const entry = { version: '2', progress: 0.5, speed: 0, totalBytes: 1, goLiveAt: null };

  it.each([
    ['not installed', pre({ installed: false, stage: { ...entry, phase: 'ready' } }), 'none'],
    ['a stage entry decides first', pre({ testChannel: true, stage: { ...entry, phase: 'downloading' } }), 'downloading'],
    ['paused by the game', pre({ stage: { ...entry, phase: 'paused', pausedBy: 'game' } }), 'paused'],
    ['an error without text', pre({ stage: { ...entry, phase: 'error' } }), 'error'],
    ['the test channel', pre({ testChannel: true }), 'none'],
    ['already staged', pre({ stagedVersion: '2' }), 'downloaded'],
    ['gone live', pre({ pre: { version: '2', goLiveAt: '2000-01-01T00:00:00Z' } }), 'none'],
    ['offered', pre({}), 'available'],
  ])('preReleaseView: %s', (_what, f, kind) => {
    const view = preReleaseView(f);
    expect(view.kind).toBe(kind);
    if (view.kind === 'error') expect(view.message).toBe('Something went wrong.');
    if (view.kind === 'paused') expect(view.by).toBe('game');
  });
});

describe('e-mail gate', () => {
  it('an e-mail refusal carries its text; the no-access text asks for the account', () => {
    const refusal = { status: 403, code: 'email_unverified', message: ' ' };
    expect(classifyRefusal(refusal, 'x')).toEqual({ kind: 'email', message: 'Confirm your email address to play and download games.' });
    expect(classifyRefusal(new Error('x'), 'You do not have access to this game.')).toEqual({ kind: 'check' });
    expect(classifyRefusal({ status: 403, code: 'no_access' }, 'other')).toBeNull();
  });

  it.each([
    [{ registered: true, kind: 'downloading', installPath: null, emailRefused: false }, 'update_available', false],
    [{ registered: false, kind: 'downloading', installPath: '/g', emailRefused: false }, 'not_installed', false],
    [{ registered: false, kind: 'verifying', installPath: '/g', emailRefused: true }, 'update_available', true],
    [{ registered: false, kind: 'verifying', installPath: null, emailRefused: true }, 'not_installed', true],
  ])('failedInstallPhase(%j)', (facts, phase, deferVerify) => {
    expect(failedInstallPhase(facts)).toEqual({ phase, deferVerify });
  });

  it('the gate disables what would start a download, not a running one', () => {
    const play = { text: 'Play', disabled: false };
    expect(gatedButton(play, 'installed', true)).toEqual({ text: 'Play', disabled: true, reason: EMAIL_GATE_TEXT });
    expect(gatedButton({ text: 'Installing', disabled: true }, 'downloading', true).reason).toBeNull();
    expect(gatedButton(play, 'installed', false)).toEqual({ ...play, reason: null });
  });

  it.each([
    ['wren@example.org', 'w***@example.org'],
    ['@example.org', '@***'],
    ['plain', 'p***'],
    ['w***@example.org', 'w***@example.org'],
    ['  ', 'your email address'],
  ])('maskEmail(%j) is %j', (email, masked) => {
    expect(maskEmail(email)).toBe(masked);
  });

  it('the banner names the deletion date only when there is one', () => {
    const me = { userId: 'u', playerTag: 'W#1', displayName: 'W', email: 'w@x.org', emailVerified: false, verifyDeleteAt: null, avatarUrl: null };
    expect(emailBanner(me)).toEqual({ title: EMAIL_GATE_TEXT, detail: 'We sent a link to w***@x.org.' });
    expect(emailBanner({ ...me, verifyDeleteAt: '2025-06-01T12:00:00Z' }, 'en-GB')!.detail).toBe(
      'We sent a link to w***@x.org. This account is deleted on 1 June 2025 unless you confirm it. After confirming, sign in again.',
    );
    expect(emailBanner({ ...me, emailVerified: true })).toBeNull();
  });

  it('re-reads an unverified account at most every 30 s; resend texts', () => {
    expect(shouldRefreshMe(true, 0, 29_999)).toBe(false);
    expect(shouldRefreshMe(true, 0, 30_000)).toBe(true);
    expect(shouldRefreshMe(false, 0, 90_000)).toBe(false);
    expect(resendResultText(true)).toBe('Sent, check your inbox');
    expect(resendResultText(false, { message: '' })).toBe('Could not send the email, try again later.');
  });
});
