// What the launcher's host asks of the stand-ins: builds from a generated folder with ranged
// files, the partner exchange of a launch pass, crash reports and the self-update offer.
import { execFile } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import { gzipSync } from 'node:zlib';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { inject } from 'vitest';
import { PreviewBackend } from '../../../web/src/preview/backend';
import { addBuild } from '../src/builds';
import { eventually, pageClient, RunningStandins, signIn, type Grant } from './standins';

let s: RunningStandins;
let folder: string;
let grant: Grant;

// A tiny generated fixture: two builds of one game, a file with a blank and a plus in its path.
const BIG = Buffer.from(Array.from({ length: 100_000 }, (_, i) => i % 251));
beforeAll(async () => {
  folder = mkdtempSync(join(tmpdir(), 'tw-builds-'));
  await addBuild(folder, { game: 'brackenmoor', version: '2.13.0', channel: 'previous', files: { 'Brackenmoor.exe': 'old program' } });
  await addBuild(folder, {
    game: 'brackenmoor',
    version: '2.14.0',
    channel: 'live',
    files: { 'Brackenmoor.exe': 'new program', 'Content/Paks/pak 0+1.pak': BIG },
  });
  s = await RunningStandins.start(['--sign-in-as=u-self', `--builds=${folder}`]);
});
afterAll(async () => {
  await s?.stop();
  rmSync(folder, { recursive: true, force: true });
});
beforeEach(async () => {
  await s.control('reset', {});
  grant = await signIn(s);
});

const api = (path: string, headers: Record<string, string> = {}, token: string | null = grant.access_token) =>
  fetch(`${s.games}/api${path}`, { headers: { ...(token ? { Authorization: `Bearer ${token}` } : {}), ...headers } });
const sha = (data: Buffer | string) => createHash('sha256').update(data).digest('hex');
const PAK = '/games/brackenmoor/builds/2.14.0/files/Content/Paks/pak%200%2B1.pak';

