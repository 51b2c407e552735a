// The test-only control routes under /_control on the games listener: act as any player, push a
// frame, script failures and slow answers, steer sign-ins and tokens, move the clock, reset the
// world with other preview flags, and read back what the listeners received.
import { ApiClient } from '../../../web/src/api/client';
import type { SocketFrame } from '../../../web/src/api/records';
import { isPreviewFixture } from '../../../web/src/testing/previewFixtures';
import type { AccountDesk } from './accounts';
import { fail, json, jsonBody, noContent, textField, type Answer, type Incoming, type Prelude, type Router } from './http';
import type { LauncherDesk } from './launcher';
import { absoluteMedia } from './media';
import type { SocketDesk } from './socket';
import type { TokenBook } from './tokens';
import type { Fault, StandinWorld } from './world';

export const CONTROL_PATH = '/_control/';
const RECORD_LIMIT = 500;
const RECORDED_BODY_LIMIT = 64 * 1024;

/** The backend operations a test may run as a player (the client's methods that take plain values). */
const OPERATIONS = new Set(
  Object.getOwnPropertyNames(ApiClient.prototype).filter(
    (name) => !['constructor', 'subscribe', 'setAvatar', 'uploadImage'].includes(name),
  ),
);

export interface RecordedRequest {
  listener: string;
  method: string;
  path: string;
  query: string;
  headers: Record<string, string>;
  body: string;
  at: number;
  /** When the whole answer had been handed to the connection (for a benchmark's timeline). */
  sent?: number;
}

/** What every listener received, for tests that check what the launcher sent. */
export class RequestLog {
  private entries: RecordedRequest[] = [];

  record(listener: string, req: Incoming): RecordedRequest {
    const pick = (name: string) => {
      const value = req.headers[name];
      return typeof value === 'string' ? value : undefined;
    };
    const headers: Record<string, string> = {};
    for (const name of ['authorization', 'content-type', 'content-encoding', 'user-agent', 'range', 'if-range']) {
      const value = pick(name);
      if (value !== undefined) headers[name] = value;
    }
    const entry: RecordedRequest = {
      listener,
      method: req.method,
      path: req.path,
      query: req.rawQuery,
      headers,
      body: req.body.subarray(0, RECORDED_BODY_LIMIT).toString('utf8'),
      at: Date.now(),
    };
    this.entries.push(entry);
    if (this.entries.length > RECORD_LIMIT) this.entries.splice(0, this.entries.length - RECORD_LIMIT);
    return entry;
  }

  /** `path` names one address; `prefix` every address beneath it, as a build's files are asked for. */
  find(listener: string | null, path: string | null, prefix: string | null = null): RecordedRequest[] {
    return this.entries.filter(
      (e) =>
        (!listener || e.listener === listener) &&
        (!path || e.path === path) &&
        (!prefix || e.path.startsWith(prefix)),
    );
  }

  clear(): void {
    this.entries = [];
  }
}

/** Before the routes of a listener: record the request, then apply a scripted fault. */
export function faultPrelude(world: StandinWorld, log: RequestLog, listener: string): Prelude {
  return async (req) => {
    if (req.path.startsWith(CONTROL_PATH)) return null;
    const entry = log.record(listener, req);
    req.whenSent = (at) => (entry.sent = at);
    const fault = world.takeFault(req.method, req.path);
    if (!fault) return null;
    if (fault.delayMs) await new Promise((ok) => setTimeout(ok, fault.delayMs));
    if (fault.status === undefined) return null;
    if (fault.body !== undefined) return { status: fault.status, body: fault.body };
    if (fault.error === undefined && fault.message === undefined) return { status: fault.status };
    return json({ error: fault.error ?? `http_${fault.status}`, message: fault.message ?? '' }, fault.status);
  };
}

export interface ControlDesks {
  world: StandinWorld;
  tokens: TokenBook;
  accounts: AccountDesk;
  sockets: SocketDesk;
  log: RequestLog;
  launcher: LauncherDesk;
  origin: string;
}

function faultOf(body: Record<string, unknown>): Fault {
  const fault: Fault = { match: textField(body, 'match') };
  if (!/^[A-Z]+ \/\S*$/.test(fault.match)) fail(422, 'invalid_request', 'match is "METHOD /path", a trailing "*" for a prefix.');
  if (typeof body.status === 'number') fault.status = body.status;
  if (typeof body.error === 'string') fault.error = body.error;
  if (typeof body.message === 'string') fault.message = body.message;
  if ('body' in body) fault.body = body.body;
  if (typeof body.delayMs === 'number') fault.delayMs = body.delayMs;
  if (typeof body.times === 'number') fault.times = body.times;
  return fault;
}

