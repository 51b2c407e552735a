// The stand-in services (testing/standins) as one Node program: the preview backend's rules and
// its pictures come along (bundler imports, emitted as files beside the program), and so does
// every package, so the output runs with plain `node` from any folder. Its own output folder,
// never dist/, which the launcher embeds.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vite';
// The stand-ins are the loopback servers, whatever profile the page is built for.
import { pageDefine } from './vite.config.ts';

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

export default defineConfig({
  // The bundled pictures are served under the games origin's /media/.
  base: '/media/',
  publicDir: false,
  define: pageDefine('loopback'),
  resolve: {
    // The sources live outside web/, so the packages they import are named by path.
    alias: [{ find: /^ws$/, replacement: here('./node_modules/ws/wrapper.mjs') }],
  },
  ssr: { noExternal: true, target: 'node' },
  build: {
    ssr: here('../testing/standins/src/main.ts'),
    ssrEmitAssets: true,
    outDir: here('../testing/standins/dist'),
    emptyOutDir: true,
    assetsInlineLimit: 0,
    sourcemap: false,
    target: 'node20',
    rolldownOptions: { output: { entryFileNames: 'standins.mjs' } },
  },
});