describe('builds', () => {
  it('the lookup answers the folder\'s build for the channel, after the preview\'s access checks', async () => {
    const { client } = pageClient(s, grant);
    const live = await client.currentBuild('brackenmoor');
    expect(live).toMatchObject({ game: 'brackenmoor', version: '2.14.0', channel: 'live', totalBytes: 11 + BIG.length });
    expect(live.files).toEqual([
      { path: 'Brackenmoor.exe', size: 11, sha256: sha('new program') },
      { path: 'Content/Paks/pak 0+1.pak', size: BIG.length, sha256: sha(BIG) },
    ]);
    expect(await client.manifest('brackenmoor', '2.13.0')).toMatchObject({ version: '2.13.0', files: [{ path: 'Brackenmoor.exe' }] });
    expect(await client.currentBuild('brackenmoor', 'test').catch((e: unknown) => e)).toMatchObject({ status: 404, code: 'no_build' });
    expect(await client.currentBuild('ashfall').catch((e: unknown) => e)).toMatchObject({ status: 403, code: 'no_access' });
    expect(await client.manifest('brackenmoor', '9.9.9').catch((e: unknown) => e)).toMatchObject({ status: 404, code: 'no_build' });
  });

  it("the catalogue, channels and version lines state the size of the folder's build of each version", async () => {
    const { client } = pageClient(s, grant);
    const size = 11 + BIG.length;
    const games = await client.games();
    expect(games.find((g) => g.id === 'brackenmoor')?.installSizeBytes).toBe(size);
    const channels = (await client.channels('brackenmoor')).channels;
    expect(channels.find((c) => c.channel === 'live')?.release?.totalBytes).toBe(size);
    expect((await client.versions('brackenmoor')).versions[0].release?.totalBytes).toBe(size);
    // A version the folder lacks keeps the catalogue's own figure.
    const preview = new PreviewBackend({ search: '' });
    const testChannel = (await preview.channels('brackenmoor')).channels.find((c) => c.channel === 'test')!;
    expect(channels.find((c) => c.channel === 'test')?.release?.totalBytes).toBe(testChannel.release!.totalBytes);
  });

  it('a file comes whole with its digest as entity tag, and needs a sign-in', async () => {
    const whole = await api(PAK);
    expect(whole.status).toBe(200);
    expect(whole.headers.get('etag')).toBe(`"${sha(BIG)}"`);
    expect(Buffer.from(await whole.arrayBuffer()).equals(BIG)).toBe(true);
    expect((await api(PAK, {}, null)).status).toBe(401);
  });

  it('the request log tells when each answer was handed over whole, for a timeline of the transfers', async () => {
    await s.control('file-rate', { bytesPerSecond: 500_000 });
    await (await api(PAK)).arrayBuffer();
    await s.control('file-rate', { bytesPerSecond: null });
    const requests = () =>
      s.control<Array<{ at: number; sent?: number }>>('requests?listener=games&prefix=/api/games/brackenmoor/builds/2.14.0/files/', undefined, 'GET');
    // The paced answer's end follows its last byte by up to one pacing step.
    let log: Array<{ at: number; sent?: number }> = [];
    expect(await eventually(async () => (log = await requests()).length === 1 && log[0].sent !== undefined)).toBe(true);
    const [entry] = log;
    // 100,000 bytes at 500,000 a second: the whole answer went out about 200 ms after it was asked.
    expect(entry.sent! - entry.at).toBeGreaterThanOrEqual(150);
  });

  it.each([
    ['from a start', 'bytes=1048-', 206, 1048, BIG.length - 1],
    ['a chunk', 'bytes=0-9999', 206, 0, 9999],
    ['a chunk past the end', 'bytes=99990-200000', 206, 99990, BIG.length - 1],
  ])('a range %s with the matching If-Range answers 206 and that part', async (_what, range, status, start, end) => {
    const res = await api(PAK, { Range: range, 'If-Range': `"${sha(BIG)}"` });
    expect(res.status).toBe(status);
    expect(res.headers.get('content-range')).toBe(`bytes ${start}-${end}/${BIG.length}`);
    expect(Buffer.from(await res.arrayBuffer()).equals(BIG.subarray(start, end + 1))).toBe(true);
  });

  it('a range whose If-Range names another version gets the whole file; one past the end gets 416', async () => {
    const stale = await api(PAK, { Range: 'bytes=10-', 'If-Range': `"${'0'.repeat(64)}"` });
    expect(stale.status).toBe(200);
    expect((await stale.arrayBuffer()).byteLength).toBe(BIG.length);
    const past = await api(PAK, { Range: `bytes=${BIG.length}-` });
    expect([past.status, past.headers.get('content-range')]).toEqual([416, `bytes */${BIG.length}`]);
  });

  it('a file rate paces build files, and a client that goes away mid-file stops the reading', async () => {
    await s.control('file-rate', { bytesPerSecond: 200_000 });
    try {
      const started = Date.now();
      const whole = await api(PAK);
      expect(Buffer.from(await whole.arrayBuffer()).equals(BIG)).toBe(true);
      // 100 kB at 200 kB/s: no quicker than about half a second, however loaded the machine.
      expect(Date.now() - started).toBeGreaterThanOrEqual(400);
      const cut = new AbortController();
      const partial = await fetch(`${s.games}/api${PAK}`, { headers: { Authorization: `Bearer ${grant.access_token}` }, signal: cut.signal });
      const reader = partial.body!.getReader();
      await reader.read();
      cut.abort();
      // The stand-ins go on answering at once after the cut.
      expect((await api('/games/brackenmoor/builds/2.13.0/files/Brackenmoor.exe')).status).toBe(200);
    } finally {
      await s.control('file-rate', { bytesPerSecond: null });
    }
    expect((await fetch(`${s.games}/_control/file-rate`, { method: 'POST', body: '{"bytesPerSecond":-1}', headers: { 'Content-Type': 'application/json' } })).status).toBe(400);
  });

  it.each([
    ['an unlisted file', '/games/brackenmoor/builds/2.14.0/files/manifest.json'],
    ['a climb out of the build', '/games/brackenmoor/builds/2.14.0/files/..%2F2.13.0%2Ffiles%2FBrackenmoor.exe'],
    ['a climb out of the folder', '/games/brackenmoor/builds/..%2F..%2Fetc/files/passwd'],
    ['an unknown build', '/games/brackenmoor/builds/1.0.0/files/Brackenmoor.exe'],
  ])('%s is not found', async (_what, path) => {
    expect((await api(path)).status).toBe(404);
  });
});

