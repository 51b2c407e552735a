import { describe, expect, it, vi } from 'vitest';
import { loadFirstScreenFaces, loadSignedInFaces } from './firstScreenFaces';

describe('the faces asked for ahead of their first layout', () => {
  it.each([
    ['the sign-in screen: the heading face and the body face', loadFirstScreenFaces, ['700 24px Montserrat', '400 13px "Noto Sans"']],
    ["the signed-in window: the body's semibold and bold", loadSignedInFaces, ['600 13px "Noto Sans"', '700 13px "Noto Sans"']],
  ])('%s, of the Latin text; a failed or missing font set changes nothing', async (_what, load, faces) => {
    const asked = vi.fn(async () => []);
    load({ load: asked } as unknown as FontFaceSet);
    expect(asked.mock.calls).toEqual(faces.map((face) => [face, 'Tarnwick Games']));
    const failing = vi.fn(() => Promise.reject(new Error('no such face')));
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    load({ load: failing } as unknown as FontFaceSet);
    await new Promise((resolve) => setTimeout(resolve, 0));
    process.off('unhandledRejection', unhandled);
    expect(unhandled).not.toHaveBeenCalled();
    expect(() => load(undefined)).not.toThrow();
  });
});
