// The chat benchmark: in one Chromium run, the chat window holding 10,000 messages beside one
// holding 100 (first render, and the re-render after one new message, with their ratios), the JS
// heap and the renderer's memory of each, and the build time and size of a 2,000-message
// snapshot in the main window's store. Prints figures; asserts nothing.
// Run from web/: npm run bench:chat
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';
import { serve } from './benchServe.mjs';

const WEB = fileURLToPath(new URL('..', import.meta.url));
const SIZES = [100, 10_000];
const ROUNDS = 5; // a fresh page each: the first render is a first one every time
const ADDS = 20; // new messages per round
const SNAPSHOT_MESSAGES = 2_000;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const ms = (x) => `${x.toFixed(2)} ms`;
const mib = (bytes) => `${(bytes / 1048576).toFixed(1)} MiB`;

async function build(out) {
  await promisify(execFile)('npx', ['vite', 'build', '-c', 'vite.bench.config.ts', '--outDir', out, '--logLevel', 'error'], { cwd: WEB });
}

// The proportional set size of every renderer process, from /proc (the pages run one at a time).
async function rendererPss(browserSession) {
  const { processInfo } = await browserSession.send('SystemInfo.getProcessInfo');
  let kib = 0;
  for (const p of processInfo.filter((p) => p.type === 'renderer')) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(readFileSync(`/proc/${p.id}/smaps_rollup`, 'utf8'));
      kib += m ? Number(m[1]) : 0;
    } catch {
      // The process ended between the list and the read.
    }
  }
  return kib * 1024;
}

async function measureSize(browser, browserSession, origin, count) {
  const first = [];
  const again = [];
  let memory = null;
  for (let round = 0; round < ROUNDS; round++) {
    const page = await browser.newPage({ viewport: { width: 880, height: 620 } });
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => 'chatBench' in window);
    first.push(await page.evaluate((n) => window.chatBench.firstRender(n), count));
    for (let i = 0; i < ADDS; i++) again.push(await page.evaluate(() => window.chatBench.addOne()));
    if (round === ROUNDS - 1) {
      const cdp = await page.context().newCDPSession(page);
      await cdp.send('HeapProfiler.collectGarbage');
      await cdp.send('Performance.enable');
      const { metrics } = await cdp.send('Performance.getMetrics');
      const metric = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
      memory = {
        heap: metric('JSHeapUsedSize'),
        nodes: metric('Nodes'),
        rows: await page.evaluate(() => window.chatBench.shownRows()),
        pss: await rendererPss(browserSession),
      };
    }
    await page.close();
  }
  return { count, first: median(first), again: median(again), memory };
}

async function main() {
  const out = mkdtempSync(join(tmpdir(), 'tw-chat-bench-'));
  let browser;
  let server;
  try {
    await build(out);
    server = await serve(out);
    const origin = `http://127.0.0.1:${server.address().port}`;
    browser = await chromium.launch({
      executablePath: '/usr/bin/chromium',
      headless: true,
      args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    });
    const browserSession = await browser.newBrowserCDPSession();
    const results = [];
    for (const count of SIZES) results.push(await measureSize(browser, browserSession, origin, count));

    const page = await browser.newPage();
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => 'chatBench' in window);
    const snap = await page.evaluate((n) => window.chatBench.snapshotFigures(n, 30), SNAPSHOT_MESSAGES);
    await page.close();

    console.log(`Chromium ${browser.version()}; medians of ${ROUNDS} fresh pages, ${ADDS} new messages each, at 880 x 620`);
    console.log('messages   first render   one new message   rows drawn   DOM nodes   JS heap     renderer PSS');
    for (const r of results) {
      console.log(
        `${String(r.count).padStart(8)}   ${ms(r.first).padStart(12)}   ${ms(r.again).padStart(15)}   ${String(r.memory.rows).padStart(10)}   ${String(r.memory.nodes).padStart(9)}   ${mib(r.memory.heap).padStart(9)}   ${mib(r.memory.pss).padStart(12)}`,
      );
    }
    const [small, large] = results;
    console.log(
      `ratio ${large.count} / ${small.count}: first render ${(large.first / small.first).toFixed(1)}x, one new message ${(large.again / small.again).toFixed(1)}x, JS heap ${(large.memory.heap / small.memory.heap).toFixed(1)}x, renderer PSS ${(large.memory.pss / small.memory.pss).toFixed(1)}x`,
    );
    console.log(
      `snapshot of ${snap.kept} messages (of ${SNAPSHOT_MESSAGES} received): built in ${ms(median(snap.builds))}, built and serialised in ${ms(median(snap.serialised))} (median of ${snap.builds.length}), ${(snap.bytes / 1024).toFixed(0)} KiB as JSON`,
    );
  } finally {
    await browser?.close();
    server?.close();
    rmSync(out, { recursive: true, force: true });
  }
}

await main();