describe('file rate', () => {
  // The demo starts paced; tests and benchmarks start without the option, so at full speed.
  it('starts as --file-rate says and the control command reads and changes it, 0 meaning full speed', async () => {
    const paced = await RunningStandins.start(['--only=games', '--file-rate=123456']);
    const control = async (...args: string[]) =>
      promisify(execFile)(process.execPath, [inject('standinsProgram'), 'control', `--games=${paced.games}`, 'file-rate', ...args]);
    try {
      expect(await paced.control('file-rate', undefined, 'GET')).toEqual({ bytesPerSecond: 123456 });
      expect((await control()).stdout).toBe('build files go out at 123456 bytes a second each\n');
      expect((await control('0')).stdout).toBe('build files go out at full speed\n');
      expect(await paced.control('file-rate', undefined, 'GET')).toEqual({ bytesPerSecond: null });
      await control('2000000');
      expect(await paced.control('file-rate', undefined, 'GET')).toEqual({ bytesPerSecond: 2_000_000 });
      expect(await control('-5').catch((e: { code: number; stderr: string }) => [e.code, e.stderr])).toEqual([
        1,
        expect.stringContaining('a file rate is whole bytes a second, 0 for full speed: -5'),
      ]);
    } finally {
      await paced.stop();
    }
    expect(await s.control('file-rate', undefined, 'GET')).toEqual({ bytesPerSecond: null });
  });
});

describe('partner exchange', () => {
  const exchange = (body: unknown) =>
    fetch(`${s.addresses.partnerAuth}/auth/tarnwick/exchange`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: typeof body === 'string' ? body : JSON.stringify(body),
    });

  it('a launch pass of the partner game is exchanged once for the player\'s partner tokens', async () => {
    const { client } = pageClient(s, await signIn(s, 'u-marrow'));
    const { ticket } = await client.ticket('brackenmoor');
    const res = await exchange({ ticket });
    expect(res.status).toBe(200);
    expect(await res.json()).toEqual({
      accessToken: expect.stringMatching(/^bm-at-u-marrow-/),
      refreshToken: expect.stringMatching(/^bm-rt-u-marrow-/),
      user: { playerTag: 'Marrow#1187' },
    });
    const again = await exchange({ ticket });
    expect([again.status, await again.json()]).toEqual([401, { error: 'invalid_ticket', message: expect.any(String) }]);
  });

  it.each([
    ['another game\'s pass', async () => ({ ticket: (await pageClient(s, grant).client.ticket('cf1')).ticket }), 401, 'invalid_ticket'],
    ['a made-up pass', async () => ({ ticket: 'A'.repeat(22) }), 401, 'invalid_ticket'],
    ['a body without a pass', async () => ({}), 400, 'invalid_request'],
    ['a body that is not JSON', async () => 'ticket=x', 400, 'invalid_request'],
  ])('%s is refused', async (_what, body, status, error) => {
    const res = await exchange(await body());
    expect([res.status, (await res.json()).error]).toEqual([status, error]);
  });

  it('a scripted refusal answers the service\'s code and message', async () => {
    await s.control('faults', { match: 'POST /auth/tarnwick/exchange', status: 403, error: 'banned', message: 'Banned.', times: 1 });
    const res = await exchange({ ticket: (await pageClient(s, grant).client.ticket('brackenmoor')).ticket });
    expect([res.status, await res.json()]).toEqual([403, { error: 'banned', message: 'Banned.' }]);
  });
});

