// A picture the chat window sends as a data URL, turned back into bytes by hand: the page's
// policy lets no fetch read a data: address, and the text comes from another window, so only the
// four picture types, strict base64 and at most 8 MiB are taken.
export const MAX_PICTURE_BYTES = 8 * 1024 * 1024;
export const UNREADABLE_IMAGE_TEXT = 'Could not read that image.';

const PREFIX = /^data:image\/(png|jpeg|webp|gif);base64,/;
const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const VALUE = new Uint8Array(128);
for (let i = 0; i < ALPHABET.length; i++) VALUE[ALPHABET.charCodeAt(i)] = i;

/** Strict base64 (already checked against the alphabet) straight into `size` bytes. */
function decodeBase64(text: string, size: number): Uint8Array {
  const out = new Uint8Array(size);
  let at = 0;
  for (let i = 0; i < text.length; i += 4) {
    const n =
      (VALUE[text.charCodeAt(i)] << 18) |
      (VALUE[text.charCodeAt(i + 1)] << 12) |
      (VALUE[text.charCodeAt(i + 2)] << 6) |
      VALUE[text.charCodeAt(i + 3)];
    if (at < size) out[at++] = n >> 16;
    if (at < size) out[at++] = (n >> 8) & 0xff;
    if (at < size) out[at++] = n & 0xff;
  }
  return out;
}

export type DecodedImage = { ok: true; blob: Blob } | { ok: false; error: string };

export function decodeImageDataUrl(dataUrl: unknown): DecodedImage {
  const refused: DecodedImage = { ok: false, error: UNREADABLE_IMAGE_TEXT };
  if (typeof dataUrl !== 'string') return refused;
  const prefix = PREFIX.exec(dataUrl);
  if (!prefix) return refused;
  const body = dataUrl.slice(prefix[0].length);
  // The size is known before anything is decoded, so a huge text costs no memory of its own.
  if (body.length % 4 !== 0 || body.length > (Math.ceil(MAX_PICTURE_BYTES / 3) + 1) * 4) return refused;
  if (!BASE64.test(body)) return refused;
  const padding = body.endsWith('==') ? 2 : body.endsWith('=') ? 1 : 0;
  const size = (body.length / 4) * 3 - padding;
  if (size === 0 || size > MAX_PICTURE_BYTES) return refused;
  const bytes = decodeBase64(body, size);
  return { ok: true, blob: new Blob([bytes as BlobPart], { type: `image/${prefix[1]}` }) };
}
