import { describe, expect, it, vi } from 'vitest';

vi.mock('../shell/env', () => ({
  inShell: false,
  requireShell: () => {
    throw 'not running inside the desktop shell';
  },
}));

const bridge = await import('./nativeBridge');

describe('outside the shell', () => {
  it('toast and showMainWindow do nothing and audio devices are an empty list', async () => {
    await expect(bridge.toast('a', 'b')).resolves.toBeUndefined();
    await expect(bridge.showMainWindow()).resolves.toBeUndefined();
    await expect(bridge.nativeAudioDevices()).resolves.toEqual([]);
    const unlisten = await bridge.onNative('deep-link', () => {});
    expect(typeof unlisten).toBe('function');
  });
});
