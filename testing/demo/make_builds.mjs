#!/usr/bin/env node
// Writes the demo game builds that the stand-in services serve and the end-to-end tests install:
// for each game of the catalogue its live build, the build before it (so an update has work to
// do) and the pre-release builds its version lines offer, in the builds folder layout the
// stand-ins read (testing/standins/README.md). Contents are pseudo-random but fixed by their
// seed, so two runs write the same bytes; a file two builds share is one file on disk (a hard
// link). Each build's start program is the given game program, copied under the launch
// profile's path.
//
//   node make_builds.mjs --out DIR --program FILE
import { createCipheriv, createHash } from 'node:crypto';
import { closeSync, linkSync, mkdirSync, openSync, readFileSync, renameSync, rmSync, writeSync, writeFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

const MiB = 1024 * 1024;

// A file's content: `seed` names a pseudo-random stream, `text` fixed text, `program` the game program.
const data = (path, size, seed) => ({ path, size, seed });
const text = (path, body) => ({ path, text: body });
const program = (path) => ({ path, program: true });

// Brackenmoor's package above 64 MiB makes the download run in chunks; the others are smaller.
function brackenmoor(version, changed) {
  return [
    program('Brackenmoor.exe'),
    text('Brackenmoor.version', `${version}\n`),
    data('Content/Paks/pak0.pak', 66 * MiB + 12345, 'bm-pak0'),
    data('Content/Paks/pak1.pak', 9 * MiB + 77, 'bm-pak1'),
    data('Content/Paks/pak2.pak', 3 * MiB + 5, `bm-pak2-${changed}`),
    ...Array.from({ length: 24 }, (_, i) => data(`Content/Localization/strings-${String(i).padStart(2, '0')}.bin`, 4096 + i * 97, `bm-loc-${i}-${changed}`)),
  ];
}

function cf1(version, changed, line) {
  const beta = line === 'beta';
  return [
    program('tarnwick/runtime/pythonw.exe'),
    text(beta ? 'tarnwick/app/cf1beta_launcher.py' : 'tarnwick/app/cf1_launcher.py', `# Cairnfall 1 ${version}\n`),
    text('tarnwick/CF1 Launcher.cmd', '@echo off\r\n'),
    data(beta ? 'Cairnfall/GameClientApp.exe' : 'Cairnfall/_live_/Cairnfall.exe', 2 * MiB + 3, `cf1-exe-${changed}`),
    data('Cairnfall/data/casc/data.000', 6 * MiB + 1, beta ? 'cf1-beta-data' : 'cf1-data'),
    data('Cairnfall/data/casc/data.001', 1 * MiB + 9, `cf1-data1-${changed}`),
  ];
}

// Versions as the catalogue shows them: the live build, the one before it, and each offered line.
const BUILDS = [
  { game: 'brackenmoor', version: '2.13.0', channel: 'previous', days: 39, files: brackenmoor('2.13.0', 'a') },
  { game: 'brackenmoor', version: '2.14.0', channel: 'live', days: 9, files: brackenmoor('2.14.0', 'b') },
  { game: 'brackenmoor', version: '2.15.0-test.3', channel: 'test', days: 2, files: brackenmoor('2.15.0-test.3', 'c') },
  { game: 'brackenmoor', version: '2.16.0', channel: 'pre', days: 1, files: brackenmoor('2.16.0', 'd') },
  { game: 'cf1', version: '1.0.3', channel: 'previous', days: 70, files: cf1('1.0.3', 'a', 'main') },
  { game: 'cf1', version: '1.0.4', channel: 'live', days: 40, files: cf1('1.0.4', 'b', 'main') },
  { game: 'cf1', version: '0.9.1', channel: 'beta', days: 400, files: cf1('0.9.1', 'beta', 'beta') },
];

function args(argv) {
  const out = {};
  for (let i = 0; i < argv.length; i++) {
    const [key, inline] = argv[i].split('=', 2);
    if (!key.startsWith('--')) throw new Error(`unknown argument: ${argv[i]}`);
    out[key.slice(2)] = inline ?? argv[++i];
  }
  return out;
}

// AES-CTR over zeros: fast, incompressible and the same for the same seed.
function writeStream(target, size, seed) {
  const key = createHash('sha256').update(seed).digest();
  const cipher = createCipheriv('aes-256-ctr', key, Buffer.alloc(16));
  const hash = createHash('sha256');
  const fd = openSync(target, 'w');
  const zeros = Buffer.alloc(MiB);
  try {
    for (let left = size; left > 0; ) {
      const n = Math.min(left, zeros.length);
      const chunk = cipher.update(n === zeros.length ? zeros : zeros.subarray(0, n));
      hash.update(chunk);
      writeSync(fd, chunk);
      left -= n;
    }
  } finally {
    closeSync(fd);
  }
  return hash.digest('hex');
}

function main() {
  const opts = args(process.argv.slice(2));
  if (!opts.out || !opts.program) throw new Error('usage: make_builds.mjs --out DIR --program FILE');
  const programBytes = readFileSync(opts.program);
  // Written beside and renamed, so the stand-ins never read half a folder.
  const root = opts.out;
  const temporary = `${root}.writing`;
  rmSync(temporary, { recursive: true, force: true });
  const written = new Map(); // content key -> {file, size, sha256}
  const index = {};
  const now = Date.now();
  for (const build of BUILDS) {
    const files = [];
    for (const f of build.files) {
      const target = join(temporary, build.game, build.version, 'files', ...f.path.split('/'));
      mkdirSync(dirname(target), { recursive: true });
      const key = f.program ? 'program' : f.text !== undefined ? `text:${f.text}` : `data:${f.seed}:${f.size}`;
      let entry = written.get(key);
      if (entry) {
        linkSync(entry.file, target);
      } else if (f.seed !== undefined) {
        entry = { file: target, size: f.size, sha256: writeStream(target, f.size, f.seed) };
      } else {
        const bytes = f.program ? programBytes : Buffer.from(f.text);
        writeFileSync(target, bytes);
        entry = { file: target, size: bytes.length, sha256: createHash('sha256').update(bytes).digest('hex') };
      }
      written.set(key, entry);
      files.push({ path: f.path, size: entry.size, sha256: entry.sha256 });
    }
    const manifest = {
      game: build.game,
      version: build.version,
      totalBytes: files.reduce((n, f) => n + f.size, 0),
      publishedAt: new Date(now - build.days * 86_400_000).toISOString(),
      files,
      channel: build.channel,
    };
    writeFileSync(join(temporary, build.game, build.version, 'manifest.json'), JSON.stringify(manifest, null, 2));
    index[build.game] = { ...index[build.game], [build.channel]: build.version };
  }
  writeFileSync(join(temporary, 'index.json'), JSON.stringify(index, null, 2));
  rmSync(root, { recursive: true, force: true });
  renameSync(temporary, root);
  const bytes = [...written.values()].reduce((n, e) => n + e.size, 0);
  console.log(`demo builds: ${BUILDS.length} builds, ${(bytes / MiB).toFixed(1)} MiB on disk, in ${root}`);
}

main();
