/** The error of every failed request; callers choose the user text from the code. */
export class ApiError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
  ) {
    super(message);
    this.name = 'ApiError';
  }
}

export const NETWORK_MESSAGE = 'Could not reach Tarnwick. Check your internet connection.';

/** A success answer without the record it should carry (empty, 204, or not an object). */
export function badReply(): ApiError {
  return new ApiError(0, 'bad_reply', 'Tarnwick sent an answer the launcher could not read. Try again.');
}

/** The user text of any failure. */
export function errorText(error: unknown): string {
  if (error instanceof ApiError && error.message) return error.message;
  return 'Something went wrong, try again.';
}

/** The server lacks the endpoint (an optional feature not deployed there). */
export function isFeatureMissing(error: unknown): boolean {
  if (!(error instanceof ApiError)) return false;
  if (error.status === 405 || error.status === 501) return true;
  return error.status === 404 && (error.code === '' || error.code.startsWith('http_'));
}
