// The stand-ins are tested as they run: built once into a temporary folder before the suites.
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import type { TestProject } from 'vitest/node';

declare module 'vitest' {
  export interface ProvidedContext {
    /** The built stand-in program. */
    standinsProgram: string;
  }
}

const WEB = fileURLToPath(new URL('../../../web', import.meta.url));

export default async function setup(project: TestProject) {
  const out = mkdtempSync(join(tmpdir(), 'tw-standins-'));
  await promisify(execFile)('npx', ['vite', 'build', '-c', 'vite.standins.config.ts', '--outDir', out, '--emptyOutDir', '--logLevel', 'error'], {
    cwd: WEB,
  });
  project.provide('standinsProgram', join(out, 'standins.mjs'));
  return () => rmSync(out, { recursive: true, force: true });
}
