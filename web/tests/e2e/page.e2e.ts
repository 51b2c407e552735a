// The built page in Chromium outside the shell: it runs on the in-memory preview, picks its role
// from the query, keeps the browser's own keys away, and never leaves its own origin.
import { describe, expect, inject, it } from 'vitest';
import { readdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { chromiumSuite } from './suite';

const SHOTS = process.env.TW_SHOTS_DIR ?? join(tmpdir(), 'tw-page-shots');
const MAIN_SIZE = { width: 1600, height: 900 };

describe('built page outside the shell', () => {
  const suite = chromiumSuite({ shots: SHOTS });

  /** Opens the page and records every request that leaves its origin, and every socket. */
  // The main window opens at 1600 x 900; the others are smaller.
  async function open(query: string, viewport = { width: 1000, height: 640 }) {
    const page = await suite.browser.newPage({ viewport });
    const outside: string[] = [];
    const sockets: string[] = [];
    page.on('request', (r) => {
      if (!r.url().startsWith(suite.server.origin + '/')) outside.push(r.url());
    });
    page.on('websocket', (ws) => sockets.push(ws.url()));
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(suite.server.origin + '/' + query);
    await page.waitForSelector('html[data-backend="preview"] #root > *');
    return { page, outside, sockets, errors };
  }

  async function shot(page: Page, name: string) {
    await page.screenshot({ path: join(SHOTS, `${name}.png`) });
  }

  it('ships each font face once, as woff2', () => {
    const assets = join(inject('pageDist'), 'assets');
    const files = readdirSync(assets);
    const fonts = files.filter((f) => /\.(woff2?|ttf|otf|eot)$/.test(f));
    expect(fonts.length).toBeGreaterThan(0);
    expect(fonts.filter((f) => !f.endsWith('.woff2'))).toEqual([]);
    for (const css of files.filter((f) => f.endsWith('.css'))) {
      expect(readFileSync(join(assets, css), 'utf8')).not.toMatch(/format\(["']?woff["']?\)/);
    }
    // The sign-in screen's two faces travel inside the style sheet, once each.
    expect(fonts.filter((f) => /^(montserrat-latin-700|noto-sans-latin-400)-normal/.test(f))).toEqual([]);
    const sheets = files.filter((f) => f.endsWith('.css')).map((f) => readFileSync(join(assets, f), 'utf8'));
    expect(sheets.join('').match(/url\(data:font\/woff2;base64,/g)).toHaveLength(2);
    // Only the Latin faces carry the families' own names; the other scripts' faces have theirs.
    const families = new Map<string, Set<boolean>>();
    for (const rule of sheets.join('').match(/@font-face\s*\{[^}]*\}/g) ?? []) {
      const family = /font-family:\s*["']?([^;"']+)/.exec(rule)?.[1] ?? '';
      const latin = /unicode-range:\s*U\+(\?\?|0{0,4}-0{0,2}FF)[,;}]/i.test(rule);
      families.set(family, (families.get(family) ?? new Set()).add(latin));
    }
    expect(Object.fromEntries([...families].map(([family, latin]) => [family, [...latin]]))).toEqual({
      Montserrat: [true],
      'Montserrat Scripts': [false],
      'Noto Sans': [true],
      'Noto Sans Scripts': [false],
    });
  });

  it('draws the sign-in heading in its font without fetching a font file, and the signed-in code only once a sign-in starts', async () => {
    const page = await suite.browser.newPage({ viewport: MAIN_SIZE });
    const requests: string[] = [];
    page.on('request', (r) => requests.push(new URL(r.url()).pathname));
    await page.goto(suite.server.origin + '/');
    await page.waitForSelector('.login-card h1');
    expect(await page.evaluate(() => document.fonts.check('700 24px Montserrat', 'Tarnwick Games'))).toBe(true);
    await page.waitForFunction(() => document.fonts.status === 'loaded');
    const family = await page.$eval('.login-card h1', (h) => getComputedStyle(h).fontFamily);
    expect(family).toMatch(/^"?Montserrat/);
    expect(requests.filter((r) => r.endsWith('.woff2'))).toEqual([]);
    // A window that stays signed out never holds the signed-in code; a sign-in that starts
    // fetches it while the player signs in.
    const fetched = () =>
      page.evaluate(() => performance.getEntriesByType('resource').some((e) => /signedInWindow-[^/]*\.js$/.test(e.name)));
    await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, 300)))));
    expect(await fetched()).toBe(false);
    await page.click('text=Log in with Tarnwick');
    await page.waitForFunction(() => performance.getEntriesByType('resource').some((e) => /signedInWindow-[^/]*\.js$/.test(e.name)));
    await page.close();
  });

  it.each([
    ['', 'main', 'Tarnwick Games'],
    ['?chat', 'chat', 'Connecting to Tarnwick...'],
    ['?chat=&fw=friends', 'friends', 'Friends'],
    ['?fw=addFriend', 'addFriend', 'Add a Friend'],
    ['?fw=sentRequests', 'sentRequests', 'Sent Friend Requests'],
    ['?fw=unknown', 'main', 'Tarnwick Games'],
  ])('%j opens the %s role', async (query, role, heading) => {
    const { page, outside, sockets, errors } = await open(query, role === 'main' ? MAIN_SIZE : undefined);
    expect(await page.getAttribute('html', 'data-role')).toBe(role);
    if (role === 'main') expect(await page.textContent('h1')).toBe(heading);
    else if (role === 'chat') expect(await page.textContent('.chat-connecting')).toBe(heading);
    else {
      // A pop-out without a main page beside it waits for one.
      expect(await page.getAttribute('[role="dialog"]', 'aria-label')).toBe(heading);
      expect(await page.textContent('.widget-connecting')).toBe('Connecting to Tarnwick...');
    }
    if (query === '' || query === '?chat' || query === '?chat=&fw=friends') await shot(page, role);
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
    expect(sockets).toEqual([]);
    await page.close();
  });

  it('signs in on the preview account, with every request on its own origin', async () => {
    const { page, outside, sockets } = await open('?realcards&news&mirror', MAIN_SIZE);
    await page.click('text=Log in with Tarnwick');
    await page.waitForSelector('.app[data-tab]');
    await page.click('.topbar button:has-text("HOME")');
    expect(await page.textContent('.home-welcome')).toMatch(/^Welcome back, \S+$/);
    await shot(page, 'main-signed-in');
    expect(outside).toEqual([]);
    expect(sockets).toEqual([]);
    await page.close();
  });

  it('"signedin" starts with a fresh sign-in, whose first render finds the signed-in faces in', async () => {
    const page = await suite.browser.newPage({ viewport: MAIN_SIZE });
    // Read as the signed-in window comes into the DOM, before any frame has drawn it.
    await page.addInitScript(() => {
      const w = window as unknown as { facesIn?: boolean[] };
      const watch = new MutationObserver(() => {
        if (!document.querySelector('.app[data-tab]')) return;
        watch.disconnect();
        w.facesIn = ['600 13px "Noto Sans"', '700 13px "Noto Sans"'].map((face) => document.fonts.check(face, 'Tarnwick Games'));
      });
      watch.observe(document, { childList: true, subtree: true });
    });
    await page.goto(suite.server.origin + '/?signedin');
    await page.waitForSelector('.app[data-tab]');
    expect(await page.evaluate(() => (window as unknown as { facesIn?: boolean[] }).facesIn)).toEqual([true, true]);
    await page.close();
  });

  it('blocks the browser keys and Ctrl+wheel zoom, and keeps copy and paste', async () => {
    const { page } = await open('?chat');
    await page.evaluate(() => {
      const w = window as unknown as { reached: string[]; zoomPrevented: boolean[] };
      w.reached = [];
      w.zoomPrevented = [];
      document.addEventListener('keydown', (e) => {
        if (['Control', 'Shift', 'Alt', 'Meta'].includes(e.key)) return;
        w.reached.push(`${e.ctrlKey ? 'Ctrl+' : ''}${e.shiftKey ? 'Shift+' : ''}${e.altKey ? 'Alt+' : ''}${e.key}`);
      });
      window.addEventListener('wheel', (e) => w.zoomPrevented.push(e.defaultPrevented));
    });
    for (const k of ['Control+f', 'Control+Shift+I', 'Control+r', 'F5', 'F12', 'Control+p', 'Control+Equal', 'Control+Alt+f', 'Control+c', 'Control+a']) {
      await page.keyboard.press(k);
    }
    expect(await page.evaluate(() => (window as unknown as { reached: string[] }).reached)).toEqual([
      'Ctrl+Alt+f',
      'Ctrl+c',
      'Ctrl+a',
    ]);
    await page.mouse.move(200, 200);
    await page.keyboard.down('Control');
    await page.mouse.wheel(0, -200);
    await page.keyboard.up('Control');
    await page.mouse.wheel(0, 200);
    await page.waitForFunction(() => (window as unknown as { zoomPrevented: boolean[] }).zoomPrevented.length >= 2);
    expect(await page.evaluate(() => (window as unknown as { zoomPrevented: boolean[] }).zoomPrevented)).toEqual([true, false]);
    // The page was not reloaded by Ctrl+R or F5.
    expect(await page.evaluate(() => (window as unknown as { reached?: string[] }).reached !== undefined)).toBe(true);
    await page.close();
  });
});
