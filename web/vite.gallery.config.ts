// Development-only page that shows every shared component in its states (for screenshots
// and browser tests). Never part of the release build: it has its own root and output.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fontPackagesPlugin } from './scripts/fonts.mjs';
import { licencesPlugin } from './scripts/licences.mjs';
import { pageDefine } from './vite.config';

const web = fileURLToPath(new URL('.', import.meta.url));

export default defineConfig({
  root: fileURLToPath(new URL('./gallery', import.meta.url)),
  base: './',
  plugins: [fontPackagesPlugin(), react(), licencesPlugin(web)],
  // The screens' scene runs the page's own modules, which read the services of the shipped profile.
  define: pageDefine('production'),
  server: { host: '127.0.0.1', port: 1440, fs: { allow: [web] } },
  build: {
    outDir: fileURLToPath(new URL('./test-results/gallery-dist', import.meta.url)),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
  },
});
