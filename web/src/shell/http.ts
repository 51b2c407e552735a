// The shell's HTTP fetch: the host sends the request within this window's fetch scope, so the
// page's own network policy never has to name the servers.
import { base64ToBytes, bytesToBase64 } from './base64';
import { requireShell } from './env';
import type { FetchRequest, FetchResponse } from './injected';

export interface HttpRequestInit {
  method?: string;
  headers?: Record<string, string>;
  body?: string | Uint8Array;
}

export interface HttpResponse {
  status: number;
  statusText: string;
  url: string;
  headers: Array<[string, string]>;
  header(name: string): string | null;
  bytes(): Uint8Array;
  text(): string;
}

export function makeHttpResponse(
  status: number,
  body: Uint8Array | string,
  headers: Array<[string, string]> = [],
  url = '',
  statusText = '',
): HttpResponse {
  const bytes = typeof body === 'string' ? new TextEncoder().encode(body) : body;
  return {
    status,
    statusText,
    url,
    headers,
    header(name) {
      const lower = name.toLowerCase();
      const found = headers.find(([k]) => k.toLowerCase() === lower);
      return found ? found[1] : null;
    },
    bytes: () => bytes,
    text: () => new TextDecoder().decode(bytes),
  };
}

/** Rejects (with the host's text) only when no answer came at all; any status resolves. */
export async function fetch(url: string, init: HttpRequestInit = {}): Promise<HttpResponse> {
  const request: FetchRequest = { url, method: init.method ?? 'GET' };
  if (init.headers) request.headers = Object.entries(init.headers);
  if (init.body !== undefined) {
    const bytes = typeof init.body === 'string' ? new TextEncoder().encode(init.body) : init.body;
    request.body = bytesToBase64(bytes);
  }
  const answer = await requireShell().op<FetchResponse>('http.fetch', { ...request });
  return makeHttpResponse(answer.status, base64ToBytes(answer.body ?? ''), answer.headers ?? [], answer.url, answer.statusText);
}
