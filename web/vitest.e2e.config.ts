import { defineConfig } from 'vitest/config';

// Browser tests: the built page (or a test page) in Debian's Chromium, driven by Playwright.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['tests/e2e/**/*.e2e.ts'],
    // The page and the gallery are built once for every suite.
    globalSetup: ['tests/e2e/builds.ts'],
    testTimeout: 60_000,
    hookTimeout: 120_000,
    fileParallelism: false,
  },
});
