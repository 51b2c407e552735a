// The shared components in Chromium, on the development gallery page (built once per run).
import { beforeAll, describe, expect, inject, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { chromiumSuite } from './suite';

const WEB = join(__dirname, '../..');
const SHOTS = join(WEB, 'test-results/ui');

describe('shared components in Chromium', () => {
  const suite = chromiumSuite({ root: 'galleryDist', shots: SHOTS });
  // One page for the whole run: a new page costs seconds on a busy machine, a load does not.
  let shared: Page;

  beforeAll(async () => {
    shared = await suite.browser.newPage();
  });

  async function open(scene: string, size = { width: 1600, height: 900 }, reducedMotion: 'reduce' | 'no-preference' = 'no-preference') {
    const page = shared;
    await page.setViewportSize(size);
    await page.emulateMedia({ reducedMotion });
    await page.goto(`${suite.server.origin}/index.html?scene=${scene}`);
    await page.waitForSelector('#root > *');
    // Measure only once the fonts are in: a face that arrives later changes line heights.
    await page.evaluate(async () => {
      await document.fonts.ready;
      await new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok)));
    });
    return page;
  }

  // A box once its entrance animations have finished and it has placed itself: on a busy machine
  // the first frames still show it scaled or before it measured its rows.
  const settledBox = async (page: Page, selector: string) => {
    await page.waitForFunction(
      (sel) => {
        const el = document.querySelector(sel);
        return !!el && el.getAnimations({ subtree: true }).every((a) => a.playState !== 'running');
      },
      selector,
      { timeout: 10_000 },
    );
    let last = await box(page, selector);
    for (let i = 0; i < 20; i++) {
      await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
      const next = await box(page, selector);
      if (next.x === last.x && next.y === last.y && next.width === last.width && next.height === last.height) break;
      last = next;
    }
    return last;
  };

  // Boxes sit on fractional pixels; a position "at" an edge may differ from it by under a pixel.
  const SUBPIXEL = 1;

  // Pages from `open` are the shared one: leave it for the next test.
  const done = async (page: Page) => {
    if (page !== shared) await page.close();
  };

  const box = async (page: Page, selector: string) => {
    const b = await page.locator(selector).first().boundingBox();
    if (!b) throw new Error(`no box for ${selector}`);
    return b;
  };

  it('loads both bundled families and renders text with them, fetching nothing outside', async () => {
    const page = await suite.browser.newPage({ viewport: { width: 1600, height: 900 } });
    const foreign: string[] = [];
    page.on('request', (r) => {
      if (!r.url().startsWith(suite.server.origin)) foreign.push(r.url());
    });
    await page.goto(`${suite.server.origin}/index.html?scene=style`);
    await page.waitForSelector('[data-testid="body-700"]');
    const loaded = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].filter((f) => f.status === 'loaded').map((f) => `${f.family.replace(/"/g, '')} ${f.weight}`);
    });
    for (const face of ['Montserrat 600', 'Montserrat 700', 'Noto Sans 400', 'Noto Sans 600', 'Noto Sans 700']) {
      expect(loaded).toContain(face);
    }

    // What the renderer actually drew each sample with (no fallback face).
    const cdp = await page.context().newCDPSession(page);
    await cdp.send('DOM.enable');
    await cdp.send('CSS.enable');
    const { root } = await cdp.send('DOM.getDocument');
    for (const [id, family] of [
      ['display-700', 'Montserrat'],
      ['display-600', 'Montserrat'],
      ['body-400', 'Noto Sans'],
      ['body-600', 'Noto Sans'],
      ['body-700', 'Noto Sans'],
    ]) {
      const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: `[data-testid="${id}"]` });
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      const main = [...fonts].sort((a, b) => b.glyphCount - a.glyphCount)[0];
      // The files name their instance ("Montserrat Thin" for the variable master), so match the family.
      expect(main.isCustomFont, id).toBe(true);
      expect(main.familyName.startsWith(family), `${id}: ${main.familyName}`).toBe(true);
    }
    // Cyrillic, Greek and Devanagari in the body line, and Cyrillic in the heading, come from the
    // bundled subsets too: the build keeps them in families of their own that the stacks name.
    for (const [id, family] of [
      ['body-400', 'Noto Sans'],
      ['display-700', 'Montserrat'],
    ]) {
      const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector: `[data-testid="${id}"]` });
      const { fonts } = await cdp.send('CSS.getPlatformFontsForNode', { nodeId });
      expect(fonts.every((f) => f.isCustomFont && f.familyName.startsWith(family)), JSON.stringify(fonts)).toBe(true);
    }
    expect(foreign).toEqual([]);
    await done(page);
  });

  it('ships a licence list of the runtime packages only', () => {
    const text = readFileSync(join(inject('galleryDist'), 'licences.txt'), 'utf8');
    for (const name of ['@fontsource/montserrat', '@fontsource/noto-sans', 'react', 'react-dom', 'scheduler', 'zustand']) {
      expect(text).toMatch(new RegExp(`^${name.replace('/', '\\/')} \\d`, 'm'));
    }
    expect(text).toContain('SIL OPEN FONT LICENSE');
    expect(text).not.toMatch(/^(vite|vitest|playwright-core|typescript) /m);
  });

  it('a list near the bottom edge opens upward and stays inside the window', async () => {
    for (const size of [{ width: 1600, height: 900 }, { width: 1000, height: 640 }]) {
      const page = await open('menus', size);
      await page.click('button[aria-label="Bottom Language"]');
      const list = await box(page, '[role="listbox"][aria-label="Bottom Language"]');
      const button = await box(page, 'button[aria-label="Bottom Language"]');
      expect(list.y + list.height).toBeLessThanOrEqual(button.y);
      expect(list.y).toBeGreaterThanOrEqual(6);
      // The top one opens downward.
      await page.click('button[aria-label="Top Language"]');
      const top = await box(page, '[role="listbox"][aria-label="Top Language"]');
      const topButton = await box(page, 'button[aria-label="Top Language"]');
      expect(top.y).toBeGreaterThanOrEqual(topButton.y + topButton.height);
      await done(page);
    }
  });

  it('a press inside a list opened from a popover menu keeps the menu open; outside closes it', async () => {
    const page = await open('menus');
    await page.click('[data-testid="account"]');
    await page.click('button[aria-label="Menu Language"]');
    await page.click('[role="listbox"][aria-label="Menu Language"] [role="option"]:has-text("Deutsch")');
    await page.waitForSelector('[role="listbox"][aria-label="Menu Language"]', { state: 'detached' });
    expect(await page.locator('[data-testid="account-menu"]').isVisible()).toBe(true);
    expect(await page.locator('button[aria-label="Menu Language"]').textContent()).toBe('Deutsch');
    await page.mouse.click(1500, 300);
    await page.waitForSelector('[data-testid="account-menu"]', { state: 'detached' });
    await done(page);
  });

  it('Escape in a dropdown inside a modal closes only the list', async () => {
    const page = await open('dialogs');
    await page.click('[data-testid="open-modal"]');
    await page.click('.modal button[aria-label="Dialog Language"]');
    await page.waitForSelector('[role="listbox"]');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[role="listbox"]', { state: 'detached' });
    expect(await page.locator('.modal.modal-tour').isVisible()).toBe(true);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.modal', { state: 'detached' });
    await done(page);
  });

  it('the context menu closes on wheel, window blur and resize', async () => {
    const page = await open('menus');
    const menu = '.ctx-menu';
    const openMenu = async () => {
      const zone = await box(page, '[data-testid="zone"]');
      await page.mouse.click(zone.x + 40, zone.y + 30, { button: 'right' });
      await page.waitForSelector(menu);
    };
    await openMenu();
    await page.mouse.wheel(0, 120);
    await page.waitForSelector(menu, { state: 'detached' });
    await openMenu();
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    await page.waitForSelector(menu, { state: 'detached' });
    await openMenu();
    await page.setViewportSize({ width: 1500, height: 880 });
    await page.waitForSelector(menu, { state: 'detached' });
    await done(page);
  });

  it('the context menu and its submenu turn back at the window edges', async () => {
    const size = { width: 1000, height: 640 };
    const page = await open('menus', size);
    await page.evaluate(() => {
      const zone = document.querySelector('[data-testid="zone"]') as HTMLElement;
      Object.assign(zone.style, { position: 'fixed', right: '0', bottom: '0', width: '300px', height: '200px' });
    });
    await page.mouse.click(size.width - 10, size.height - 10, { button: 'right' });
    await page.waitForSelector('.ctx-menu');
    const m = await settledBox(page, '.ctx-menu');
    expect(m.x + m.width).toBeLessThanOrEqual(size.width - 6 + SUBPIXEL);
    expect(m.y + m.height).toBeLessThanOrEqual(size.height - 6 + SUBPIXEL);
    expect(Math.round(m.x + m.width)).toBe(size.width - 10);
    await page.hover('.ctx-item:has-text("Manage")');
    await page.waitForSelector('.ctx-sub');
    const sub = await settledBox(page, '.ctx-sub');
    expect(sub.x + sub.width).toBeLessThanOrEqual(m.x + 1);
    expect(sub.y + sub.height).toBeLessThanOrEqual(size.height - 6 + 0.5);
    await done(page);
  });

  it('text fields get Cut/Copy/Paste/Select All with the locks of their kind', async () => {
    const page = await open('menus');
    const states = async (testId: string) => {
      await page.click(`[data-testid="${testId}"]`);
      await page.keyboard.press('Control+A');
      await page.click(`[data-testid="${testId}"]`, { button: 'right' });
      await page.waitForSelector('.ctx-menu');
      const s = await page.$$eval('.ctx-item', (items) =>
        Object.fromEntries(items.map((i) => [i.textContent, i.classList.contains('disabled') ? 'off' : 'on'])),
      );
      await page.keyboard.press('Escape');
      await page.waitForSelector('.ctx-menu', { state: 'detached' });
      return s;
    };
    expect(await states('field-plain')).toEqual({ Cut: 'on', Copy: 'on', Paste: 'on', 'Select All': 'on' });
    expect(await states('field-readonly')).toEqual({ Cut: 'off', Copy: 'on', Paste: 'off', 'Select All': 'on' });
    expect(await states('field-password')).toEqual({ Cut: 'off', Copy: 'off', Paste: 'on', 'Select All': 'on' });
    // Select All from the menu keeps working after the menu took the press.
    await page.click('[data-testid="field-plain"]');
    await page.click('[data-testid="field-plain"]', { button: 'right' });
    await page.click('.ctx-item:has-text("Select All")');
    const sel = await page.$eval('[data-testid="field-plain"]', (el) => {
      const i = el as HTMLInputElement;
      return [i.selectionStart, i.selectionEnd, document.activeElement === i];
    });
    expect(sel).toEqual([0, 'Editable text'.length, true]);
    await done(page);
  });

  it('a dragged frame keeps 80 px and its title strip on screen; resizing stops at the minimum', async () => {
    const size = { width: 1000, height: 640 };
    const page = await open('dialogs', size);
    const frame = '.dframe.g-frame';
    const drag = async (from: { x: number; y: number }, to: { x: number; y: number }) => {
      await page.mouse.move(from.x, from.y);
      await page.mouse.down();
      await page.mouse.move(to.x, to.y, { steps: 4 });
      await page.mouse.up();
    };
    const start = await settledBox(page, frame);
    const title = await settledBox(page, `${frame} .dframe-title`);
    await drag({ x: title.x + 20, y: title.y + 8 }, { x: -2000, y: title.y + 8 });
    let b = await box(page, frame);
    expect(Math.abs(b.x + b.width - 80)).toBeLessThanOrEqual(SUBPIXEL);
    expect(Math.abs(b.y - start.y)).toBeLessThanOrEqual(SUBPIXEL);

    // Only the right 80 px are on screen: the controls cover the strip there, the head is free.
    const head = await box(page, `${frame} .dframe-head`);
    await drag({ x: head.x + head.width - 30, y: head.y + 10 }, { x: 500, y: 5000 });
    b = await box(page, frame);
    expect(Math.abs(b.y - (size.height - 32))).toBeLessThanOrEqual(SUBPIXEL);
    const strip = await box(page, `${frame} .dframe-strip`);
    await drag({ x: strip.x + 30, y: strip.y + 10 }, { x: 3000, y: -3000 });
    b = await box(page, frame);
    expect(Math.abs(b.x - (size.width - 80))).toBeLessThanOrEqual(SUBPIXEL);
    expect(Math.abs(b.y)).toBeLessThanOrEqual(SUBPIXEL);

    // Controls on the strip are not handles.
    const head2 = await box(page, `${frame} .dframe-head`);
    await drag({ x: head2.x + 20, y: head2.y + 10 }, { x: head2.x - 500, y: head2.y + 150 });
    const before = await box(page, frame);
    const close = await box(page, `${frame} button[aria-label="Maximize"]`);
    await page.mouse.move(close.x + 5, close.y + 5);
    await page.mouse.down();
    await page.mouse.move(close.x + 200, close.y + 200, { steps: 3 });
    await page.mouse.up();
    expect(await box(page, frame)).toEqual(before);

    const grip = await box(page, `${frame} .dframe-grip`);
    await drag({ x: grip.x + 8, y: grip.y + 8 }, { x: grip.x - 600, y: grip.y - 600 });
    b = await box(page, frame);
    expect([Math.round(b.width), Math.round(b.height)]).toEqual([400, 300]);
    const beforeMax = b;

    await page.click(`${frame} button[aria-label="Maximize"]`);
    b = await box(page, frame);
    expect([b.x, b.y, b.width, b.height]).toEqual([0, 0, size.width, size.height]);
    expect(await page.locator(`${frame} .dframe-grip`).count()).toBe(0);
    await page.click(`${frame} button[title="Restore"]`);
    expect(await box(page, frame)).toEqual(beforeMax);
    await done(page);
  });

  it('popovers leave at once under reduced motion, after their exit animation otherwise', async () => {
    const layerAfterEscape = async (page: Page) => {
      await page.click('button[aria-label="Top Language"]');
      await page.waitForSelector('[role="listbox"]');
      return page.evaluate(async () => {
        window.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
        await new Promise((r) => requestAnimationFrame(() => r(null)));
        const layer = document.querySelector('#overlay .pop-layer');
        return layer ? layer.className : 'gone';
      });
    };
    const reduced = await open('menus', undefined, 'reduce');
    expect(await layerAfterEscape(reduced)).toBe('gone');
    await done(reduced);
    const normal = await open('menus');
    expect(await layerAfterEscape(normal)).toBe('pop-layer closing');
    await normal.waitForSelector('#overlay .pop-layer', { state: 'detached' });
    await done(normal);
  });

  it('screenshots of every scene at 1600x900 and 1000x640', { timeout: 240_000 }, async () => {
    for (const size of [{ width: 1600, height: 900 }, { width: 1000, height: 640 }]) {
      const tag = `${size.width}x${size.height}`;
      const shot = async (page: Page, name: string) => {
        await page.evaluate(() => document.fonts.ready);
        await page.waitForTimeout(400); // entrance animations
        await page.screenshot({ path: join(SHOTS, `${name}-${tag}.png`) });
      };
      for (const scene of ['style', 'icons', 'avatars']) {
        const page = await open(scene, size);
        await page.waitForFunction(() => [...document.images].every((i) => i.complete));
        await shot(page, scene);
        await done(page);
      }
      let page = await open('menus', size);
      await page.click('button[aria-label="Bottom Language"]');
      await shot(page, 'menus-bottom-dropdown');
      await page.mouse.click(size.width / 2, 40);
      await page.click('[data-testid="account"]');
      await page.click('button[aria-label="Menu Language"]');
      await shot(page, 'menus-nested-dropdown');
      await page.mouse.click(size.width - 20, 60);
      const zone = await box(page, '[data-testid="zone"]');
      await page.mouse.click(zone.x + 60, zone.y + 20, { button: 'right' });
      await page.hover('.ctx-item:has-text("Manage")');
      await shot(page, 'menus-context-submenu');
      await page.keyboard.press('Escape');
      await page.click('[data-testid="field-readonly"]', { clickCount: 2 });
      await page.click('[data-testid="field-readonly"]', { button: 'right' });
      await shot(page, 'menus-text-field');
      await done(page);

      page = await open('dialogs', size);
      await shot(page, 'dialogs-frame');
      await page.click('[data-testid="open-modal"]');
      await page.click('.modal button[aria-label="Dialog Language"]');
      await shot(page, 'dialogs-modal-dropdown');
      await page.keyboard.press('Escape');
      await page.keyboard.press('Escape');
      await page.click('[data-testid="toggle-frame"]');
      await page.click('[data-testid="open-avatar"]');
      await shot(page, 'dialogs-avatar-frame');
      await done(page);

      page = await open('native', size);
      await shot(page, 'native-frame');
      await done(page);
    }
  });
});
