// Every server request of the page: the access token, the shell's fetch, one refresh on 401,
// and every failure as ApiError.
import { accessToken, refreshAccessToken } from '../auth/session';
import { fetch as shellFetch, type HttpRequestInit, type HttpResponse } from '../shell/http';
import { ApiError, NETWORK_MESSAGE } from './errors';
import { isMultipartBody } from './multipart';

export type HttpTransport = (url: string, init: HttpRequestInit) => Promise<HttpResponse>;

export interface RequestDeps {
  transport: HttpTransport;
  accessToken: () => string | null;
  refreshAccessToken: () => Promise<boolean>;
}

export type RequestJson = <T = unknown>(
  base: string,
  path: string,
  method?: string,
  body?: unknown,
  isRetry?: boolean,
) => Promise<T>;

interface ErrorBody {
  error?: unknown;
  message?: unknown;
}

export function createRequestJson(deps: RequestDeps): RequestJson {
  const requestJson: RequestJson = async <T,>(
    base: string,
    path: string,
    method = 'GET',
    body?: unknown,
    isRetry = false,
  ): Promise<T> => {
    const token = deps.accessToken();
    const headers: Record<string, string> = { Accept: 'application/json' };
    if (token) headers.Authorization = 'Bearer ' + token;
    const init: HttpRequestInit = { method, headers };
    if (isMultipartBody(body)) {
      headers['Content-Type'] = 'multipart/form-data; boundary=' + body.boundary;
      init.body = body.bytes;
    } else if (body !== undefined) {
      headers['Content-Type'] = 'application/json';
      init.body = JSON.stringify(body);
    }

    let res: HttpResponse;
    try {
      res = await deps.transport(base + path, init);
    } catch {
      throw new ApiError(0, 'network', NETWORK_MESSAGE);
    }

    // A 401 that outlives one good refresh is only this request's answer: one endpoint refusing
    // a fresh token does not end the sign-in (a failed refresh, or the account read, does).
    if (res.status === 401 && !isRetry && (await deps.refreshAccessToken())) {
      return requestJson<T>(base, path, method, body, true);
    }
    if (res.status === 204) return undefined as T;

    let parsed: unknown = undefined;
    const text = res.text();
    if (text !== '') {
      try {
        parsed = JSON.parse(text);
      } catch {
        parsed = undefined;
      }
    }
    if (res.status < 200 || res.status > 299) {
      const err = (parsed && typeof parsed === 'object' ? parsed : {}) as ErrorBody;
      const code = typeof err.error === 'string' && err.error ? err.error : `http_${res.status}`;
      const message =
        typeof err.message === 'string' && err.message ? err.message : `Request failed (${res.status}).`;
      throw new ApiError(res.status, code, message);
    }
    return parsed as T;
  };
  return requestJson;
}

async function shellTransport(url: string, init: HttpRequestInit): Promise<HttpResponse> {
  return shellFetch(url, init);
}

export const defaultRequestDeps: RequestDeps = {
  transport: shellTransport,
  accessToken,
  refreshAccessToken,
};

export const requestJson: RequestJson = createRequestJson(defaultRequestDeps);
