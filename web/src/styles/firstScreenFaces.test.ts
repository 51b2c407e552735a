import { describe, expect, it, vi } from 'vitest';
import { loadFirstScreenFaces } from './firstScreenFaces';

describe('the first screen faces', () => {
  it('asks for the heading face and the body face of the Latin text; a failed or missing font set changes nothing', async () => {
    const load = vi.fn(async () => []);
    loadFirstScreenFaces({ load } as unknown as FontFaceSet);
    expect(load.mock.calls).toEqual([
      ['700 24px Montserrat', 'Tarnwick Games'],
      ['400 13px "Noto Sans"', 'Tarnwick Games'],
    ]);
    const failing = vi.fn(() => Promise.reject(new Error('no such face')));
    const unhandled = vi.fn();
    process.on('unhandledRejection', unhandled);
    loadFirstScreenFaces({ load: failing } as unknown as FontFaceSet);
    await new Promise((resolve) => setTimeout(resolve, 0));
    process.off('unhandledRejection', unhandled);
    expect(unhandled).not.toHaveBeenCalled();
    expect(() => loadFirstScreenFaces(undefined)).not.toThrow();
  });
});
