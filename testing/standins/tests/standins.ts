// Test helpers: the built stand-in program on free ports, its control routes, the browser
// sign-in as the launcher performs it, and the page's own API client pointed at the stand-ins.
import { spawn, type ChildProcess } from 'node:child_process';
import { createHash, randomBytes } from 'node:crypto';
import { createInterface } from 'node:readline';
import { inject } from 'vitest';
import WebSocket from 'ws';
import { ApiClient } from '../../../web/src/api/client';
import { createRequestJson } from '../../../web/src/api/requestJson';
import { ACCOUNT_BASE, GAMES_ORIGIN } from '../../../web/src/config/services';
import { makeHttpResponse } from '../../../web/src/shell/http';
import { RealtimeSocket, type SocketLike } from '../../../web/src/socket/realtime';

export type Addresses = Record<string, string>;

export interface Grant {
  access_token: string;
  refresh_token: string;
  expires_in: number;
}

const ANY_PORT = 'http://127.0.0.1:0';
const LISTENER_FLAGS = ['games', 'account', 'gif', 'partner-auth', 'partner-site', 'partner-assets', 'patch-notes'];

export class RunningStandins {
  private constructor(
    private readonly child: ChildProcess,
    readonly addresses: Addresses,
  ) {}

  /** Starts the built program with every listener on a free port. */
  static async start(extra: string[] = []): Promise<RunningStandins> {
    const args = [inject('standinsProgram'), ...LISTENER_FLAGS.map((flag) => `--${flag}=${ANY_PORT}`), ...extra];
    const child = spawn(process.execPath, args, { stdio: ['ignore', 'pipe', 'inherit'] });
    const lines = createInterface({ input: child.stdout! });
    const first = await new Promise<string>((resolve, reject) => {
      lines.once('line', resolve);
      child.once('exit', (code) => reject(new Error(`the stand-ins ended with ${code} before listening`)));
    });
    return new RunningStandins(child, (JSON.parse(first) as { standins: Addresses }).standins);
  }

  get games(): string {
    return this.addresses.games;
  }

  get account(): string {
    return this.addresses.account;
  }

  async control<T = unknown>(path: string, body?: unknown, method = 'POST'): Promise<T> {
    const res = await fetch(`${this.games}/_control/${path}`, {
      method: body === undefined && method === 'POST' ? 'POST' : method,
      headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok) throw new Error(`control ${path}: ${res.status} ${text}`);
    return (text ? JSON.parse(text) : undefined) as T;
  }

  async stop(): Promise<void> {
    if (this.child.exitCode !== null) return;
    const exited = new Promise((resolve) => this.child.once('exit', resolve));
    this.child.kill('SIGTERM');
    await exited;
  }
}

export interface Pkce {
  verifier: string;
  challenge: string;
  state: string;
}

export function pkce(): Pkce {
  const verifier = randomBytes(32).toString('base64url');
  return {
    verifier,
    challenge: createHash('sha256').update(verifier).digest('base64url'),
    state: randomBytes(16).toString('base64url'),
  };
}

export const REDIRECT_URI = 'http://127.0.0.1:49152/callback';

/** The authorize address with the launcher's six pairs, in its order. */
export function authorizeUrl(account: string, p: Pkce, redirectUri = REDIRECT_URI): string {
  const q = new URLSearchParams([
    ['response_type', 'code'],
    ['client_id', 'launcher'],
    ['redirect_uri', redirectUri],
    ['state', p.state],
    ['code_challenge', p.challenge],
    ['code_challenge_method', 'S256'],
  ]);
  return `${account}/oauth/authorize?${q.toString()}`;
}

export async function tokenRequest(account: string, pairs: Record<string, string>): Promise<Response> {
  return fetch(`${account}/oauth/token`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(pairs).toString(),
  });
}

/** The browser sign-in as the launcher runs it, scripted to end as `player`. */
export async function signIn(s: RunningStandins, player = 'u-self'): Promise<Grant> {
  await s.control('sign-in', { player });
  const p = pkce();
  const res = await fetch(authorizeUrl(s.account, p), { redirect: 'manual' });
  const location = new URL(res.headers.get('location') ?? '');
  if (res.status !== 302 || location.searchParams.get('state') !== p.state) throw new Error(`authorize answered ${res.status}`);
  const token = await tokenRequest(s.account, {
    grant_type: 'authorization_code',
    code: location.searchParams.get('code') ?? '',
    redirect_uri: REDIRECT_URI,
    client_id: 'launcher',
    code_verifier: p.verifier,
  });
  if (!token.ok) throw new Error(`token answered ${token.status}`);
  return (await token.json()) as Grant;
}

/** The page's configured servers, as the stand-ins running on their test ports. */
export function rebase(s: RunningStandins, url: string): string {
  if (url.startsWith(GAMES_ORIGIN)) return s.games + url.slice(GAMES_ORIGIN.length);
  if (url.startsWith(ACCOUNT_BASE)) return s.account + url.slice(ACCOUNT_BASE.length);
  const socket = GAMES_ORIGIN.replace(/^http:/, 'ws:');
  if (url.startsWith(socket)) return s.games.replace(/^http:/, 'ws:') + url.slice(socket.length);
  throw new Error(`not a stand-in address: ${url}`);
}

export interface PageClient {
  client: ApiClient;
  socket: RealtimeSocket;
  stop(): void;
}

/** The page's real client for one signed-in player: its requests, its websocket. */
export function pageClient(s: RunningStandins, grant: Grant): PageClient {
  const token = grant.access_token;
  const request = createRequestJson({
    transport: async (url, init) => {
      const res = await fetch(rebase(s, url), {
        method: init.method,
        headers: init.headers,
        body: typeof init.body === 'string' || init.body === undefined ? init.body : new Uint8Array(init.body),
      });
      const headers: Array<[string, string]> = [...res.headers.entries()];
      return makeHttpResponse(res.status, new Uint8Array(await res.arrayBuffer()), headers, res.url, res.statusText);
    },
    accessToken: () => token,
    refreshAccessToken: async () => false,
  });
  const socket = new RealtimeSocket({
    url: rebase(s, GAMES_ORIGIN.replace(/^http:/, 'ws:') + '/ws'),
    accessToken: () => token,
    refreshAccessToken: async () => false,
    openSocket: (url) => new WebSocket(url) as unknown as SocketLike,
  });
  return { client: new ApiClient({ request, socket }), socket, stop: () => socket.stop() };
}

/** Polls until `check` holds or `ms` pass; answers whether it held. */
export async function eventually(check: () => boolean | Promise<boolean>, ms = 10_000): Promise<boolean> {
  const deadline = Date.now() + ms;
  for (;;) {
    if (await check()) return true;
    if (Date.now() > deadline) return false;
    await new Promise((ok) => setTimeout(ok, 25));
  }
}
