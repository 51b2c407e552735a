// A picture the chat window sends as a data URL, turned back into bytes by hand: the page's
// policy lets no fetch read a data: address, and the text comes from another window, so only the
// four picture types, strict base64 and at most 8 MiB are taken.
export const MAX_PICTURE_BYTES = 8 * 1024 * 1024;
export const UNREADABLE_IMAGE_TEXT = 'Could not read that image.';

const PREFIX = /^data:image\/(png|jpeg|webp|gif);base64,/;
const BASE64 = /^[A-Za-z0-9+/]*={0,2}$/;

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
  let bytes: Uint8Array;
  try {
    const binary = atob(body);
    bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  } catch {
    return refused;
  }
  return { ok: true, blob: new Blob([bytes as BlobPart], { type: `image/${prefix[1]}` }) };
}
