import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import type { Browser } from 'playwright-core';
import { launchChromium, serveFolder, type StaticServer } from './browser';

describe('built page', () => {
  let browser: Browser;
  let server: StaticServer;

  beforeAll(async () => {
    server = await serveFolder(inject('pageDist'));
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  it('renders in Chromium', async () => {
    const page = await browser.newPage();
    await page.goto(server.origin + '/');
    // The page picks its backend before the first render, so the root fills in a moment later.
    await page.waitForSelector('#root > *', { timeout: 30_000 });
    expect(await page.locator('#root').innerHTML()).not.toBe('');
    await page.close();
  });
});
