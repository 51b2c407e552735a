// The browser suites test the same two builds: the page and the component gallery. They are
// built once per run, before any suite starts, and every suite serves the folders it is given.
import { execFile } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { promisify } from 'node:util';
import type { TestProject } from 'vitest/node';

declare module 'vitest' {
  export interface ProvidedContext {
    /** The built page, as the host embeds it. */
    pageDist: string;
    /** The built development gallery of the shared components. */
    galleryDist: string;
  }
}

const WEB = join(__dirname, '../..');
const run = promisify(execFile);

async function build(out: string, ...config: string[]): Promise<void> {
  await run('npx', ['vite', 'build', ...config, '--outDir', out, '--emptyOutDir', '--logLevel', 'error'], {
    cwd: WEB,
  });
}

export default async function setup(project: TestProject) {
  const pageDist = mkdtempSync(join(tmpdir(), 'tw-dist-'));
  const galleryDist = mkdtempSync(join(tmpdir(), 'tw-gallery-'));
  await build(pageDist);
  await build(galleryDist, '-c', 'vite.gallery.config.ts');
  project.provide('pageDist', pageDist);
  project.provide('galleryDist', galleryDist);
  return () => {
    rmSync(pageDist, { recursive: true, force: true });
    rmSync(galleryDist, { recursive: true, force: true });
  };
}
