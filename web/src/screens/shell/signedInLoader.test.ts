import { afterEach, describe, expect, it, vi } from 'vitest';

describe('loadSignedInWindow', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.restoreAllMocks();
  });

  it('builds the news dates’ format while the window’s code loads, once, so its first render finds it built', async () => {
    vi.resetModules();
    vi.useFakeTimers();
    const built = vi.spyOn(Intl, 'DateTimeFormat');
    const { loadSignedInWindow } = await import('./signedInLoader');
    const { newsDateText } = await import('../game/news');
    const loading = loadSignedInWindow();
    void loadSignedInWindow();
    expect(built).not.toHaveBeenCalled();
    vi.runOnlyPendingTimers();
    expect(built).toHaveBeenCalledTimes(1);
    vi.useRealTimers();
    await loading;
    expect(newsDateText('2025-11-18')).toMatch(/2025/);
    expect(built).toHaveBeenCalledTimes(1);
  });
});