export function controlRoutes(router: Router, d: ControlDesks): void {
  const { world } = d;

  router.on('POST /_control/reset', (req) => {
    const body = jsonBody(req);
    const search = typeof body.search === 'string' ? body.search : '';
    if (body.fixture !== undefined && !isPreviewFixture(body.fixture)) fail(422, 'invalid_request', 'Unknown fixture.');
    world.reset({ search, fixture: isPreviewFixture(body.fixture) ? body.fixture : undefined });
    d.accounts.clear();
    d.log.clear();
    d.sockets.refuseNext = 0;
    d.launcher.reports = [];
    d.launcher.offer = null;
    return noContent;
  });

  router.on('GET /_control/players', () =>
    json(
      absoluteMedia(
        world.backend.seatedPlayers().map((p) => ({
          userId: p.userId,
          playerTag: p.playerTag,
          status: p.status,
          signedIn: world.seat(p.userId).listened,
        })),
        d.origin,
      ),
    ),
  );

  router.on('POST /_control/act', async (req): Promise<Answer> => {
    const body = jsonBody(req);
    const op = textField(body, 'op');
    if (!OPERATIONS.has(op)) fail(422, 'invalid_request', `Unknown operation ${op}.`);
    const args = Array.isArray(body.args) ? body.args : [];
    const seat = world.seat(textField(body, 'as'));
    const method = (seat as unknown as Record<string, (...a: unknown[]) => unknown>)[op];
    const value = await method.apply(seat, args);
    return json(absoluteMedia({ value: value ?? null }, d.origin));
  });

  router.on('POST /_control/push', (req) => {
    const body = jsonBody(req);
    const frame = body.frame as SocketFrame;
    if (!frame || typeof frame !== 'object' || typeof frame.type !== 'string') fail(422, 'invalid_request', 'frame needs a text type.');
    const to = textField(body, 'to');
    const seats = to === '*' ? world.backend.seatedPlayers().map((p) => world.seat(p.userId)) : [world.seat(to)];
    for (const seat of seats) seat.push(frame);
    return noContent;
  });

  router.on('POST /_control/faults', (req) => {
    world.addFault(faultOf(jsonBody(req)));
    return noContent;
  });
  router.on('DELETE /_control/faults', () => {
    world.clearFaults();
    return noContent;
  });

  router.on('POST /_control/sign-in', (req) => {
    const body = jsonBody(req);
    if (typeof body.error === 'string') d.accounts.scriptSignIn({ error: body.error });
    else d.accounts.scriptSignIn({ player: world.seat(textField(body, 'player')).userId });
    return noContent;
  });
  router.on('POST /_control/sign-in-mode', (req) => {
    const auto = jsonBody(req).autoPlayer;
    if (auto !== null && typeof auto !== 'string') fail(422, 'invalid_request', 'autoPlayer is a player id or null.');
    d.accounts.autoPlayer = auto === null ? null : world.seat(auto).userId;
    return noContent;
  });
  router.on('POST /_control/token-reply', (req) => {
    const body = jsonBody(req);
    if (typeof body.status !== 'number') fail(422, 'invalid_request', 'status is a number.');
    d.accounts.scriptTokenReply({
      status: body.status,
      body: body.body ?? '',
      delayMs: typeof body.delayMs === 'number' ? body.delayMs : undefined,
    });
    return noContent;
  });
  router.on('POST /_control/expire-tokens', (req) => {
    const player = jsonBody(req).player;
    return json({ expired: d.tokens.expireAccess(typeof player === 'string' ? player : undefined) });
  });
  router.on('POST /_control/token-lifetime', (req) => {
    const seconds = jsonBody(req).seconds;
    if (typeof seconds !== 'number' || !(seconds > 0)) fail(422, 'invalid_request', 'seconds is a positive number.');
    d.tokens.accessLifetime = seconds;
    return noContent;
  });
  router.on('POST /_control/refuse-sockets', (req) => {
    const count = jsonBody(req).count;
    d.sockets.refuseNext = typeof count === 'number' ? count : 1;
    return noContent;
  });

  router.on('POST /_control/clock', (req) => {
    const ms = jsonBody(req).advanceMs;
    if (typeof ms !== 'number' || !Number.isFinite(ms)) fail(422, 'invalid_request', 'advanceMs is a number.');
    world.advanceClock(ms);
    return noContent;
  });

  router.on('GET /_control/requests', (req) =>
    json(d.log.find(req.query.get('listener'), req.query.get('path'), req.query.get('prefix'))),
  );

  router.on('GET /_control/crash-reports', () => json(d.launcher.reports));
  router.on('DELETE /_control/crash-reports', () => {
    d.launcher.reports = [];
    return noContent;
  });

  router.on('POST /_control/update-offer', (req) => {
    const body = jsonBody(req);
    d.launcher.offer = {
      version: textField(body, 'version'),
      packagePath: textField(body, 'packagePath'),
      signature: textField(body, 'signature'),
      notes: typeof body.notes === 'string' ? body.notes : '',
      pubDate: new Date(world.now()).toISOString(),
    };
    return noContent;
  });
  router.on('DELETE /_control/update-offer', () => {
    d.launcher.offer = null;
    return noContent;
  });

  router.on('GET /_control/file-rate', () => json({ bytesPerSecond: d.launcher.fileRate }));
  router.on('POST /_control/file-rate', (req) => {
    const rate = jsonBody(req).bytesPerSecond;
    if (rate !== null && !(typeof rate === 'number' && Number.isFinite(rate) && rate > 0)) {
      fail(400, 'bad_request', 'bytesPerSecond is a positive number or null.');
    }
    d.launcher.fileRate = rate as number | null;
    return noContent;
  });
}
