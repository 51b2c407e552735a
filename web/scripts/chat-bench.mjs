// The chat benchmark: in one Chromium run, the chat window holding as many messages as the main
// window's store keeps (2,000 in a direct conversation, 400 after a live message, 100 in the
// global channel) beside a direct conversation of 100 (first render, and the re-render after one
// new message, with their ratios), the rows drawn, the JS heap and the renderer's memory of each,
// and the build time and size of a 2,000-message snapshot in the main window's store. Prints
// figures; asserts nothing.
// Run from web/: npm run bench:chat
import { execFile } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { availableParallelism, tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { chromium } from 'playwright-core';
import { serve } from './benchServe.mjs';

const WEB = fileURLToPath(new URL('..', import.meta.url));
// The first is the one the others are compared with.
const CASES = [
  { count: 100, channel: 'dm' },
  { count: 100, channel: 'global' },
  { count: 400, channel: 'dm' },
  { count: 2_000, channel: 'dm' },
];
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

// One fresh page holding one case: its first render and `ADDS` new messages; with `memory`, what
// the page holds afterwards.
async function measureRound(browser, browserSession, origin, { count, channel }, memory) {
  const page = await browser.newPage({ viewport: { width: 880, height: 620 } });
  await page.goto(`${origin}/index.html`);
  await page.waitForFunction(() => 'chatBench' in window);
  const first = await page.evaluate(([n, c]) => window.chatBench.firstRender(n, c), [count, channel]);
  const again = [];
  for (let i = 0; i < ADDS; i++) again.push(await page.evaluate(() => window.chatBench.addOne()));
  let held = null;
  if (memory) {
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('HeapProfiler.collectGarbage');
    await cdp.send('Performance.enable');
    const { metrics } = await cdp.send('Performance.getMetrics');
    const metric = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
    held = {
      heap: metric('JSHeapUsedSize'),
      nodes: metric('Nodes'),
      rows: await page.evaluate(() => window.chatBench.shownRows()),
      pss: await rendererPss(browserSession),
    };
  }
  await page.close();
  return { first, again, held };
}

// The cases take turns round by round, after one round that warms the browser up and counts for
// none, so the case measured first pays no more of the browser's start than the others.
async function measureCases(browser, browserSession, origin) {
  for (const c of CASES) await measureRound(browser, browserSession, origin, c, false);
  const results = CASES.map((c) => ({ ...c, first: [], again: [], memory: null }));
  for (let round = 0; round < ROUNDS; round++) {
    for (const r of results) {
      const { first, again, held } = await measureRound(browser, browserSession, origin, r, round === ROUNDS - 1);
      r.first.push(first);
      r.again.push(...again);
      if (held) r.memory = held;
    }
  }
  return results.map((r) => ({ ...r, first: median(r.first), again: median(r.again) }));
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
    const results = await measureCases(browser, browserSession, origin);

    const page = await browser.newPage();
    await page.goto(`${origin}/index.html`);
    await page.waitForFunction(() => 'chatBench' in window);
    const snap = await page.evaluate((n) => window.chatBench.snapshotFigures(n, 30), SNAPSHOT_MESSAGES);
    await page.close();

    const load = readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
    const cpu = /^model name\s*:\s*(.*)$/m.exec(readFileSync('/proc/cpuinfo', 'utf8'))?.[1] ?? 'unknown CPU';
    console.log(`machine: ${cpu}, ${availableParallelism()} cores; load average ${load}`);
    console.log(`Chromium ${browser.version()}; medians of ${ROUNDS} fresh pages per case, taking turns after a warm-up round, ${ADDS} new messages each, at 880 x 620`);
    console.log('conversation       first render   one new message   rows drawn   DOM nodes   JS heap     renderer PSS');
    for (const r of results) {
      const name = `${r.channel} ${r.count}`;
      console.log(
        `${name.padEnd(15)}   ${ms(r.first).padStart(12)}   ${ms(r.again).padStart(15)}   ${String(r.memory.rows).padStart(10)}   ${String(r.memory.nodes).padStart(9)}   ${mib(r.memory.heap).padStart(9)}   ${mib(r.memory.pss).padStart(12)}`,
      );
    }
    const [base, ...others] = results;
    for (const r of others) {
      console.log(
        `ratio ${r.channel} ${r.count} / ${base.channel} ${base.count}: first render ${(r.first / base.first).toFixed(2)}x, one new message ${(r.again / base.again).toFixed(2)}x, JS heap ${(r.memory.heap / base.memory.heap).toFixed(2)}x, renderer PSS ${(r.memory.pss / base.memory.pss).toFixed(2)}x`,
      );
    }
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
