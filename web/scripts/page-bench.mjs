// The page benchmark: what the built page weighs (raw, gzip and brotli bytes per kind of file; the
// shell's first load apart from its later chunks and the preview's own) and how soon it draws in
// Chromium (the sign-in card, and the preview's game page after a fresh sign-in), median and p90 of
// 20 fresh loads each, beside a trivial page served the same way and loaded in turn with them: when
// the element is in the DOM, and when the frame that paints it is shown. The loads are timed twice:
// as a player's window meets them (bareChromium.mjs) and under Playwright, whose DevTools network
// domain costs the launcher's page what it does not cost the trivial one. Then, for the game page,
// where its main thread's time goes (pageTrace.mjs). Prints figures; asserts nothing. Run from web/:
// npm run bench:page
import { execFile } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { cpus, tmpdir } from 'node:os';
import { extname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { brotliCompressSync, constants, gzipSync } from 'node:zlib';
import { chromium } from 'playwright-core';
import { launchBare } from './bareChromium.mjs';
import { serve } from './benchServe.mjs';
import { loadUntilShown, printFirstRender, traceFirstRender } from './pageTrace.mjs';

const WEB = fileURLToPath(new URL('..', import.meta.url));
const LOADS = 20;
const TRACED_LOADS = 5;
const KINDS = { '.js': 'scripts', '.css': 'styles', '.woff2': 'fonts', '.svg': 'pictures', '.png': 'pictures', '.webp': 'pictures' };

const quantile = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
};
const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`.padStart(11);

function weigh(bytes) {
  return {
    raw: bytes.length,
    gzip: gzipSync(bytes, { level: 9 }).length,
    brotli: brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length,
  };
}

function add(total, w) {
  total.raw += w.raw;
  total.gzip += w.gzip;
  total.brotli += w.brotli;
  total.files += 1;
}

const zero = () => ({ raw: 0, gzip: 0, brotli: 0, files: 0 });
const row = (name, t) => `  ${name.padEnd(26)} ${String(t.files).padStart(4)} ${kb(t.raw)} ${kb(t.gzip)} ${kb(t.brotli)}`;

function files(root) {
  const out = [];
  for (const name of readdirSync(root)) {
    const path = join(root, name);
    if (statSync(path).isDirectory()) out.push(...files(path));
    else out.push(path);
  }
  return out;
}

/** The chunks a manifest entry pulls in: static imports always; dynamic ones when asked. */
function closure(manifest, start, dynamic, skip = () => false) {
  const seen = new Set();
  const walk = (key) => {
    if (seen.has(key) || !manifest[key] || (key !== start && skip(key))) return;
    seen.add(key);
    for (const next of manifest[key].imports ?? []) walk(next);
    if (dynamic) for (const next of manifest[key].dynamicImports ?? []) walk(next);
  };
  walk(start);
  return seen;
}

function chunkFiles(manifest, keys) {
  const out = new Set();
  for (const key of keys) {
    const chunk = manifest[key];
    out.add(chunk.file);
    for (const css of chunk.css ?? []) out.add(css);
  }
  return out;
}

function weights(dist) {
  const manifest = JSON.parse(readFileSync(join(dist, '.vite', 'manifest.json'), 'utf8'));
  const entry = Object.keys(manifest).find((k) => manifest[k].isEntry);
  const first = chunkFiles(manifest, closure(manifest, entry, false));
  const isPreview = (key) => key.includes('src/preview/');
  // What the shell loads later (the signed-in window, the pop-outs): the entry's dynamic imports
  // and theirs, the preview's own left out.
  const later = [...chunkFiles(manifest, closure(manifest, entry, true, isPreview))].filter((f) => !first.has(f));
  // The preview's chunks: everything its dynamic import reaches that the shell never loads.
  const previewKeys = new Set();
  for (const key of Object.keys(manifest)) {
    if (!isPreview(key)) continue;
    for (const k of closure(manifest, key, true, (k) => k === entry)) previewKeys.add(k);
  }
  const preview = [...chunkFiles(manifest, previewKeys)].filter((f) => !first.has(f) && !later.includes(f));

  const byKind = {};
  const firstLoad = zero();
  const laterLoad = zero();
  const previewLoad = zero();
  const all = zero();
  for (const path of files(dist)) {
    const name = relative(dist, path);
    if (name.startsWith('.vite')) continue;
    const w = weigh(readFileSync(path));
    const kind = KINDS[extname(path)] ?? 'other';
    add((byKind[kind] ??= zero()), w);
    add(all, w);
    if (first.has(name) || name === 'index.html') add(firstLoad, w);
    if (later.includes(name)) add(laterLoad, w);
    if (preview.includes(name)) add(previewLoad, w);
  }
  console.log('Built page, bytes per kind:');
  console.log(`  ${''.padEnd(26)} files ${'raw'.padStart(10)} ${'gzip'.padStart(11)} ${'brotli'.padStart(11)}`);
  for (const kind of ['scripts', 'styles', 'fonts', 'pictures', 'other']) if (byKind[kind]) console.log(row(kind, byKind[kind]));
  console.log(row('all', all));
  console.log(row("shell's first load", firstLoad) + '   (index.html, entry script and its static imports, their styles)');
  console.log(row("shell's later chunks", laterLoad) + '   (the signed-in window, the pop-outs and their styles, loaded after the first screen)');
  console.log(row("preview's own files", previewLoad) + '   (its chunks and pictures, loaded only outside the shell)');
  return new Set(preview.map((f) => f.replace(/^.*\//, '')));
}

const VIEWPORT = { width: 1600, height: 900 };

async function loadInPlaywright(browser, url, selector) {
  // A fresh context each time: nothing cached, nothing stored.
  const context = await browser.newContext({ viewport: VIEWPORT });
  try {
    return await loadUntilShown(await context.newPage(), url, selector);
  } finally {
    await context.close();
  }
}

// The loads of the page and of the trivial one, taken in turns (one of each, LOADS times) so
// that a drift of the machine's pace over the run weighs on all of them alike.
async function timedLoads(load, pageOrigin, trivialOrigin) {
  const pages = [
    ['trivial page', trivialOrigin + '/', '.drawn'],
    ['sign-in card', pageOrigin + '/', '.login-card'],
    ['game page (fresh sign-in)', pageOrigin + '/?signedin', '.action-area'],
    // The same without the sample server's pretend network delays: the page's own work.
    ['  its answers at once', pageOrigin + '/?signedin&instant', '.action-area'],
  ];
  const runs = pages.map(([name]) => [name, []]);
  for (let i = 0; i < LOADS; i += 1) {
    for (const [k, [, url, selector]] of pages.entries()) runs[k][1].push(await load(url, selector));
  }
  return runs;
}

function printTimes(runs, how) {
  const load = machine().replace(/.*; /, '');
  for (const [what, key] of [['Time to first render (the element in the DOM)', 'drawn'], ['Time until shown (the frame that paints its text)', 'shown']]) {
    console.log(`\n${what} in Chromium ${how}, ${LOADS} fresh loads each (from navigation start); ${load}:`);
    const base = median(runs[0][1].map((r) => r[key]));
    for (const [name, rs] of runs) {
      const xs = rs.map((r) => r[key]);
      const m = median(xs);
      console.log(`  ${name.padEnd(26)} median ${m.toFixed(1).padStart(7)} ms   p90 ${quantile(xs, 0.9).toFixed(1).padStart(7)} ms   ${(m / base).toFixed(1).padStart(5)}x the trivial page`);
    }
  }
}

function machine() {
  const cpu = readFileSync('/proc/cpuinfo', 'utf8');
  const model = /model name\s*:\s*(.*)/.exec(cpu)?.[1] ?? 'unknown CPU';
  const sha = /\bsha_ni\b/.test(cpu) ? 'yes' : 'no';
  const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  return `machine: ${model}, ${cpus().length} cores, SHA-NI ${sha}; load average ${load}`;
}

async function main() {
  console.log(machine());
  const dist = mkdtempSync(join(tmpdir(), 'tw-page-bench-'));
  const trivial = mkdtempSync(join(tmpdir(), 'tw-trivial-'));
  try {
    await promisify(execFile)('npx', ['vite', 'build', '--outDir', dist, '--manifest', '--logLevel', 'error'], { cwd: WEB });
    const previewFiles = weights(dist);

    writeFileSync(join(trivial, 'index.html'), '<!doctype html><meta charset="utf-8"><script>document.addEventListener("DOMContentLoaded",()=>{const h=document.createElement("h1");h.className="drawn";h.textContent="Hello";document.body.append(h)})</script>');
    const pageServer = await serve(dist);
    const trivialServer = await serve(trivial);
    const origin = (s) => `http://127.0.0.1:${s.address().port}`;
    const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', args: ['--no-sandbox', '--disable-gpu'] });
    const bare = await launchBare('/usr/bin/chromium', VIEWPORT);
    try {
      const pageOrigin = origin(pageServer);
      const trivialOrigin = origin(trivialServer);
      printTimes(await timedLoads(bare.load, pageOrigin, trivialOrigin), 'as a player meets it (no DevTools domain but the page\'s)');
      printTimes(
        await timedLoads((url, selector) => loadInPlaywright(browser, url, selector), pageOrigin, trivialOrigin),
        "under Playwright (DevTools' network domain on: the page's script-started requests record their stacks)",
      );
      console.log(
        `\nThe game page's main thread, mean CPU ms of ${TRACED_LOADS} traced fresh loads (a trace slows the page: shares, not times):` +
          "\n  start: navigation until the start's update check is done (the sign-in card's start too); render: the sign-in," +
          "\n  the signed-in window's code and its render, to the element in the DOM; paint: to the frame that shows it." +
          "\n  The preview's script is its sample server; its pretend network's waits are idle time.",
      );
      for (const [name, query] of [['game page (fresh sign-in)', '/?signedin'], ['  its answers at once', '/?signedin&instant']]) {
        printFirstRender(name, await traceFirstRender(browser, pageOrigin + query, '.action-area', TRACED_LOADS, previewFiles));
      }
      console.log(`  ${machine().replace(/.*; /, '')}`);
    } finally {
      bare.close();
      await browser.close();
      pageServer.close();
      trivialServer.close();
    }
  } finally {
    rmSync(dist, { recursive: true, force: true });
    rmSync(trivial, { recursive: true, force: true });
  }
}

await main();
