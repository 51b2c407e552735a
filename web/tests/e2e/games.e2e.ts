// The games store in the built page outside the shell: the address's demonstration keys put a
// game in each install phase, stage and pre-release state, and a simulated install runs to its end
// from the install dialog.
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { chromiumSuite } from './suite';

describe('games in the preview', () => {
  const suite = chromiumSuite();

  async function signedIn(query: string, clock = false): Promise<{ page: Page; outside: string[] }> {
    const page = await suite.browser.newPage({ viewport: { width: 1600, height: 900 } });
    const outside: string[] = [];
    page.on('request', (r) => {
      if (!r.url().startsWith(suite.server.origin + '/')) outside.push(r.url());
    });
    if (clock) await page.clock.install();
    await page.goto(suite.server.origin + '/' + query);
    if (clock) await page.clock.runFor(1000);
    await page.click('text=Log in with Tarnwick');
    if (clock) await page.clock.runFor(2000);
    await page.waitForSelector('.app[data-tab]');
    return { page, outside };
  }

  // The game page shows the shown game's action area; its attributes carry the store's state.
  const row = (game: string) => `.action-area[data-game="${game}"]`;

  it.each([
    'not_installed',
    'downloading',
    'updating',
    'paused',
    'verifying',
    'moving',
    'installed',
    'update_available',
    'launching',
    'playing',
    'uninstalling',
  ])('"state=%s" shows that phase', async (phase) => {
    const { page, outside } = await signedIn(`?freeze&game=cf1&state=${phase}`);
    await page.waitForSelector(`${row('cf1')}[data-phase="${phase}"]`);
    expect(outside).toEqual([]);
    await page.close();
  });

  it.each([
    ['state=downloading&stage=verifying', 'initializing', null],
    ['state=downloading&stage=transfer', 'transfer', null],
    ['state=paused&by=game', 'paused', 'game'],
    ['state=paused', 'paused', 'user'],
    ['state=verifying', 'checking', null],
    ['state=moving', 'moving', null],
  ])('"%s" shows the progress kind %s', async (keys, kind, by) => {
    const { page } = await signedIn(`?freeze&game=brackenmoor&${keys}`);
    await page.waitForSelector(`${row('brackenmoor')}[data-progress="${kind}"]`);
    if (by) expect(await page.getAttribute(row('brackenmoor'), 'data-by')).toBe(by);
    await page.close();
  });

  it.each([
    ['available', 'available'],
    ['downloading', 'downloading'],
    ['paused&by=game', 'paused'],
    ['waiting', 'downloaded'],
    ['downloaded', 'downloaded'],
    ['applying', 'applying'],
    ['error', 'error'],
  ])('"pre=%s" shows the pre-release as %s', async (pre, kind) => {
    const { page, outside } = await signedIn(`?freeze&game=brackenmoor&pre=${pre}`);
    await page.waitForSelector(`${row('brackenmoor')}[data-pre="${kind}"]`, { timeout: 15_000 });
    expect(outside).toEqual([]);
    await page.close();
  });

  it('"game", "tab", "import" and "found"', async () => {
    let { page } = await signedIn('?freeze&game=cf1&tab=home');
    expect(await page.getAttribute('.app', 'data-tab')).toBe('home');
    expect(await page.getAttribute('.app', 'data-shown')).toBe('cf1');
    await page.close();
    ({ page } = await signedIn('?freeze&import'));
    await page.waitForSelector(`${row('brackenmoor')}[data-phase="verifying"]`);
    await page.close();
    ({ page } = await signedIn('?freeze&found=old'));
    await page.waitForSelector(`${row('brackenmoor')}[data-phase="update_available"]`);
    await page.close();
  });

  it('an install runs to installed through the simulated steps, on the page origin only', async () => {
    const { page, outside } = await signedIn('?game=brackenmoor', true);
    await page.click(`${row('brackenmoor')} button:has-text("Install")`);
    // The install dialog checks the folder first.
    await page.clock.runFor(1000);
    await page.click('.modal-install button:has-text("Start Install"):not([disabled])');
    await page.clock.runFor(1000);
    await page.waitForSelector(`${row('brackenmoor')}[data-phase="downloading"]`);
    await page.clock.runFor(120_000);
    await page.waitForSelector(`${row('brackenmoor')}[data-phase="installed"]`);
    expect(await page.textContent(`${row('brackenmoor')} .play-button`)).toBe('Play');
    expect(outside).toEqual([]);
    await page.close();
  });
  // The controls sit at the bottom of the side column: what comes and goes under them must not
  // lift them, and the install's bubble must not cover the button the pointer moves to.
  it('a note coming and going leaves Play and the gear in place', async () => {
    const { page } = await signedIn('?game=brackenmoor&state=installed', true);
    const top = async () => Math.round((await page.locator(`${row('brackenmoor')} .play-button`).boundingBox())!.y);
    await page.clock.runFor(1000);
    const before = await top();
    await page.click(`${row('brackenmoor')} .side-button[aria-label="Options"]`);
    await page.click('text=Create Desktop Shortcut');
    await page.clock.runFor(500);
    await page.waitForSelector(`${row('brackenmoor')} .notice-line`);
    expect(await top()).toBe(before);
    await page.clock.runFor(30_000);
    await page.waitForSelector(`${row('brackenmoor')} .notice-line`, { state: 'detached' });
    expect(await top()).toBe(before);
    await page.close();
  });

  // A move or a check reports after every MiB copied or file hashed, far more often than a
  // download: the fill must show each value as it comes, not trail it by an easing it restarts.
  it.each(['state=moving', 'state=verifying'])('"%s": the bar shows the percentage while values come fast', async (keys) => {
    const { page } = await signedIn(`?freeze&game=brackenmoor&${keys}`);
    const fill = page.locator(`${row('brackenmoor')} .install-progress .progress > i`);
    const shown = await fill.evaluate(async (i: HTMLElement) => {
      i.style.width = '0%';
      await new Promise((r) => setTimeout(r, 400));
      for (let pct = 1; pct <= 36; pct++) {
        i.style.width = `${pct}%`;
        await new Promise((r) => setTimeout(r, 3));
      }
      return i.getBoundingClientRect().width / i.parentElement!.getBoundingClientRect().width;
    });
    expect(shown).toBeCloseTo(0.36, 2);
    await page.close();
  });

  it("the install's bubble shows for the bar alone and beside it, off the main button", async () => {
    const { page } = await signedIn('?freeze&game=brackenmoor&state=downloading&stage=transfer');
    // Portalled out of the side column, which clips what sticks out of it.
    const bubble = page.locator('#overlay .pop-layer:not(.closing) > .progress-bubble');
    await page.hover(`${row('brackenmoor')} .ip-toggle`);
    await expect.poll(() => bubble.count()).toBe(0);
    await page.hover(`${row('brackenmoor')} .install-progress .progress`);
    await expect.poll(() => bubble.isVisible()).toBe(true);
    expect(await bubble.innerText()).toBe('You can play at 100%\nInstalling required files');
    const shown = (await bubble.boundingBox())!;
    const column = (await page.locator('.gp-side').boundingBox())!;
    // It reaches past the column's edge, where the column would cut it off.
    expect(shown.x + shown.width).toBeGreaterThan(column.x + column.width);
    for (const control of ['.play-button', '.side-button', '.ip-toggle', '.speed-limit']) {
      const box = (await page.locator(`${row('brackenmoor')} ${control}`).boundingBox())!;
      const apart = shown.x >= box.x + box.width || box.x >= shown.x + shown.width || shown.y >= box.y + box.height || box.y >= shown.y + shown.height;
      expect(apart, control).toBe(true);
    }
    await page.close();
  });
});
