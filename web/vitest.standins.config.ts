// The stand-in services' tests: the built program is started on free loopback ports and driven
// over HTTP and its websocket, with the page's own client where the page would talk to it.
import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';
// The stand-ins are the loopback servers, whatever profile the page is built for.
import { pageDefine } from './vite.config.ts';

const here = (path: string) => fileURLToPath(new URL(path, import.meta.url));

export default defineConfig({
  define: pageDefine('loopback'),
  server: { fs: { allow: [here('..')] } },
  test: {
    environment: 'node',
    dir: here('../testing/standins/tests'),
    include: ['**/*.test.ts'],
    globalSetup: [here('../testing/standins/tests/build.ts')],
    testTimeout: 60_000,
    hookTimeout: 60_000,
    // Every suite starts the program, whose GIF listener keeps its own port: one suite at a time.
    fileParallelism: false,
  },
});
