// The settings dialog in the built page outside the shell, on the preview's sample world, in
// Chromium with its fake media devices: every section at both window sizes, the speed text's
// focus, the sections without a reset, key capture, the voice section, the release channel states
// of the pre-release demo and the notices. Screenshots go to test-results/settings.

import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { chromiumSuite } from './suite';

const SHOTS = join(__dirname, '../../test-results/settings');
const BIG = { width: 1600, height: 900 };
const SMALL = { width: 1000, height: 640 };
const SECTIONS = [
  ['app', 'App'],
  ['downloads', 'Downloads'],
  ['games', 'Game Settings'],
  ['channels', 'Release Channels'],
  ['friends', 'Friends & Chat'],
  ['voice', 'Voice Chat'],
  ['notifications', 'Notifications'],
  ['about', 'About'],
] as const;

describe('settings dialog in the preview', () => {
  const suite = chromiumSuite({ shots: SHOTS, args: ['--use-fake-device-for-media-stream', '--use-fake-ui-for-media-stream'] });

  async function signedIn(query: string, size = BIG, prefs?: Record<string, unknown>): Promise<{ page: Page; errors: string[]; outside: string[] }> {
    const context = await suite.browser.newContext({ viewport: size });
    await context.grantPermissions(['microphone'], { origin: suite.server.origin });
    const page = await context.newPage();
    const errors: string[] = [];
    const outside: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('request', (r) => {
      if (!r.url().startsWith(suite.server.origin + '/') && !/^(blob|data):/.test(r.url())) outside.push(r.url());
    });
    if (prefs) {
      await page.addInitScript((p) => {
        if (!localStorage.getItem('tw.prefs')) localStorage.setItem('tw.prefs', JSON.stringify(p));
      }, { v: 2, ...prefs });
    }
    await page.goto(suite.server.origin + '/' + query, { waitUntil: 'domcontentloaded' });
    await page.click('text=Log in with Tarnwick');
    await page.waitForSelector('[aria-label="Tarnwick menu"]');
    await page.evaluate(() => document.fonts.ready);
    return { page, errors, outside };
  }

  const dialog = (page: Page) => page.getByRole('dialog', { name: 'Settings' });
  const shot = (page: Page, name: string) => page.screenshot({ path: join(SHOTS, `${name}.png`) });

  async function openSettings(page: Page) {
    await page.click('[aria-label="Tarnwick menu"]');
    await page.getByRole('menuitem', { name: 'Settings' }).click();
    await dialog(page).waitFor();
  }

  async function showSection(page: Page, label: string) {
    await dialog(page).getByRole('button', { name: label, exact: true }).click();
    await page.waitForFunction((l) => document.querySelector('.settings-tab.active')?.textContent === l, label);
  }

  it.each([
    ['1600x900', BIG],
    ['1000x640', SMALL],
  ])('every section at %s, inside the window, with a reset only where one belongs', async (name, size) => {
    const { page, errors, outside } = await signedIn('?freeze&state=installed&tab=game', size);
    await openSettings(page);
    for (const [id, label] of SECTIONS) {
      await showSection(page, label);
      await page.waitForTimeout(250);
      const box = (await page.locator('.settings-dialog').boundingBox())!;
      expect(box.x).toBeGreaterThanOrEqual(0);
      expect(box.y).toBeGreaterThanOrEqual(0);
      expect(box.x + box.width).toBeLessThanOrEqual(size.width);
      expect(box.y + box.height).toBeLessThanOrEqual(size.height);
      const reset = await dialog(page).getByRole('button', { name: 'Reset to Defaults' }).count();
      expect([id, reset]).toEqual([id, id === 'about' || id === 'channels' ? 0 : 1]);
      await shot(page, `${id}-${name}`);
    }
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
    await page.context().close();
  });

  it('the speed text opens the download limits, brings the row into view, focuses its field and flashes it once', async () => {
    const { page } = await signedIn('?freeze&state=downloading&tab=game', SMALL);
    await page.evaluate(() => {
      (window as unknown as { flashes: number }).flashes = 0;
      document.addEventListener('animationstart', (e) => {
        if (e.animationName === 'set-flash') (window as unknown as { flashes: number }).flashes++;
      }, true);
    });
    await page.click('.speed-limit');
    await dialog(page).waitFor();
    await page.waitForFunction(() => document.activeElement?.id === 'set-limitLatest');
    // The smooth scroll ends with the row inside the scrolled body.
    await page.waitForFunction(() => {
      const body = document.querySelector('.settings-body')!.getBoundingClientRect();
      const row = document.querySelector('[data-limit="limitLatest"]')!.getBoundingClientRect();
      return row.top >= body.top && row.bottom <= body.bottom;
    });
    await page.waitForTimeout(200);
    await shot(page, 'speed-focus-1000x640');
    await page.waitForFunction(() => !document.querySelector('.set-flash'), null, { timeout: 10_000 });
    expect(await page.evaluate(() => (window as unknown as { flashes: number }).flashes)).toBe(1);
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });
    await openSettings(page);
    await showSection(page, 'Downloads');
    await page.waitForTimeout(500);
    expect(await page.evaluate(() => (window as unknown as { flashes: number }).flashes)).toBe(1);
    await page.context().close();
  });

  it('Voice Chat with fake devices: the names after the probe, the meter, the test-sound note, key capture and the mute key', async () => {
    const { page, errors } = await signedIn('?freeze&tab=home', BIG, { voiceOut: 'no-such-speaker' });
    await openSettings(page);
    await showSection(page, 'Voice Chat');
    const inputs = dialog(page).getByRole('combobox', { name: 'Input device' });
    // Outside the shell the page asks only when told to.
    const show = dialog(page).getByRole('button', { name: 'Show My Microphones' });
    if (await show.count()) await show.click();
    await page.waitForFunction(() =>
      [...(document.querySelector('select[aria-label="Input device"]') as HTMLSelectElement).options].some((o) => /Fake/.test(o.text)),
    );
    const names = await inputs.locator('option').allTextContents();
    expect(names[0]).toMatch(/^System default \(.+\)$/);
    expect(await dialog(page).getByRole('button', { name: 'Show My Microphones' }).count()).toBe(0);

    await dialog(page).getByRole('button', { name: 'Test Microphone' }).click();
    await page.waitForFunction(() => Number(document.querySelector('[role="meter"]')!.getAttribute('aria-valuenow')) > 0, null, { timeout: 15_000 });
    await shot(page, 'voice-testing-1600x900');
    await dialog(page).getByRole('button', { name: 'Stop Testing' }).click();
    expect(await page.getAttribute('[role="meter"]', 'aria-valuenow')).toBe('0');

    await dialog(page).getByRole('button', { name: 'Play Test Sound' }).click();
    await dialog(page).getByText('The test sound could not be played on that device.').waitFor();

    await dialog(page).getByRole('button', { name: 'Toggle mute key' }).click();
    await page.keyboard.press('Escape');
    expect(await dialog(page).count()).toBe(1);
    expect(await dialog(page).getByRole('button', { name: 'Toggle mute key' }).textContent()).toBe('Click to set');
    await dialog(page).getByRole('button', { name: 'Toggle mute key' }).click();
    await page.keyboard.press('KeyM');
    expect(await dialog(page).getByRole('button', { name: 'Toggle mute key' }).textContent()).toBe('M');
    const line = dialog(page).getByTestId('voice-state');
    expect(await line.textContent()).toBe('Your microphone is open');
    await page.keyboard.press('KeyM');
    expect(await line.textContent()).toBe('Muted');
    await line.scrollIntoViewIfNeeded();
    await shot(page, 'voice-muted-1600x900');
    await page.keyboard.press('KeyM');
    expect(await line.textContent()).toBe('Your microphone is open');
    // Out of the section, Escape is the dialog's again.
    await showSection(page, 'App');
    await page.keyboard.press('Escape');
    await dialog(page).waitFor({ state: 'detached' });
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('the release channel states of the pre-release demo', async () => {
    const demos = [
      ['downloading', 'Downloading 2.16.0', 'Pause'],
      ['paused', '2.16.0 paused', 'Resume'],
      ['downloaded', '2.16.0 is downloaded', null],
      ['applying', 'Switching to 2.16.0', null],
      ['error', 'Pre-release download failed', 'Try again'],
      ['available', null, null],
    ] as const;
    const { page, errors } = await signedIn('?freeze&pre=downloading&tab=game', SMALL);
    for (const [pre, line, button] of demos) {
      if (pre !== 'downloading') {
        await page.goto(`${suite.server.origin}/?freeze&pre=${pre}&tab=game`, { waitUntil: 'domcontentloaded' });
        await page.click('text=Log in with Tarnwick');
        await page.waitForSelector('[aria-label="Tarnwick menu"]');
      }
      await openSettings(page);
      await showSection(page, 'Release Channels');
      const card = dialog(page).locator('.set-card').first();
      await card.waitFor();
      if (line === null) {
        // The offer shows once the stage store has read the version lines; counting before then
        // would race it.
        const offer = card.getByRole('button', { name: /^Download .* now$/ });
        await offer.waitFor();
        expect(await offer.count()).toBe(1);
        expect(await card.locator('.set-stage').count()).toBe(0);
      } else {
        expect([pre, await card.locator('.set-stage-line').textContent()]).toEqual([pre, line]);
        const buttons = await card.locator('.set-stage button').allTextContents();
        expect([pre, buttons]).toEqual([pre, button ? [button] : []]);
      }
      await card.locator('.set-stage, .set-button-row').first().scrollIntoViewIfNeeded();
      await shot(page, `channels-pre-${pre}-1000x640`);
    }
    expect(errors).toEqual([]);
    await page.context().close();
  });

  it('the notices scroll by keyboard', async () => {
    const { page } = await signedIn('?freeze&tab=home', SMALL);
    await openSettings(page);
    await showSection(page, 'About');
    const notices = dialog(page).getByLabel('Third party licenses');
    await notices.focus();
    expect(await page.evaluate(() => document.activeElement?.classList.contains('set-notices'))).toBe(true);
    const top = () => notices.evaluate((el) => el.scrollTop);
    expect(await top()).toBe(0);
    // Each Page Down moves the text on; the dialog around it stays where it is.
    const bodyTop = () => page.evaluate(() => document.querySelector('.settings-body')!.scrollTop);
    const bodyBefore = await bodyTop();
    let last = 0;
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press('PageDown');
      await page.waitForFunction((before) => document.querySelector('.set-notices')!.scrollTop > before, last);
      last = await top();
    }
    expect(await bodyTop()).toBe(bodyBefore);
    expect(await notices.textContent()).toContain('==== Fonts ====');
    await shot(page, 'about-notices-scrolled-1000x640');
    await page.context().close();
  });
});
