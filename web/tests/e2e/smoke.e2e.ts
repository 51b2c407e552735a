import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { execFileSync } from 'node:child_process';
import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Browser } from 'playwright-core';
import { launchChromium, serveFolder, type StaticServer } from './browser';

describe('built page', () => {
  let browser: Browser;
  let server: StaticServer;

  beforeAll(async () => {
    const out = mkdtempSync(join(tmpdir(), 'tw-dist-'));
    execFileSync('npx', ['vite', 'build', '--outDir', out, '--emptyOutDir', '--logLevel', 'error'], {
      cwd: join(__dirname, '../..'),
      stdio: 'inherit',
    });
    server = await serveFolder(out);
    browser = await launchChromium();
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });

  it('renders in Chromium', async () => {
    const page = await browser.newPage();
    await page.goto(server.origin + '/');
    await expect(page.locator('#root').innerHTML()).resolves.not.toBe('');
  });
});
