import { describe, expect, it } from 'vitest';
import {
  AVATAR_LIMITS,
  centredOffset,
  clampOffset,
  encodeSmallEnough,
  fileProblem,
  gifCrop,
  notLoadableText,
  sizeProblem,
  zoomAround,
  type Encoder,
} from './avatarRules';

describe('file checks', () => {
  it.each([
    [{ type: 'image/bmp', size: 10 }, 'Use a PNG, JPEG, WebP or GIF image.'],
    [{ type: 'image/png', size: 9_000_000 }, 'That file is 8.6 MB. The most is 8 MB.'],
    [{ type: 'image/png', size: 0 }, 'That file is empty.'],
    [{ type: 'image/gif', size: 8 * 1024 * 1024 }, null],
  ])('%j', (file, problem) => {
    expect(fileProblem(file)).toBe(problem);
  });

  it.each([
    [4096, 6000, 'That image is 4096 x 6000 pixels. The most is 4096 x 4096.'],
    [5000, 5000, 'That image is 5000 x 5000 pixels. The most is 4096 x 4096.'],
    [4096, 4096, null],
  ])('%i x %i', (w, h, problem) => {
    expect(sizeProblem(w, h)).toBe(problem);
  });

  it('names a file that is no picture', () => {
    expect(notLoadableText({ name: 'cat.png', type: 'image/png' })).toBe('cat.png is not an image this window can open (it may be damaged or not really a PNG).');
    expect(notLoadableText({ name: '', type: 'image/webp' })).toMatch(/^That file is not/);
  });
});

describe('crop', () => {
  it('a wide GIF at zoom 1 yields a crop the size of its height, centred', () => {
    const o = centredOffset(800, 400);
    expect(gifCrop(o, 800, 400, 1)).toEqual({ x: 200, y: 0, size: 400 });
  });

  it('at zoom 4 the window shows a quarter of the shorter side; no drag reveals outside the picture', () => {
    const o = zoomAround(centredOffset(400, 400), 400, 400, 1, 4);
    expect(gifCrop(o, 400, 400, 4)).toEqual({ x: 150, y: 150, size: 100 });
    expect(clampOffset({ x: 50, y: 50 }, 400, 400, 4)).toEqual({ x: 0, y: 0 });
    const W = AVATAR_LIMITS.window;
    expect(clampOffset({ x: -99_999, y: -99_999 }, 400, 400, 4)).toEqual({ x: W - 4 * W, y: W - 4 * W });
  });
});

describe('encoding', () => {
  const blob = (type: string, size: number) => new Blob([new Uint8Array(size)], { type });

  it('the first WebP that fits goes, else a PNG that fits', async () => {
    const tried: string[] = [];
    const enc: Encoder = async (type, q) => {
      tried.push(`${type} ${q ?? ''}`.trim());
      return q === 0.6 ? blob('image/webp', 1000) : blob('image/webp', 3_000_000);
    };
    expect((await encodeSmallEnough(enc))?.size).toBe(1000);
    expect(tried).toEqual(['image/webp 0.92', 'image/webp 0.8', 'image/webp 0.6']);
    // A browser without a WebP encoder answers PNG for WebP.
    const noWebp: Encoder = async (type) => blob('image/png', type === 'image/png' ? 2048 : 1000);
    expect((await encodeSmallEnough(noWebp))?.type).toBe('image/png');
  });

  it('when nothing fits in 2 MiB, nothing is to be sent', async () => {
    const enc: Encoder = async (type) => blob(type, AVATAR_LIMITS.uploadTarget + 1);
    expect(await encodeSmallEnough(enc)).toBeNull();
    expect(await encodeSmallEnough(async () => null)).toBeNull();
  });
});