describe('crash reports', () => {
  const upload = (body: Buffer, headers: Record<string, string>) =>
    fetch(`${s.games}/api/crash-reports`, { method: 'POST', headers: { 'content-type': 'application/json', ...headers }, body: new Uint8Array(body) });

  it('a gzip report is taken and recorded with its headers and player; a broken one is refused with 400', async () => {
    const report = { kind: 'crash', game: 'brackenmoor', message: 'exit code 3' };
    const res = await upload(gzipSync(JSON.stringify(report)), {
      'content-encoding': 'gzip',
      authorization: `Bearer ${grant.access_token}`,
      'user-agent': 'TarnwickLauncher/0.3.27',
    });
    expect(res.status).toBe(201);
    expect((await upload(Buffer.from('not gzip'), { 'content-encoding': 'gzip' })).status).toBe(400);
    expect((await upload(gzipSync('{'), { 'content-encoding': 'gzip' })).status).toBe(400);
    const recorded = await s.control<Array<{ userId: string | null; headers: Record<string, string>; report: unknown }>>('crash-reports', undefined, 'GET');
    expect(recorded).toEqual([
      {
        at: expect.any(String),
        userId: 'u-self',
        headers: { 'content-type': 'application/json', 'content-encoding': 'gzip', 'user-agent': 'TarnwickLauncher/0.3.27', authorization: `Bearer ${grant.access_token}` },
        report,
      },
    ]);
  });
});

describe('self-update', () => {
  const check = (current: string) => fetch(`${s.games}/api/launcher/update/linux-x86_64/${current}`);

  it('answers 204 until a really newer package is offered, then its record and its bytes', async () => {
    expect((await check('0.3.27')).status).toBe(204);
    const pkg = join(folder, 'launcher-0.4.0');
    writeFileSync(pkg, 'new launcher');
    await s.control('update-offer', { version: '0.4.0', packagePath: pkg, signature: 'untrusted comment: sig', notes: 'Faster.' });
    expect((await check('0.4.0')).status).toBe(204);
    expect((await check('0.10.0')).status).toBe(204);
    const offered = await check('0.3.27');
    const record = (await offered.json()) as { url: string; signature: string; platforms: Record<string, { url: string }> };
    expect(record).toMatchObject({ version: '0.4.0', notes: 'Faster.', signature: 'untrusted comment: sig', pub_date: expect.any(String) });
    expect(record.platforms['linux-x86_64'].url).toBe(record.url);
    expect(await (await fetch(record.url)).text()).toBe('new launcher');
    await s.control('update-offer', undefined, 'DELETE');
    expect((await check('0.3.27')).status).toBe(204);
  });
});

describe('control command', () => {
  const cli = (...args: string[]) =>
    promisify(execFile)(process.execPath, [inject('standinsProgram'), 'control', `--games=${s.games}`, ...args]);

  it('acts as another player: a friend request and a chat message reach the signed-in user', async () => {
    const { client } = pageClient(s, grant);
    expect((await cli('friend-request', 'Peat', 'Wren#2741')).stdout).toBe('Peat#3377 asked Wren#2741: pending\n');
    expect((await client.friendRequests()).incoming.map((r) => r.playerTag)).toContain('Peat#3377');
    expect((await cli('say', 'marrow', 'u-self', 'are', 'you', 'there?')).stdout).toContain('Marrow#1187 → Wren#2741: are you there?');
    const last = async () => (await client.history({ channel: 'dm', dmPeerId: 'u-marrow' })).at(-1);
    expect(await eventually(async () => (await last())?.text === 'are you there?')).toBe(true);
    expect(await last()).toMatchObject({ senderId: 'u-marrow', dmPeerId: 'u-self' });
    const players = (await cli('players')).stdout;
    expect(players.split('\n')[0]).toMatch(/^u-self\s+Wren#2741/);
    await expect(cli('say', 'Nobody', 'u-self', 'hi')).rejects.toMatchObject({ code: 1, stderr: expect.stringContaining('no player "Nobody"') });
  });
});
