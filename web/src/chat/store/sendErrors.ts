// The user texts of a send the server refused, by its code.

export const NOT_CONNECTED_TEXT = 'Not connected. Check your connection and try again.';
export const NOT_CONFIRMED_TEXT = 'The message was not confirmed. Try again.';

export function sendErrorText(code: unknown, message: unknown, retryAfterSeconds: unknown): string {
  switch (code) {
    case 'rate_limited':
      return typeof retryAfterSeconds === 'number' && Number.isFinite(retryAfterSeconds)
        ? `You are sending too fast. Try again in ${retryAfterSeconds} seconds.`
        : 'You are sending too fast.';
    case 'not_friends':
      return 'You can only message friends.';
    case 'blocked':
      return 'This message could not be delivered.';
    case 'chat_banned':
      return 'You cannot chat right now.';
    case 'image_not_allowed':
      return 'Images can only be sent in direct messages.';
    default:
      return typeof message === 'string' && message ? message : 'The message was not sent.';
  }
}
