// How a failure reads to the user.
import { ApiError } from '../../api/errors';
import { SOMETHING_WRONG } from '../../common/texts';

/** A host text as it is, an error's message, the server's message, or the general text. */
export function failureText(error: unknown): string {
  if (typeof error === 'string') return error;
  if (error instanceof ApiError) return error.message || SOMETHING_WRONG;
  if (error instanceof Error && !('code' in error)) return error.message;
  return SOMETHING_WRONG;
}

/** The text of a sign-in that failed: the host's own text, else the server's message. */
export function loginErrorText(error: unknown): string {
  if (typeof error === 'string' && error) return error;
  if (error instanceof ApiError && error.message) return error.message;
  return SOMETHING_WRONG;
}

export const wait = (ms: number) => new Promise<void>((ok) => setTimeout(ok, ms));
