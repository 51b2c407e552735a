import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';
import { inlineFirstScreenFontsPlugin, fontPackagesPlugin } from './scripts/fonts.mjs';
import { licencesPlugin, noticesPlugin } from './scripts/licences.mjs';

// The servers, product values and address scopes come from the same file the host's build reads,
// so the page's copy of the permission lists cannot drift from the host's.
interface ServicesFile {
  profiles: Record<string, Record<string, string | boolean>>;
  app: Record<string, string>;
  scopes: Record<string, { fetch: string[]; open: string[] }>;
}

// A setting spliced into an address pattern must match only itself.
function escapePatternLiteral(value: string): string {
  return value.replace(/[[*?]/g, (c) => `[${c}]`);
}

function servicesDefine(profile: string) {
  const file = fileURLToPath(new URL('../config/services.json', import.meta.url));
  const services = JSON.parse(readFileSync(file, 'utf8')) as ServicesFile;
  const chosen = services.profiles[profile];
  if (!chosen) throw new Error(`unknown services profile: ${profile}`);
  // The GIF service's key comes from the service's account, so a build may be given it.
  const gifKey = process.env.TW_GIF_API_KEY;
  if (gifKey && !/^[A-Za-z0-9]{64}$/.test(gifKey)) throw new Error('TW_GIF_API_KEY must be 64 letters and digits');
  const settings = gifKey ? { ...chosen, GIF_API_KEY: gifKey } : chosen;
  const expand = (pattern: string) =>
    pattern.replace(/\$\{([A-Z0-9_]+)\}/g, (whole, name: string) => {
      const value = settings[name];
      if (typeof value !== 'string') throw new Error(`unknown setting in scope: ${whole}`);
      return escapePatternLiteral(value);
    });
  const scopes = Object.fromEntries(
    Object.entries(services.scopes).map(([label, s]) => [
      label,
      { fetch: s.fetch.map(expand), open: s.open.map(expand) },
    ]),
  );
  // The page needs the product values, not the update key the host checks packages with.
  const { UPDATE_PUBLIC_KEY: _key, ...app } = services.app;
  void _key;
  return { profile, settings, app, scopes };
}

/** The bundler's definitions of the page's build-time settings for one services profile. */
export function pageDefine(profile: string): Record<string, string> {
  return { __TW_SERVICES__: JSON.stringify(servicesDefine(profile)) };
}

// The host's build passes its profile; without one the page gets the one that is safe to ship.
const PROFILE = process.env.TW_SERVICES || 'production';

export default defineConfig({
  plugins: [
    fontPackagesPlugin(),
    inlineFirstScreenFontsPlugin(),
    react(),
    licencesPlugin(fileURLToPath(new URL('.', import.meta.url))),
    noticesPlugin(fileURLToPath(new URL('.', import.meta.url))),
  ],
  base: '/',
  define: pageDefine(PROFILE),
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // The host embeds every file; inlining assets as data: URLs would dodge the policy's hashes.
    assetsInlineLimit: 0,
    sourcemap: false,
  },
  test: {
    environment: 'jsdom',
    // Rendering tests share two cores with the browser suites on CI; a deadline, not a speed claim.
    testTimeout: 20_000,
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    setupFiles: ['src/testing/setup.ts'],
  },
});
