// Command invocation: resolves with the command's JSON answer or rejects with the host's text.
import { requireShell } from './env';

export async function invoke<T = unknown>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  return requireShell().invoke<T>(cmd, args);
}
