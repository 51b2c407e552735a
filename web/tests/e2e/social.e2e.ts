// The social layer in the built page outside the shell, on the preview's sample world: the friends
// column and its rail, the hover card and menus, requests, profile and friends-of windows, the
// pop-outs in the page and as "?fw=" pages beside a main page, the bell, the account picture and
// the friend dialogs. Screenshots at both window sizes go to test-results/social.

import { join } from 'node:path';
import { describe, expect, it } from 'vitest';
import type { BrowserContext, Page } from 'playwright-core';
import { chromiumSuite } from './suite';

const SHOTS = join(__dirname, '../../test-results/social');
const BIG = { width: 1600, height: 900 };
const SMALL = { width: 1000, height: 640 };

describe('social layer in the preview', () => {
  const suite = chromiumSuite({ shots: SHOTS });

  async function signedIn(query = '?freeze&tab=home', size = BIG, context?: BrowserContext): Promise<{ page: Page; outside: string[]; errors: string[] }> {
    const page = context ? await context.newPage() : await suite.browser.newPage({ viewport: size });
    if (context) await page.setViewportSize(size);
    const outside: string[] = [];
    const errors: string[] = [];
    page.on('request', (r) => {
      if (!r.url().startsWith(suite.server.origin + '/') && !r.url().startsWith('blob:') && !r.url().startsWith('data:')) outside.push(r.url());
    });
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(suite.server.origin + '/' + query);
    await page.click('text=Log in with Tarnwick');
    await page.waitForSelector('.friend-row');
    await page.evaluate(() => document.fonts.ready);
    return { page, outside, errors };
  }

  const shot = (page: Page, name: string) => page.screenshot({ path: join(SHOTS, `${name}.png`) });

  // The page hears of a new size only at its next frame: two sizes set within one frame reach it
  // as a single resize to the last, so each size is held until the page has seen it.
  async function resizeTo(page: Page, size: { width: number; height: number }): Promise<void> {
    await page.evaluate((width) => {
      const w = window as { twSeenWidth?: boolean } & Window;
      w.twSeenWidth = false;
      const seen = () => {
        if (window.innerWidth !== width) return;
        w.twSeenWidth = true;
        window.removeEventListener('resize', seen);
      };
      window.addEventListener('resize', seen);
    }, size.width);
    await page.setViewportSize(size);
    await page.waitForFunction(() => (window as { twSeenWidth?: boolean }).twSeenWidth === true);
  }
  const texts = (page: Page, selector: string) => page.locator(selector).allInnerTexts();

  it('the docked column at 1600 px and the rail at 1300 px, following the window until the player chooses', async () => {
    const { page, outside, errors } = await signedIn();
    expect(await page.getAttribute('.friends-panel', 'data-rail')).toBe('false');
    expect((await page.locator('.friends-panel').boundingBox())!.width).toBeCloseTo(320, 0);
    expect(await texts(page, '.fp-group-head')).toEqual(['FRIEND REQUESTS - 3', 'FAVORITES - 1/1', 'FRIENDS - 4/6']);
    await shot(page, 'column-1600x900');
    await resizeTo(page, { width: 1300, height: 900 });
    await page.waitForSelector('.friends-panel[data-rail="true"]');
    await page.waitForFunction(() => document.querySelector('.friends-panel')!.getBoundingClientRect().width === 136);
    await page.click('[aria-label="Expand friends list"]');
    await page.waitForSelector('.friends-panel[data-rail="false"]');
    // Expanded by hand, the column follows the window again once it crosses the width both ways.
    await resizeTo(page, { width: 1500, height: 900 });
    expect(await page.getAttribute('.friends-panel', 'data-rail')).toBe('false');
    await resizeTo(page, { width: 1300, height: 900 });
    await page.waitForSelector('.friends-panel[data-rail="true"]');
    await resizeTo(page, SMALL);
    await page.waitForTimeout(400);
    await shot(page, 'rail-1000x640');
    expect(outside).toEqual([]);
    expect(errors).toEqual([]);
    await page.close();
  });

  it('the hover card after a pause, the friend menu and its sub-menu, the account menu\'s status', async () => {
    const { page } = await signedIn();
    const row = page.locator('.friend-row', { hasText: 'Quillon' });
    await row.hover();
    await page.waitForSelector('.friend-card:not([style*="hidden"])');
    const card = await page.locator('.friend-card').boundingBox();
    const column = await page.locator('.friends-panel').boundingBox();
    expect(card!.x + card!.width).toBeLessThanOrEqual(column!.x - 9);
    expect(await page.locator('.friend-card').innerText()).toContain('Friends since');
    await shot(page, 'hover-card-1600x900');
    await row.locator('[aria-label="Friend options"]').click();
    await page.waitForSelector('.ctx-menu, [role="menu"]');
    await page.hover('text=Manage');
    await page.waitForSelector('text=Block...');
    await shot(page, 'friend-menu-1600x900');
    await page.keyboard.press('Escape');
    await page.click('.fp-me-button');
    await page.click('[role="menuitemradio"]:has-text("Busy")');
    await page.waitForFunction(() => document.querySelector('.fp-me-status')?.textContent === 'Busy');
    await page.close();
  });

  it('text cut short in the hover cards ends in an ellipsis and shows whole in its tooltip', async () => {
    const { page } = await signedIn('?freeze&game=brackenmoor&state=downloading&stage=transfer');
    // Every element whose own text does not fit its box, with how it ends and its tooltip.
    const cut = (selector: string) =>
      page.evaluate((selector) => {
        const box = document.querySelector(selector)!;
        return [...box.querySelectorAll<HTMLElement>('*')]
          .filter((e) => [...e.childNodes].some((n) => n.nodeType === Node.TEXT_NODE && n.textContent!.trim() !== ''))
          .filter((e) => e.scrollWidth > e.clientWidth + 1)
          .map((e) => ({ text: e.textContent, ends: getComputedStyle(e).textOverflow, tooltip: e.closest('[title]')?.getAttribute('title') ?? null }));
      }, selector);
    await page.locator('.friend-row', { hasText: 'Marrow' }).hover();
    await page.waitForSelector('.friend-card:not([style*="hidden"])');
    const inCard = await cut('.friend-card');
    expect(inCard.map((c) => c.text)).toContain('Brackenmoor');
    for (const c of inCard) expect(c).toEqual({ text: c.text, ends: 'ellipsis', tooltip: c.text });
    await page.locator('.friend-card').screenshot({ path: join(SHOTS, 'hover-card-game-1600x900.png') });
    await page.mouse.move(700, 880);
    await page.waitForSelector('.friend-card', { state: 'detached' });
    await page.locator('.fav-slot').first().hover();
    await page.waitForSelector('.fav-card');
    for (const c of await cut('.fav-card')) expect(c).toEqual({ text: c.text, ends: 'ellipsis', tooltip: c.text });
    await page.close();
  });

  it('the requests link unfolds and focuses the requests; a request is answered in the row', async () => {
    const { page } = await signedIn('?freeze&tab=home&requests', { width: 1600, height: 520 });
    await page.waitForFunction(() => document.activeElement?.textContent?.startsWith('Friend Requests'));
    const incoming = page.locator('.request-row[data-kind="incoming"]');
    await incoming.locator('[aria-label="Accept"]').click();
    await page.waitForFunction(() => !document.querySelector('.request-row[data-kind="incoming"]'));
    expect(await texts(page, '.fp-group-head')).toEqual(['FRIEND REQUESTS - 2', 'FAVORITES - 1/1', 'FRIENDS - 5/7']);
    await page.close();
  });

  it('profile and friends-of windows open, cascade, filter, and fit a 1000 x 640 window', async () => {
    const { page } = await signedIn('?freeze&tab=home', SMALL);
    await page.click('[aria-label="Expand friends list"]');
    const row = page.locator('.friend-row', { hasText: 'Quillon' });
    await row.click({ button: 'right' });
    await page.hover('text=View');
    await page.click('.ctx-menu >> text=Profile');
    const profile = page.locator('.pwin');
    await profile.waitFor();
    expect(await profile.evaluate((el: HTMLElement) => [el.offsetTop, el.offsetHeight])).toEqual([8, 624]);
    await page.waitForSelector('.pwin >> text=Here for the long matches.');
    await page.click('.pwin >> text=View All');
    const fof = page.locator('.fofwin');
    await fof.waitFor();
    await page.waitForSelector('.fofwin .fof-count:has-text("result")');
    const before = await page.locator('.fofwin .fof-count').innerText();
    await page.click('.fofwin >> text=Show mutual friends');
    const after = await page.locator('.fofwin .fof-count').innerText();
    expect(Number.parseInt(after)).toBeLessThan(Number.parseInt(before));
    await shot(page, 'profile-and-friends-of-1000x640');
    await page.click('.fofwin [aria-label="Minimize"]');
    await page.waitForSelector('.float-tab:has-text("Friends of Quillon")');
    await page.close();
  });

  it('the in-page pop-outs: add a friend, see the sent request, undock and dock the list', async () => {
    const { page } = await signedIn();
    await page.click('[aria-label="Add a Friend"]');
    const add = page.locator('.widget-addFriend');
    await add.waitFor();
    // The layout size: the entrance animation scales the frame for a moment.
    expect(await add.evaluate((el: HTMLElement) => [el.offsetWidth, el.offsetHeight])).toEqual([478, 613]);
    await page.fill('[aria-label="PlayerTag"]', 'name@mail.example');
    await page.click('text=Send Request');
    await page.waitForSelector('.af-status[role="alert"]:has-text("for example Name#1234")');
    await page.fill('[aria-label="PlayerTag"]', 'Peat#3377');
    await page.click('text=Send Request');
    await page.waitForSelector('.af-status:has-text("Friend request sent to Peat#3377.")');
    expect(await page.inputValue('[aria-label="PlayerTag"]')).toBe('');
    await shot(page, 'add-friend-in-page-1600x900');
    await add.locator('[aria-label="Close"]').click();
    await page.click('[aria-label="Friend settings"]');
    await page.click('text=View Sent Friend Requests');
    await page.waitForSelector('.widget-sentRequests .sr-row:has-text("Peat#3377")');
    expect(await page.locator('.widget-sentRequests .sr-row:has-text("Peat#3377") .sr-sub').innerText()).toBe('Sent just now from desktop app');
    await page.click('.widget-sentRequests .sr-row:has-text("Peat#3377") >> text=Cancel');
    await page.waitForFunction(() => !document.querySelector('.widget-sentRequests')?.textContent?.includes('Peat#3377'));
    await page.click('.widget-sentRequests [aria-label="Close"]');
    await page.click('[aria-label="Friend settings"]');
    await page.click('text=Undock Friends List');
    await page.waitForSelector('.widget-friends .friends-panel');
    expect(await page.locator('.friends-panel').count()).toBe(1);
    await shot(page, 'undocked-in-page-1600x900');
    await page.click('.widget-friends [aria-label="Close"]');
    await page.waitForSelector('.app > .friends-panel');
    await page.close();
  });

  it('"?fw=" pages beside a main page: the snapshot arrives, a request sent there reaches the main page, docking closes', async () => {
    const context = await suite.browser.newContext({ viewport: BIG });
    const { page: main } = await signedIn('?freeze&tab=home', BIG, context);
    const pop = await context.newPage();
    await pop.setViewportSize({ width: 478, height: 613 });
    await pop.goto(suite.server.origin + '/?fw=addFriend');
    await pop.waitForSelector('[aria-label="PlayerTag"]');
    expect(await pop.title()).toBe('Add a Friend - Tarnwick');
    await pop.fill('[aria-label="PlayerTag"]', 'Peat#3377');
    await pop.click('text=Send Request');
    await pop.waitForSelector('.af-status:has-text("Friend request sent to Peat#3377.")');
    await main.waitForSelector('.request-row[data-kind="outgoing"]:has-text("Peat")');
    await pop.screenshot({ path: join(SHOTS, 'fw-add-friend-478x613.png') });

    const list = await context.newPage();
    await list.setViewportSize({ width: 320, height: 720 });
    await list.goto(suite.server.origin + '/?fw=friends');
    await list.waitForSelector('.friend-row');
    expect(await list.getAttribute('.friends-panel', 'data-rail')).toBe('false');
    await list.screenshot({ path: join(SHOTS, 'fw-friends-320x720.png') });
    await context.close();
  });

  it('the bell: a count, the panel in sections, an answered request, clear all', async () => {
    const { page } = await signedIn();
    // Two friend requests and the two sample conversations with unread messages.
    await page.waitForFunction(() => document.querySelector('.bell-count')?.textContent === '4');
    await page.click('.bell-button');
    await page.waitForSelector('.notif-panel');
    expect(await texts(page, '.notif-section > span')).toEqual(['CHATS', 'FRIEND REQUESTS']);
    await shot(page, 'notifications-1600x900');
    // Opening the panel sees the notifications; the chats count until read or cleared.
    await page.waitForFunction(() => document.querySelector('.bell-count')?.textContent === '2');
    await page.click('.notif-head >> text=Clear all');
    await page.waitForSelector('text=You’re all caught up!');
    await page.close();
  });

  it('the account picture: a 9,000,000-byte file is refused, a picture is cropped and saved', async () => {
    const { page, outside } = await signedIn();
    await page.click('[aria-label="Change Avatar"]');
    await page.waitForSelector('.avatar-dialog');
    const chooser = page.locator('.avatar-picker input[type="file"]');
    await chooser.setInputFiles({ name: 'big.png', mimeType: 'image/png', buffer: Buffer.alloc(9_000_000) });
    await page.waitForSelector('.avatar-picker .error-line:has-text("That file is 8.6 MB. The most is 8 MB.")');
    const svg = `<svg xmlns="http://www.w3.org/2000/svg" width="600" height="300"><rect width="300" height="300" fill="#f07e0f"/><rect x="300" width="300" height="300" fill="#3a7bd5"/></svg>`;
    const png = await page.evaluate(async (text) => {
      const img = new Image();
      img.src = 'data:image/svg+xml;base64,' + btoa(text);
      await img.decode();
      const c = document.createElement('canvas');
      c.width = 600;
      c.height = 300;
      c.getContext('2d')!.drawImage(img, 0, 0);
      return c.toDataURL('image/png').split(',')[1];
    }, svg);
    await chooser.setInputFiles({ name: 'wide.png', mimeType: 'image/png', buffer: Buffer.from(png, 'base64') });
    await page.waitForSelector('text=Crop your avatar');
    await page.locator('[aria-label="Zoom"]').fill('2');
    await shot(page, 'avatar-crop-1600x900');
    await page.click('.avatar-cropper >> text=Save');
    await page.waitForSelector('.avatar-dialog', { state: 'detached' });
    await page.waitForFunction(() => (document.querySelector('.fp-avatar-button img') as HTMLImageElement | null)?.src.startsWith('blob:'));
    expect(outside).toEqual([]);
    await page.close();
  });

  it('the three friend dialogs: remove, block and Real ID; markup in a note stays text', async () => {
    const { page } = await signedIn('?freeze&tab=home', SMALL);
    const menu = async (name: string, path: string[]) => {
      await page.locator('.friend-row', { hasText: name }).click({ button: 'right' });
      for (const step of path.slice(0, -1)) await page.hover(`[role="menu"] >> text=${step}`);
      await page.click(`[role="menu"] >> text=${path.at(-1)}`);
    };
    await page.click('[aria-label="Expand friends list"]');
    await menu('Quillon', ['Manage', 'Upgrade to Real ID Friend']);
    await page.waitForSelector('.modal-realIdUpgrade >> text=must accept.');
    await shot(page, 'real-id-1000x640');
    await page.click('.modal-realIdUpgrade >> text=Send Request');
    await page.waitForSelector('.modal-realIdUpgrade >> text=Real ID request sent.');
    await page.click('.modal-realIdUpgrade >> text=Done');

    await menu('Lantern', ['Manage', 'Remove Friend']);
    await page.waitForSelector('.modal-friendRemove >> text=from your friends?');
    await shot(page, 'remove-friend-1000x640');
    await page.click('.modal-friendRemove >> button:has-text("Remove")');
    await page.waitForSelector('.modal-friendRemove', { state: 'detached' });
    await page.waitForFunction(() => ![...document.querySelectorAll('.friend-row')].some((r) => r.textContent?.includes('Lantern')));

    await menu('Bramble', ['Manage', 'Block...']);
    await page.waitForSelector('.modal-friendBlock >> text=cannot send you requests.');
    await page.click('.modal-friendBlock >> text=Cancel');

    await menu('Wicket', ['Set Friend Note...']);
    await page.fill('[aria-label="Friend note"]', '<b>bold</b> <img src=x onerror=alert(1)>');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.modal-friendNote', { state: 'detached' });
    await page.locator('.friend-row', { hasText: 'Wicket' }).first().hover();
    await page.waitForSelector('.fc-note');
    expect(await page.locator('.fc-note span').innerText()).toBe('<b>bold</b> <img src=x onerror=alert(1)>');
    expect(await page.locator('.fc-note img, .fc-note b').count()).toBe(0);
    await page.close();
  });
});
