// A small HTTP layer for the stand-ins: a route table with path parameters, whole request
// bodies, JSON and multipart reading, and the servers' error shape {"error", "message"}.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';
import type { Readable } from 'node:stream';
import { ApiError } from '../../../web/src/api/errors';

/** Requests larger than this are refused before they are read whole. */
const BODY_LIMIT = 32 * 1024 * 1024;

export interface Incoming {
  method: string;
  path: string;
  /** The query text after "?", undecoded. */
  rawQuery: string;
  query: URLSearchParams;
  headers: IncomingMessage['headers'];
  params: Record<string, string>;
  body: Buffer;
  /** Told when the whole answer has been handed to the connection. */
  whenSent?: (at: number) => void;
}

export interface Answer {
  status: number;
  headers?: Record<string, string>;
  /** A Buffer or text goes out as it is; anything else as JSON. */
  body?: unknown;
  /** A large body read from elsewhere, of `length` bytes, in place of `body`. */
  stream?: () => Readable;
  length?: number;
}

export type Handler = (req: Incoming) => Answer | Promise<Answer>;

interface Route {
  method: string;
  segments: string[];
  handler: Handler;
}

export function fail(status: number, code: string, message: string): never {
  throw new ApiError(status, code, message);
}

export function json(body: unknown, status = 200): Answer {
  return { status, body };
}

/** A void answer of a backend operation: no body. */
export const noContent: Answer = { status: 204 };

export class Router {
  private readonly routes: Route[] = [];

  /** Adds a route such as "GET /api/friends/:userId/profile"; the first match wins. */
  on(route: string, handler: Handler): this {
    const [method, path] = route.split(' ');
    this.routes.push({ method, segments: path.split('/').slice(1), handler });
    return this;
  }

  match(method: string, path: string): { handler: Handler; params: Record<string, string> } | 'wrong-method' | null {
    const parts = path.split('/').slice(1);
    let pathKnown = false;
    for (const route of this.routes) {
      const params = matchSegments(route.segments, parts);
      if (!params) continue;
      if (route.method !== method) {
        pathKnown = true;
        continue;
      }
      return { handler: route.handler, params };
    }
    return pathKnown ? 'wrong-method' : null;
  }
}

function matchSegments(pattern: string[], parts: string[]): Record<string, string> | null {
  const last = pattern[pattern.length - 1];
  const rest = last === '*';
  if (rest ? parts.length < pattern.length - 1 : parts.length !== pattern.length) return null;
  const params: Record<string, string> = {};
  for (let i = 0; i < pattern.length; i++) {
    const want = pattern[i];
    if (want === '*') {
      try {
        params['*'] = parts.slice(i).map(decodeURIComponent).join('/');
      } catch {
        return null;
      }
      return params;
    }
    let got: string;
    try {
      got = decodeURIComponent(parts[i]);
    } catch {
      return null;
    }
    if (want.startsWith(':')) {
      if (got === '') return null;
      params[want.slice(1)] = got;
    } else if (want !== got) {
      return null;
    }
  }
  return params;
}

/** Reads a JSON object body; anything else is refused as the servers would. */
export function jsonBody(req: Incoming): Record<string, unknown> {
  if (req.body.length === 0) return {};
  let parsed: unknown;
  try {
    parsed = JSON.parse(req.body.toString('utf8'));
  } catch {
    fail(400, 'bad_request', 'The request body is not valid JSON.');
  }
  if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) fail(400, 'bad_request', 'The request body must be a JSON object.');
  return parsed as Record<string, unknown>;
}

export function textField(body: Record<string, unknown>, key: string): string {
  const value = body[key];
  if (typeof value !== 'string') fail(422, 'invalid_request', `The field "${key}" must be a text.`);
  return value;
}

/** The ids of a "?ids=a,b" query: each id was encoded on its own before the commas joined them. */
export function idList(rawQuery: string): string[] {
  for (const pair of rawQuery.split('&')) {
    const eq = pair.indexOf('=');
    if ((eq < 0 ? pair : pair.slice(0, eq)) !== 'ids') continue;
    const value = eq < 0 ? '' : pair.slice(eq + 1);
    return value
      .split(',')
      .filter((id) => id !== '')
      .map((id) => {
        try {
          return decodeURIComponent(id);
        } catch {
          fail(400, 'bad_request', 'An id is not properly encoded.');
        }
      });
  }
  return [];
}

export interface MultipartPart {
  name: string;
  fileName: string | null;
  type: string | null;
  data: Buffer;
}

