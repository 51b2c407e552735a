// Writes "licences.txt" into the built page: every package the page ships (the runtime
// dependencies recorded in package-lock.json) with its licence text. The list is taken from
// the lock file at each build, and the build fails when a bundled module comes from a package
// the list does not hold, so it cannot go stale. Plain JavaScript so that both build configs
// load it as it is; its types are in licences.d.mts.
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

export const LICENCES_FILE = 'licences.txt';

const TEXT_FILES = ['LICENSE', 'LICENSE.md', 'LICENSE.txt', 'LICENCE', 'LICENCE.md', 'LICENCE.txt', 'COPYING', 'OFL.txt'];

function homepageOf(dir) {
  try {
    const pkg = JSON.parse(readFileSync(join(dir, 'package.json'), 'utf8'));
    if (pkg.homepage) return pkg.homepage;
    if (typeof pkg.repository === 'string') return pkg.repository;
    return pkg.repository?.url ?? null;
  } catch {
    return null;
  }
}

/** The packages of the lock file that are not development-only, with their licence texts. */
export function shippedPackages(webRoot) {
  const lock = JSON.parse(readFileSync(join(webRoot, 'package-lock.json'), 'utf8'));
  const out = [];
  for (const [path, entry] of Object.entries(lock.packages)) {
    if (!path.startsWith('node_modules/') || entry.dev || entry.devOptional) continue;
    const name = path.slice(path.lastIndexOf('node_modules/') + 'node_modules/'.length);
    if (!entry.license) throw new Error(`licences: ${name} has no licence in package-lock.json`);
    const dir = join(webRoot, path);
    const file = TEXT_FILES.map((f) => join(dir, f)).find((f) => existsSync(f));
    out.push({
      name,
      version: entry.version ?? '',
      license: entry.license,
      homepage: homepageOf(dir),
      text: file ? readFileSync(file, 'utf8').trim() : null,
    });
  }
  return out.sort((a, b) => a.name.localeCompare(b.name));
}

export function licencesText(packages) {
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
export function packageOf(id) {
  const path = id.replace(/\\/g, '/');
  const at = path.lastIndexOf('node_modules/');
  if (at < 0) return null;
  // The last node_modules segment names the package (nested installs included).
  const seg = path.slice(at + 'node_modules/'.length).split('/');
  return seg[0].startsWith('@') ? `${seg[0]}/${seg[1] ?? ''}` : seg[0] || null;
}

/** A build plugin that emits the licence list; `webRoot` is the folder of package-lock.json. */
export function licencesPlugin(webRoot) {
  return {
    name: 'tw-licences',
    apply: 'build',
    generateBundle(_options, bundle) {
      const packages = shippedPackages(webRoot);
      const listed = new Set(packages.map((p) => p.name));
      const missing = new Set();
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

/** The page's module that carries the packages above and the host's libraries, for the About section. */
export const NOTICES_MODULE = 'virtual:tw-notices';

/**
 * The host program's libraries from the file its build writes ("name<TAB>version<TAB>licence" a
 * line); null when the page is built on its own, without the host.
 */
export function readHostLibraries(file) {
  if (!file || !existsSync(file)) return null;
  return readFileSync(file, 'utf8')
    .split('\n')
    .map((line) => line.split('\t'))
    .filter((parts) => parts.length === 3 && parts[0])
    .map(([name, version, license]) => ({ name, version, license }));
}

/** Serves `NOTICES_MODULE` in every mode (builds, the preview server and the tests). */
export function noticesPlugin(webRoot, hostLibrariesFile = process.env.TW_HOST_LIBRARIES) {
  const resolved = '\0' + NOTICES_MODULE;
  return {
    name: 'tw-notices',
    resolveId(id) {
      return id === NOTICES_MODULE ? resolved : null;
    },
    load(id) {
      if (id !== resolved) return null;
      const packages = shippedPackages(webRoot).map(({ name, version, license, homepage, text }) => ({
        name,
        version,
        license,
        homepage,
        text,
      }));
      const host = readHostLibraries(hostLibrariesFile);
      return `export const packages = ${JSON.stringify(packages)};\nexport const hostLibraries = ${JSON.stringify(host)};\n`;
    },
  };
}
