// What may be sent: the text's length in code points, something to send, and pictures only in
// direct messages. Attachment kinds are told by address, never by what a message declares.
import { MEDIA_BASE } from '../../config/services';
import { gifAddressAllowed, type GifAddressRules } from './gifAddress';
import type { ChatAttachment, ChatChannel, OutgoingMessage } from './types';

export const CHAT_MAX_CHARS = 200;
export const TOO_LONG_TEXT = `A message is at most ${CHAT_MAX_CHARS} characters.`;
export const EMPTY_TEXT = 'Write something first.';
export const IMAGES_DM_ONLY_TEXT = 'Images can only be sent in direct messages.';

/** Code points: a character outside the basic plane (most emoji) counts once. */
export function codePointCount(text: string): number {
  let count = 0;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0xd800 && c <= 0xdbff && i + 1 < text.length) {
      const d = text.charCodeAt(i + 1);
      if (d >= 0xdc00 && d <= 0xdfff) i++;
    }
    count++;
  }
  return count;
}

export function attachmentKind(url: string, mediaBase: string = MEDIA_BASE): 'image' | 'gif' {
  return url.startsWith(mediaBase) ? 'image' : 'gif';
}

export function validateMessage(channel: ChatChannel, message: OutgoingMessage, mediaBase: string = MEDIA_BASE): string | null {
  const text = message.text.trim();
  if (codePointCount(text) > CHAT_MAX_CHARS) return TOO_LONG_TEXT;
  if (!text && !message.attachment) return EMPTY_TEXT;
  if (message.attachment && attachmentKind(message.attachment.url, mediaBase) === 'image' && channel !== 'dm') {
    return IMAGES_DM_ONLY_TEXT;
  }
  return null;
}

/**
 * A GIF attachment of both addresses, when both pass the GIF rule or the caller vouches for them
 * (only the preview outside the shell does, for its own placeholder pictures).
 */
export function gifAttachment(
  url: string,
  previewUrl: string,
  trusted = false,
  rules?: GifAddressRules,
): ChatAttachment | null {
  if (typeof url !== 'string' || typeof previewUrl !== 'string') return null;
  if (!trusted && !(gifAddressAllowed(url, rules) && gifAddressAllowed(previewUrl, rules))) return null;
  return { kind: 'gif', url, previewUrl };
}