/** Splits a multipart/form-data body into its parts. */
export function multipartParts(req: Incoming): MultipartPart[] {
  const type = req.headers['content-type'] ?? '';
  const boundary = /^multipart\/form-data;\s*boundary=("?)([^";]+)\1/i.exec(type)?.[2];
  if (!boundary) fail(400, 'bad_request', 'Expected a multipart/form-data body.');
  const delimiter = Buffer.from(`--${boundary}`);
  const parts: MultipartPart[] = [];
  let at = req.body.indexOf(delimiter);
  while (at >= 0) {
    let start = at + delimiter.length;
    if (req.body.subarray(start, start + 2).toString() === '--') break;
    start += 2; // CRLF after the delimiter
    const next = req.body.indexOf(delimiter, start);
    if (next < 0) break;
    const part = req.body.subarray(start, next - 2); // CRLF before the next delimiter
    const headEnd = part.indexOf('\r\n\r\n');
    if (headEnd < 0) fail(400, 'bad_request', 'A multipart part has no header block.');
    const head = part.subarray(0, headEnd).toString('utf8');
    const disposition = /^content-disposition:(.*)$/im.exec(head)?.[1] ?? '';
    parts.push({
      name: /\bname="([^"]*)"/.exec(disposition)?.[1] ?? '',
      fileName: /\bfilename="([^"]*)"/.exec(disposition)?.[1] ?? null,
      type: /^content-type:\s*(.*)$/im.exec(head)?.[1]?.trim() ?? null,
      data: part.subarray(headEnd + 4),
    });
    at = next;
  }
  return parts;
}

/** The file part named `name` as a Blob of its declared type. */
export function multipartFile(parts: MultipartPart[], name: string): Blob {
  const part = parts.find((p) => p.name === name && p.fileName !== null);
  if (!part) fail(400, 'bad_request', `The form has no file "${name}".`);
  return new Blob([new Uint8Array(part.data)], { type: part.type ?? '' });
}

export function multipartNumber(parts: MultipartPart[], name: string): number | null {
  const part = parts.find((p) => p.name === name && p.fileName === null);
  if (!part) return null;
  const value = Number(part.data.toString('utf8'));
  if (!Number.isFinite(value)) fail(422, 'invalid_request', `The field "${name}" must be a number.`);
  return value;
}

/** Turns what a handler threw into the servers' error answer. */
export function errorAnswer(error: unknown): Answer {
  if (error instanceof ApiError) return json({ error: error.code, message: error.message }, error.status);
  return json({ error: 'internal', message: error instanceof Error ? error.message : String(error) }, 500);
}

async function readBody(req: IncomingMessage): Promise<Buffer> {
  const chunks: Buffer[] = [];
  let size = 0;
  for await (const chunk of req) {
    size += (chunk as Buffer).length;
    if (size > BODY_LIMIT) fail(413, 'too_large', 'The request body is too large.');
    chunks.push(chunk as Buffer);
  }
  return Buffer.concat(chunks);
}

export function send(res: ServerResponse, answer: Answer): void {
  const headers: Record<string, string> = { 'Cache-Control': 'no-store', ...answer.headers };
  if (answer.stream) {
    res.writeHead(answer.status, { ...headers, 'Content-Length': String(answer.length ?? 0) });
    const body = answer.stream();
    body.on('error', () => res.destroy());
    // A client that goes away mid-file stops the reading (and any pacing) behind it.
    res.on('close', () => body.destroy());
    body.pipe(res);
    return;
  }
  let body: Buffer | undefined;
  if (answer.body === undefined) {
    body = undefined;
  } else if (Buffer.isBuffer(answer.body)) {
    body = answer.body;
  } else if (typeof answer.body === 'string') {
    body = Buffer.from(answer.body, 'utf8');
    headers['Content-Type'] ??= 'text/plain; charset=utf-8';
  } else {
    body = Buffer.from(JSON.stringify(answer.body), 'utf8');
    headers['Content-Type'] ??= 'application/json';
  }
  if (body) headers['Content-Length'] = String(body.length);
  res.writeHead(answer.status, headers);
  res.end(body);
}

/** Something a listener does before its routes: scripted failures, slow answers, recording. */
export type Prelude = (req: Incoming) => Promise<Answer | null>;

/** An HTTP listener over one router. */
export function serve(router: Router, prelude?: Prelude): Server {
  return createServer((req, res) => {
    void (async () => {
      let answer: Answer;
      let incoming: Incoming | undefined;
      try {
        const url = new URL(req.url ?? '/', 'http://stand-in');
        const body = await readBody(req);
        incoming = {
          method: req.method ?? 'GET',
          path: url.pathname,
          rawQuery: url.search.slice(1),
          query: url.searchParams,
          headers: req.headers,
          params: {},
          body,
        };
        answer = (await prelude?.(incoming)) ?? (await route(router, incoming));
      } catch (error) {
        answer = errorAnswer(error);
      }
      res.once('finish', () => incoming?.whenSent?.(Date.now()));
      if (!res.headersSent) send(res, answer);
    })();
  });
}

async function route(router: Router, req: Incoming): Promise<Answer> {
  const found = router.match(req.method, req.path);
  // Bare statuses, as a server without the endpoint answers: the page reads them as a missing feature.
  if (found === 'wrong-method') return { status: 405 };
  if (!found) return { status: 404 };
  req.params = found.params;
  return found.handler(req);
}

/** Starts listening at an address such as "http://127.0.0.1:47801" (port 0: any free port). */
export function listen(server: Server, address: string): Promise<string> {
  const url = new URL(address);
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(Number(url.port || 80), url.hostname, () => {
      server.off('error', reject);
      const port = (server.address() as AddressInfo).port;
      resolve(`${url.protocol}//${url.hostname}:${port}`);
    });
  });
}

export function close(server: Server): Promise<void> {
  return new Promise((resolve) => {
    server.close(() => resolve());
    server.closeAllConnections();
  });
}
