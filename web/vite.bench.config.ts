// The chat benchmark's page (bench/): a development tool, never part of the release build.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';
import { fontPackagesPlugin } from './scripts/fonts.mjs';
import { pageDefine } from './vite.config';

export default defineConfig({
  root: fileURLToPath(new URL('./bench', import.meta.url)),
  base: './',
  plugins: [fontPackagesPlugin(), react()],
  define: pageDefine('loopback'),
  build: { emptyOutDir: true, assetsInlineLimit: 0, sourcemap: false },
});
