// A browser suite's Chromium and the page it serves, started before its tests and ended after.
import { mkdirSync } from 'node:fs';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, inject } from 'vitest';
import { launchChromium, serveFolder, type StaticServer } from './browser';

export interface ChromiumSuite {
  readonly browser: Browser;
  readonly server: StaticServer;
}

/**
 * For a suite: before its tests, serves the built page (or the folder `root` names, such as
 * 'galleryDist') and starts Chromium with `args`; after them, ends both. Registered first, so the
 * suite's own hooks run after it starts and before it ends. `shots` is made for screenshots.
 */
export function chromiumSuite(options: { root?: 'pageDist' | 'galleryDist'; args?: readonly string[]; shots?: string } = {}): ChromiumSuite {
  let browser: Browser | undefined;
  let server: StaticServer | undefined;
  beforeAll(async () => {
    if (options.shots) mkdirSync(options.shots, { recursive: true });
    server = await serveFolder(inject(options.root ?? 'pageDist'));
    browser = await launchChromium(options.args);
  });
  afterAll(async () => {
    await browser?.close();
    await server?.close();
  });
  return {
    get browser() {
      if (!browser) throw new Error('Chromium is not started yet');
      return browser;
    },
    get server() {
      if (!server) throw new Error('the page is not served yet');
      return server;
    },
  };
}
