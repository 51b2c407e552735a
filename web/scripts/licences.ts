// Writes "licences.txt" into the built page: every package the page ships (the runtime
// dependencies recorded in package-lock.json) with its licence text. The list is taken from
// the lock file at each build, and the build fails when a bundled module comes from a package
// the list does not hold, so it cannot go stale.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Plugin } from 'vite';

export const LICENCES_FILE = 'licences.txt';

interface LockEntry {
  version?: string;
  license?: string;
  dev?: boolean;
  devOptional?: boolean;
}

export interface ShippedPackage {
  name: string;
  version: string;
  license: string;
  homepage: string | null;
  text: string | null;
}

const TEXT_FILES = ['LICENSE', 'LICENSE.md', 'LICENSE.txt', 'LICENCE', 'LICENCE.md', 'LICENCE.txt', 'COPYING', 'OFL.txt'];

/** The packages of the lock file that are not development-only, with their licence texts. */
export function shippedPackages(webRoot: string): ShippedPackage[] {
  const lock = JSON.parse(readFileSync(join(webRoot, 'package-lock.json'), 'utf8')) as {
    packages: Record<string, LockEntry>;
  };
  const out: ShippedPackage[] = [];
  for (const [path, entry] of Object.entries(lock.packages)) {
    if (!path.startsWith('node_modules/') || entry.dev || entry.devOptional) continue;
    const name = path.slice(path.lastIndexOf('node_modules/') + 'node_modules/'.length);
    if (!entry.license) throw new Error(`licences: ${name} has no licence in package-lock.json`);
    const dir = join(webRoot, path);
    const file = TEXT_FILES.map((f) => join(dir, f)).find((f) => existsSync(f));
    let homepage: string | null = null;
    try {
      const pkg = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8')) as {
        homepage?: string;
        repository?: string | { url?: string };
      };
      homepage = pkg.homepage ?? (typeof pkg.repository === 'string' ? pkg.repository : pkg.repository?.url ?? null);
    } catch {
      homepage = null;
    }
    out.push({
      name,
      version: entry.version ?? '',
      license: entry.license,
      homepage,
      text: file ? readFileSync(file, 'utf8').trim() : null,
    });
  }
  return out.sort((a, b) => a.name.localeCompare(b.name));
}

export function licencesText(packages: ShippedPackage[]): string {
  const rule = '='.repeat(72);
  const parts = [
    'Tarnwick launcher: licences of the fonts and libraries in this page.',
    'The icons and the default player pictures are drawn for this program.',
    '',
  ];
  for (const p of packages) {
    parts.push(rule, `${p.name} ${p.version}`, `Licence: ${p.license}`);
    if (p.homepage) parts.push(`Source: ${p.homepage}`);
    parts.push('', p.text ?? '(The package ships no licence file; its licence is named above.)', '');
  }
  return parts.join('\n');
}

/** The package a module id of the bundle belongs to, or null for the page's own files. */
export function packageOf(id: string): string | null {
  const path = id.replace(/\\/g, '/');
  const at = path.lastIndexOf('node_modules/');
  if (at < 0) return null;
  // The last node_modules segment names the package (nested installs included).
  const seg = path.slice(at + 'node_modules/'.length).split('/');
  return seg[0].startsWith('@') ? `${seg[0]}/${seg[1] ?? ''}` : seg[0] || null;
}

/** A build plugin that emits the licence list; `webRoot` is the folder of package-lock.json. */
export function licencesPlugin(webRoot: string): Plugin {
  return {
    name: 'tw-licences',
    apply: 'build',
    generateBundle(_options, bundle) {
      const packages = shippedPackages(webRoot);
      const listed = new Set(packages.map((p) => p.name));
      const missing = new Set<string>();
      for (const item of Object.values(bundle)) {
        if (item.type !== 'chunk') continue;
        for (const id of item.moduleIds) {
          const name = packageOf(id);
          if (name && !listed.has(name)) missing.add(name);
        }
      }
      if (missing.size > 0) {
        this.error(`licences: bundled but not a runtime dependency in package-lock.json: ${[...missing].join(', ')}`);
      }
      this.emitFile({ type: 'asset', fileName: LICENCES_FILE, source: licencesText(packages) });
    },
  };
}
