// The page's shared server client: the real one in the shell, the in-memory preview outside it.
// The preview is loaded only when it is needed, so the shell's page never carries its weight.
import { inShell } from '../shell/env';
import { realtimeSocket } from '../socket/shared';
import { ApiClient, type Backend } from './client';
import { requestJson } from './requestJson';

let backend: Backend | null = null;

export async function chooseBackend(): Promise<Backend> {
  if (backend) return backend;
  if (inShell) {
    backend = new ApiClient({ request: requestJson, socket: realtimeSocket });
  } else {
    const { PreviewBackend } = await import('../preview/backend');
    backend ??= new PreviewBackend();
  }
  return backend;
}

/** The chosen client; the entry chooses it before anything renders. */
export function api(): Backend {
  if (!backend) throw new Error('the server client is used before the page has chosen it');
  return backend;
}

export function backendKind(): 'shell' | 'preview' {
  return inShell ? 'shell' : 'preview';
}
