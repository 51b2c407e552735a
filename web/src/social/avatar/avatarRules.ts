// The account picture's checks and crop arithmetic: every file check before anything is sent,
// the crop window's scale, clamp and zoom, the crop numbers of a GIF, and the encoding of every
// other picture small enough for the account server.

export const AVATAR_LIMITS = {
  types: ['image/png', 'image/jpeg', 'image/webp', 'image/gif'] as readonly string[],
  maxBytes: 8 * 1024 * 1024,
  maxSide: 4096,
  maxArea: 25_000_000,
  uploadTarget: 2 * 1024 * 1024,
  window: 280,
  canvas: 512,
  webpQualities: [0.92, 0.8, 0.6, 0.4] as readonly number[],
  zoomMin: 1,
  zoomMax: 4,
};

export const TOO_BIG_TO_SHRINK = 'That picture cannot be made small enough. Try another one.';

/** The checks that need only the file: type, size, emptiness. */
export function fileProblem(file: { type: string; size: number }): string | null {
  if (!AVATAR_LIMITS.types.includes(file.type)) return 'Use a PNG, JPEG, WebP or GIF image.';
  if (file.size > AVATAR_LIMITS.maxBytes) return `That file is ${(file.size / (1024 * 1024)).toFixed(1)} MB. The most is 8 MB.`;
  if (file.size === 0) return 'That file is empty.';
  return null;
}

export function sizeProblem(w: number, h: number): string | null {
  if (w > AVATAR_LIMITS.maxSide || h > AVATAR_LIMITS.maxSide || w * h > AVATAR_LIMITS.maxArea) {
    return `That image is ${w} x ${h} pixels. The most is 4096 x 4096.`;
  }
  return null;
}

export function notLoadableText(file: { name?: string; type: string }): string {
  const slash = file.type.indexOf('/');
  const sub = (slash >= 0 ? file.type.slice(slash + 1) : file.type).toUpperCase();
  return `${file.name || 'That file'} is not an image this window can open (it may be damaged or not really a ${sub}).`;
}

export interface Offset {
  x: number;
  y: number;
}

export function baseScale(w: number, h: number, W = AVATAR_LIMITS.window): number {
  return W / Math.min(w, h);
}

export function centredOffset(w: number, h: number, W = AVATAR_LIMITS.window): Offset {
  const b = baseScale(w, h, W);
  return { x: (W - w * b) / 2, y: (W - h * b) / 2 };
}

/** The picture always covers the crop window. */
export function clampOffset(o: Offset, w: number, h: number, zoom: number, W = AVATAR_LIMITS.window): Offset {
  const s = baseScale(w, h, W) * zoom;
  return { x: Math.min(0, Math.max(W - w * s, o.x)), y: Math.min(0, Math.max(W - h * s, o.y)) };
}

/** A zoom change keeps the picture point under the window's centre where it is. */
export function zoomAround(o: Offset, w: number, h: number, from: number, to: number, W = AVATAR_LIMITS.window): Offset {
  const b = baseScale(w, h, W);
  const cx = (W / 2 - o.x) / (b * from);
  const cy = (W / 2 - o.y) / (b * from);
  return clampOffset({ x: W / 2 - cx * b * to, y: W / 2 - cy * b * to }, w, h, to, W);
}

export interface Crop {
  x: number;
  y: number;
  size: number;
}

/** The square a GIF is cropped to, in source pixels. */
export function gifCrop(o: Offset, w: number, h: number, zoom: number, W = AVATAR_LIMITS.window): Crop {
  const s = baseScale(w, h, W) * zoom;
  const size = Math.max(1, Math.min(Math.round(W / s), w, h));
  return {
    size,
    x: Math.max(0, Math.min(w - size, Math.round(-o.x / s))),
    y: Math.max(0, Math.min(h - size, Math.round(-o.y / s))),
  };
}

/** The source square that the canvas draws (fractional, unrounded). */
export function sourceSquare(o: Offset, w: number, h: number, zoom: number, W = AVATAR_LIMITS.window): { sx: number; sy: number; side: number } {
  const s = baseScale(w, h, W) * zoom;
  return { sx: -o.x / s, sy: -o.y / s, side: W / s };
}

export type Encoder = (type: 'image/webp' | 'image/png', quality?: number) => Promise<Blob | null>;

/**
 * WebP at falling qualities, then PNG; the first that really is of its type and fits the upload
 * target. Null when none fits: nothing is sent then.
 */
export async function encodeSmallEnough(encode: Encoder): Promise<Blob | null> {
  for (const q of AVATAR_LIMITS.webpQualities) {
    const blob = await encode('image/webp', q).catch(() => null);
    if (blob && blob.type === 'image/webp' && blob.size > 0 && blob.size <= AVATAR_LIMITS.uploadTarget) return blob;
  }
  const png = await encode('image/png').catch(() => null);
  if (png && png.type === 'image/png' && png.size > 0 && png.size <= AVATAR_LIMITS.uploadTarget) return png;
  return null;
}
