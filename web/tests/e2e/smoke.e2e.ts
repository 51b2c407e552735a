import { describe, expect, it } from 'vitest';
import { chromiumSuite } from './suite';

describe('built page', () => {
  const suite = chromiumSuite();

  it('renders in Chromium', async () => {
    const page = await suite.browser.newPage();
    await page.goto(suite.server.origin + '/');
    // The page picks its backend before the first render, so the root fills in a moment later.
    await page.waitForSelector('#root > *', { timeout: 30_000 });
    expect(await page.locator('#root').innerHTML()).not.toBe('');
    await page.close();
  });
});
