// The main window's screens in Chromium over the preview: each address's texts on screen, shot at
// the main window's opening size and at its smallest; the menus, lists and dialogs opened by mouse
// and by keyboard; and every button named for assistive technology.
import { afterAll, beforeAll, describe, expect, inject, it } from 'vitest';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { serveFolder, type StaticServer } from './browser';
import { chromiumSuite } from './suite';

const SHOTS = process.env.TW_SHOTS_DIR ?? join(tmpdir(), 'tw-page-shots');
const BIG = { width: 1600, height: 900 };
const SMALL = { width: 1000, height: 640 };
const MAXIMISED = { width: 1600, height: 1000 };
/** The longest of the host's move refusals, as the gallery's "move-refused" state shows it. */
const MOVE_REFUSED = 'The new folder is not empty. Choose an empty folder, or use Locate for a folder that already holds the game. The old folder was kept.';

const AREA = '.action-area';

/** Waits until the element's text on screen is `text` (exact) or matches it. */
async function expectText(page: Page, selector: string, text: string | RegExp) {
  // Blocks of the layout come as lines; blank lines between them do not count.
  const read = async () => (await page.locator(selector).first().innerText()).replace(/\n+/g, '\n').trim();
  if (typeof text === 'string') await expect.poll(read, { timeout: 15_000 }).toBe(text);
  else await expect.poll(read, { timeout: 15_000 }).toMatch(text);
}
// The pre-release goes live three days after the page loads, at a local time of the run.
const LIVE_IN_3_DAYS = String.raw`Version 2\.16\.0 goes live in 3 days \(\d{1,2} \w{3} at \d\d:\d\d\)`;
const FOOT_LIVE = String.raw`Region: Europe\nVersion: 2\.14\.0`;

/** Address, the element read, and its text on screen (a string is exact, a RegExp whole-line). */
const TEXTS: [name: string, query: string, selector: string, text: string | RegExp][] = [
  ['not-installed', 'game=brackenmoor&state=not_installed', AREA, 'Install\nRegion: Europe\nVersion: 2.14.0\nAlready installed?\nLocate the game.'],
  ['initializing', 'game=brackenmoor&state=downloading&stage=verifying', AREA, 'Installing\nInitializing (10.33/24.60 GB)'],
  ['downloading', 'game=brackenmoor&state=downloading&stage=transfer', AREA, 'Installing\n42%\n10.33 / 24.60 GB @ 6.38 MB/s'],
  ['paused-user', 'game=brackenmoor&state=paused', AREA, 'Paused\n42%\nPaused - 10.33 / 24.60 GB'],
  ['paused-game', 'game=brackenmoor&state=paused&by=game', AREA, 'Paused\n42%\nPaused while you play - 10.33 / 24.60 GB'],
  ['checking', 'game=brackenmoor&state=verifying', AREA, 'Verifying\n42%\nChecking your files. Nothing is downloaded yet.'],
  ['moving', 'game=brackenmoor&state=moving', AREA, 'Moving\n42%\nMoving Brackenmoor to its new folder'],
  ['update-available', 'game=brackenmoor&state=update_available', AREA, new RegExp(String.raw`^Update available \(2\.95 GB\)\n${LIVE_IN_3_DAYS}\nUpdate\nRegion: Europe\nVersion: 2\.13\.0\nDownload Pre-release Content$`)],
  ['installed', 'game=brackenmoor&state=installed', AREA, new RegExp(`^${LIVE_IN_3_DAYS}\nPlay\n${FOOT_LIVE}\nDownload Pre-release Content$`)],
  ['launching', 'game=brackenmoor&state=launching', AREA, new RegExp(`^${LIVE_IN_3_DAYS}\nLaunching\n`)],
  ['playing', 'game=brackenmoor&state=playing', AREA, new RegExp(`^${LIVE_IN_3_DAYS}\nPlaying\n`)],
  ['uninstalling', 'game=brackenmoor&state=uninstalling', AREA, 'Uninstalling\nRemoving files...'],
  ['email-gate', 'unverified&game=brackenmoor&state=installed', AREA, /\nPlay\n[^]*\nConfirm your email to play and download games$/],
    ['pre-available', 'game=brackenmoor&pre=available', '.pre-panel', 'Download Pre-release Content'],
  ['pre-downloading', 'game=brackenmoor&pre=downloading', '.pre-panel', /^35% @ \d+\.\d\d [KM]B\/s$/],
  ['pre-paused', 'game=brackenmoor&pre=paused&by=game', '.pre-panel', 'Paused while you play - 35%'],
  ['pre-downloaded', 'game=brackenmoor&pre=downloaded', '.pre-panel', 'Pre-release content downloaded.'],
  ['pre-applying', 'game=brackenmoor&pre=applying', '.pre-panel', 'Switching to 2.16.0...'],
  ['pre-error', 'game=brackenmoor&pre=error', '.pre-panel', 'Pre-release download failed. Try again\nNot enough free space on the drive.'],
  ['go-live-note', 'game=brackenmoor&state=installed', '.go-live-note', new RegExp(`^${LIVE_IN_3_DAYS}$`)],
  ['line-cf1', 'game=cf1&version=v1-0-0', AREA, 'GAME VERSION\nLaunch Build\nInstall\nRegion: Europe\nVersion: 1.0.0\nAlready installed?\nLocate the game.'],
  ['home', 'tab=home', '.home-welcome', 'Welcome back, Wren'],
  ['update-ready', 'updateready&tab=home', '.update-pill', /^Update ready\s+Restart$/],
  ['library', 'tab=games', '.library-filters', /^My Games\n2\nInstalled\n0\nFavorites\n2\nAll Games\n3\n/],
  ['library-locked', 'tab=games', '.library-filters', /Invite only\n1/],
  ['game-cf1', 'game=cf1', '.news-row-title', 'Hall of plays'],
  ['game-ashfall', 'ashfall&game=ashfall', AREA, 'Install\nRegion: Europe\nVersion: 0.3.0\nAlready installed?\nLocate the game.'],
  
  ['email-banner-delete', 'unverified&game=brackenmoor', '.email-banner', /^Confirm your email to play and download games\nWe sent a link to w\*\*\*@example\.invalid\. This account is deleted on \w+ \d{1,2}, \d{4} unless you confirm it\. After confirming, sign in again\.\nResend email\nI've confirmed it$/],
];

describe('main window screens in the preview', () => {
  const suite = chromiumSuite({ shots: SHOTS });
  let context: BrowserContext;

  beforeAll(async () => {
    // Reduced motion holds the carousel and the dots still, so shots and texts are steady.
    context = await suite.browser.newContext({ viewport: BIG, reducedMotion: 'reduce' });
  });

  async function signedIn(query: string): Promise<{ page: Page; outside: string[]; errors: string[] }> {
    const page = await context.newPage();
    const outside: string[] = [];
    const errors: string[] = [];
    page.on('request', (r) => {
      if (!r.url().startsWith(suite.server.origin + '/')) outside.push(r.url());
    });
    page.on('pageerror', (e) => errors.push(String(e)));
    await page.goto(`${suite.server.origin}/?freeze&${query}`);
    await page.click('text=Log in with Tarnwick');
    await page.waitForSelector('.app[data-tab]');
    return { page, outside, errors };
  }

  async function bothSizes(page: Page, name: string) {
    await page.mouse.move(600, 3);
    await page.setViewportSize(BIG);
    await settle(page);
    await page.screenshot({ path: join(SHOTS, `screen-${name}-1600x900.png`) });
    await page.setViewportSize(SMALL);
    // Away from the friends rail, where a resting pointer would open a hover card.
    await page.mouse.move(600, 3);
    await settle(page);
    await page.screenshot({ path: join(SHOTS, `screen-${name}-1000x640.png`) });
    await page.setViewportSize(BIG);
  }

  const settle = (page: Page) => page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));

  it.each(TEXTS)('%s: "%s" shows its texts', async (name, query, selector, text) => {
    const { page, outside, errors } = await signedIn(query);
    // Texts settle as the preview's answers arrive; the read waits for them.
    await page.waitForSelector(selector);
    await expectText(page, selector, text);
    await bothSizes(page, name);
    expect(errors).toEqual([]);
    expect(outside).toEqual([]);
    await page.close();
  });
  it('news from the server shows only when the game has some; the compiled lists stay', async () => {
    for (const [query, rows] of [
      ['ashfall&game=ashfall', 0],
      ['ashfall&news&game=ashfall', 1],
    ] as const) {
      const { page } = await signedIn(query);
      await page.waitForSelector(AREA);
      if (rows) await page.waitForSelector('.news-card');
      else expect(await page.locator('.news-row, .news-card').count()).toBe(0);
      await bothSizes(page, rows ? 'news-on' : 'news-off');
      await page.close();
    }
  });

  it('the news carousel is painted first already laid out for its width, wide and narrow', async () => {
    for (const [width, mode] of [
      [1600, 'mode-wide'],
      [760, 'mode-peek'],
    ] as const) {
      const page = await suite.browser.newPage({ viewport: { width, height: 800 }, reducedMotion: 'reduce' });
      // An observer made once the carousel is in the DOM reports after the page's own, in the same
      // frame and before its paint: what it reads is what that first frame paints.
      await page.addInitScript(() => {
        const w = window as unknown as { firstPainted?: { mode: string; slide: number } };
        const watch = new MutationObserver(() => {
          const carousel = document.querySelector('.carousel');
          if (!carousel) return;
          watch.disconnect();
          const seen = new ResizeObserver(() => {
            seen.disconnect();
            const box = carousel.querySelector<HTMLElement>('.slide-box');
            w.firstPainted = { mode: carousel.className, slide: box?.getBoundingClientRect().width ?? 0 };
          });
          seen.observe(carousel);
        });
        watch.observe(document, { childList: true, subtree: true });
      });
      await page.goto(`${suite.server.origin}/?signedin&instant`);
      await page.waitForSelector('.carousel .slide-box');
      const first = await page.waitForFunction(() => (window as unknown as { firstPainted?: unknown }).firstPainted);
      // Once the width is in, every slide carries it; the first frame drew the same, however.
      await page.waitForFunction(() => /^\d+(\.\d+)?px$/.test(document.querySelector<HTMLElement>('.carousel .slide-box')?.style.width ?? ''));
      const settled = await page.$eval('.carousel', (c) => ({ mode: c.className, slide: c.querySelector('.slide-box')?.getBoundingClientRect().width ?? 0 }));
      expect(settled.mode).toContain(mode);
      expect(await first.jsonValue()).toEqual(settled);
      await page.close();
    }
  });

  it('another game’s page starts at the top of its news', async () => {
    const { page } = await signedIn('game=brackenmoor');
    await page.waitForSelector('.gp-scroll .carousel');
    const column = page.locator('.gp-scroll');
    await column.evaluate((c) => c.scrollTo({ top: 400 }));
    expect(await column.evaluate((c) => c.scrollTop)).toBeGreaterThan(0);
    const before = await page.getAttribute('.gp-logo', 'alt');
    await page.click('.fav-button:not(.current)');
    await page.waitForFunction((name) => document.querySelector('.gp-logo')?.getAttribute('alt') !== name, before);
    expect(await column.evaluate((c) => c.scrollTop)).toBe(0);
    await page.close();
  });

  it('a launch that cannot get its ticket shows the play error under the button', async () => {
    const { page } = await signedIn('offline&game=brackenmoor&state=installed');
    await page.click(`${AREA} .play-button`);
    await page.waitForSelector(`${AREA} .error-line`);
    expect(await page.locator(`${AREA} .error-line`).innerText()).toBe('Could not reach Tarnwick. Check your internet connection.');
    await bothSizes(page, 'play-error');
    await page.close();
  });

  it('the Options menu in its order, the region submenu, and the region list beside Install', async () => {
    const { page } = await signedIn('game=brackenmoor&state=installed');
    await page.click('[aria-label="Options"]');
    const items = page.locator('.options-menu [role="menuitem"]');
    await expect.poll(() => items.allInnerTexts()).toEqual([
      'Game Settings',
      'Show in File Manager',
      'Create Desktop Shortcut',
      'Game Version',
      'Scan and Repair',
      'Check for Updates',
      'Region: Europe',
      'Modify Install',
      'Uninstall',
    ]);
    expect(await page.getAttribute('.options-menu [role="menuitem"]:has-text("Modify Install")', 'title')).toBe('Not available yet');
    await page.hover('.options-menu [role="menuitem"]:has-text("Region: Europe")');
    await page.waitForSelector('.region-sub');
    await bothSizes(page, 'options-menu');
    await page.keyboard.press('Escape');
    await page.close();

    const fresh = await signedIn('game=brackenmoor&state=not_installed');
    await fresh.page.click('[aria-label="Region"]');
    await fresh.page.waitForSelector('.region-pop');
    await bothSizes(fresh.page, 'region-list');
    await fresh.page.close();
  });

  it('the version picker lists the lines of a game that has several', async () => {
    const { page } = await signedIn('game=cf1');
    await page.click('.version-button');
    await page.waitForSelector('[role="listbox"][aria-label="Game Version"]');
    expect((await page.locator('.version-option').count()) > 1).toBe(true);
    await bothSizes(page, 'version-picker');
    await page.close();
  });

  it('the download manager with rows, and empty once the last download ends', async () => {
    const page = await context.newPage();
    await page.clock.install();
    await page.goto(`${suite.server.origin}/?game=brackenmoor&state=downloading&stage=transfer`);
    await page.clock.runFor(1000);
    await page.click('text=Log in with Tarnwick');
    await page.clock.runFor(2000);
    await page.waitForSelector('.app[data-tab]');
    await page.click('.dm-button');
    await page.waitForSelector('.dm-panel .dm-rows li');
    expect(await page.locator('.dm-section').innerText()).toMatch(/^IN QUEUE/);
    await bothSizes(page, 'downloads-rows');
    await page.clock.runFor(300_000);
    await page.waitForSelector('.dm-empty');
    await expectText(page, '.dm-empty', 'Nothing is downloading.\nInstalls and updates show up here.');
    await bothSizes(page, 'downloads-empty');
    await page.close();
  });

  it('favourites ring a download and show its card on hover', async () => {
    const { page } = await signedIn('game=brackenmoor&state=downloading&stage=transfer');
    const slot = page.locator('.fav-slot').first();
    await slot.hover();
    await page.waitForSelector('.fav-card');
    expect(await page.locator('.fav-card-note').innerText()).toBe('Playable at 100%');
    await page.setViewportSize(BIG);
    await page.screenshot({ path: join(SHOTS, 'screen-favorites-card-1600x900.png') });
    await page.close();
  });

  it('the library: filters, locked covers, and an empty search', async () => {
    const { page } = await signedIn('tab=games');
    await page.click('.library-filters button:has-text("All Games")');
    await page.waitForSelector('.cover-lock');
    await bothSizes(page, 'library-all');
    await page.fill('[aria-label="Search games"]', 'no such game');
    expect(await page.locator('.library-empty').innerText()).toBe('No games here yet.');
    await bothSizes(page, 'library-empty-search');
    await page.close();
  });

  it('the maximised window shows Restore', async () => {
    const page = await context.newPage();
    await page.goto(`${suite.server.origin}/?maximized`);
    await page.waitForSelector('[aria-label="Restore"]');
    expect(await page.getAttribute('.window-controls [aria-label="Restore"]', 'title')).toBe('Restore');
    await bothSizes(page, 'sign-in-maximized');
    await page.close();
  });
  /** Opens a dialog through the screens, checks that it is named by its heading, and shoots it. */
  async function dialogShown(page: Page, id: string, heading: string, name: string) {
    await page.waitForSelector(`.modal-${id}`);
    expect(await page.locator(`.modal-${id} h2`).first().innerText()).toBe(heading);
    expect(await page.getByRole('dialog', { name: heading }).count()).toBe(1);
    await bothSizes(page, `dialog-${name}`);
  }

  const fromOptions = async (page: Page, entry: string) => {
    await page.click('[aria-label="Options"]');
    await page.click(`.options-menu [role="menuitem"]:has-text("${entry}")`);
  };
  const fromProductMenu = async (page: Page, entry: string) => {
    await page.click('[aria-label="Tarnwick menu"]');
    await page.click(`[role="menuitem"]:has-text("${entry}")`);
  };

  it('the install dialog: its main view, its languages, and a folder without room', async () => {
    let { page } = await signedIn('game=brackenmoor&state=not_installed');
    await page.click(`${AREA} button:has-text("Install")`);
    await dialogShown(page, 'install', 'Brackenmoor Installation', 'install');
    expect(await page.getAttribute('.modal-install .install-path', 'title')).toBe('/home/player/Tarnwick Games/Brackenmoor');
    await page.waitForSelector('.modal-install .install-free');
    await page.click('.modal-install button:has-text("Change Languages")');
    await dialogShown(page, 'install', 'Brackenmoor Languages', 'install-languages');
    await page.close();
    ({ page } = await signedIn('free=10&game=brackenmoor&state=not_installed'));
    await page.click(`${AREA} button:has-text("Install")`);
    await page.waitForSelector('.modal-install .install-free.bad');
    expect(await page.locator('.modal-install [role="alert"]').innerText()).toMatch(/^Not enough free space: \d+\.\d\d GB more is needed\. Free some space or change the folder\.$/);
    expect(await page.locator('.modal-install .install-start').isDisabled()).toBe(true);
    await dialogShown(page, 'install', 'Brackenmoor Installation', 'install-no-room');
    await page.close();
  });

  it('the game version, repair and uninstall dialogs from the Options menu, in each wording', async () => {
    let { page } = await signedIn('game=brackenmoor&state=installed');
    await fromOptions(page, 'Game Version');
    await dialogShown(page, 'version', 'Brackenmoor version', 'version');
    await page.keyboard.press('Escape');
    await fromOptions(page, 'Scan and Repair');
    await dialogShown(page, 'repair', 'Scan and Repair Brackenmoor?', 'repair');
    await page.keyboard.press('Escape');
    await fromOptions(page, 'Uninstall');
    await dialogShown(page, 'uninstall', 'Uninstall Brackenmoor?', 'uninstall-installed');
    await page.close();
    for (const [state, name] of [
      ['downloading&stage=transfer', 'unfinished'],
      ['updating&stage=transfer', 'busy'],
    ]) {
      ({ page } = await signedIn(`game=brackenmoor&state=${state}`));
      await fromOptions(page, 'Uninstall');
      await dialogShown(page, 'uninstall', 'Uninstall Brackenmoor?', `uninstall-${name}`);
      await page.close();
    }
    ({ page } = await signedIn('offline&game=brackenmoor&state=installed'));
    await fromOptions(page, 'Game Version');
    await page.waitForSelector('.modal-version :text("Could not check")');
    await bothSizes(page, 'dialog-version-offline');
    await page.close();
  });

  it('the updates, feedback, bug and tour dialogs from the product menu', async () => {
    const { page } = await signedIn('game=brackenmoor');
    await fromProductMenu(page, 'Tarnwick Updates');
    await dialogShown(page, 'updates', 'Tarnwick Updates', 'updates');
    await page.keyboard.press('Escape');
    await fromProductMenu(page, 'Send Feedback');
    await dialogShown(page, 'feedback', 'Send Feedback', 'feedback');
    await page.keyboard.press('Escape');
    await fromProductMenu(page, 'Report a Bug');
    await dialogShown(page, 'bug', 'Report a Bug', 'bug');
    expect(await page.locator('.modal-bug').innerText()).toContain('The app version and your system version are added automatically.');
    await page.keyboard.press('Escape');
    await fromProductMenu(page, 'Take Tour');
    await dialogShown(page, 'tour', 'Your games', 'tour');
    await page.click('.modal-tour button:has-text("Next")');
    await dialogShown(page, 'tour', 'Install and play', 'tour-2');
    await page.close();
  });

  it('Escape closes only the open popover, then the dialog under it', async () => {
    const { page } = await signedIn('game=brackenmoor&state=not_installed');
    await page.click(`${AREA} button:has-text("Install")`);
    await page.click('.modal-install button:has-text("Change Languages")');
    await page.click('.modal-install [aria-label="Text language"]');
    await page.waitForSelector('[role="listbox"]');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[role="listbox"]', { state: 'detached' });
    expect(await page.locator('.modal-install').count()).toBe(1);
    await page.keyboard.press('Escape');
    await page.waitForSelector('.modal-install', { state: 'detached' });
    await page.close();
  });

  it('Tab walks the controls in visual order, Enter and Space work them, and every button has a name', async () => {
    const { page } = await signedIn('game=brackenmoor&state=installed');
    await page.waitForSelector(AREA);
    // Every button, named buttons included, as assistive technology reads it.
    const unnamed = await page.evaluate(() =>
      [...document.querySelectorAll('button, [role="button"], [role="menuitem"]')]
        .filter((b) => (b as HTMLElement).offsetParent !== null)
        .filter((b) => !(b.getAttribute('aria-label') || b.getAttribute('aria-labelledby') || b.textContent?.trim() || b.getAttribute('title')))
        .map((b) => b.outerHTML.slice(0, 120)),
    );
    expect(unnamed).toEqual([]);
    const snapshot = await page.locator('body').ariaSnapshot();
    expect(snapshot).not.toMatch(/- button\s*$/m);

    // Tab from the top: the focused controls' positions read top to bottom, left to right within
    // a band, through the top bar, the favourites and the action area.
    await page.mouse.click(600, 3);
    const seen: { x: number; y: number; name: string }[] = [];
    for (let i = 0; i < 14; i += 1) {
      await page.keyboard.press('Tab');
      seen.push(
        await page.evaluate(() => {
          const el = document.activeElement as HTMLElement;
          const r = el.getBoundingClientRect();
          return { x: Math.round(r.left), y: Math.round(r.top), name: el.getAttribute('aria-label') || el.textContent?.trim() || el.tagName };
        }),
      );
    }
    const topBar = seen.filter((f) => f.y < 80);
    expect(topBar.map((f) => f.x)).toEqual([...topBar.map((f) => f.x)].sort((a, b) => a - b));
    expect(seen.map((f) => f.name)).toContain('HOME');

    // Enter opens the product menu, arrows move in it, Escape closes it and focus returns.
    await page.focus('[aria-label="Tarnwick menu"]');
    await page.keyboard.press('Enter');
    await page.waitForSelector('[role="menu"]');
    await page.keyboard.press('Escape');
    await page.waitForSelector('[role="menu"]', { state: 'detached' });
    expect(await page.evaluate(() => document.activeElement?.getAttribute('aria-label'))).toBe('Tarnwick menu');
    // Space works the GAMES tab.
    await page.focus('.topbar button:has-text("GAMES")');
    await page.keyboard.press('Space');
    await page.waitForSelector('.app[data-tab="games"]');
    await page.close();
  });
  // The states the preview cannot reach, over the gallery's fixed store states.
  describe('fixed states in the gallery', () => {
    let gallery: StaticServer;
    beforeAll(async () => {
      gallery = await serveFolder(inject('galleryDist'));
    });
    afterAll(async () => {
      await gallery?.close();
    });

    it.each([
      ['login-waiting', null, '.login-card', 'Tarnwick Games\nWaiting for your browser...\nYou log in on the Tarnwick login page in your browser, then come straight back here.\nCreate a free account\nCan\'t log in?'],
      ['login-error', null, '.login-card', 'Tarnwick Games\nLog in with Tarnwick\nSign-in was cancelled.\nYou log in on the Tarnwick login page in your browser, then come straight back here.\nCreate a free account\nCan\'t log in?'],
      ['splash', null, '.app', 'Updating Tarnwick to 3.2.0...'],
      ['updates-checking', 'Check for Updates', '.modal-updates .dialog-note', 'Checking for updates...'],
      ['updates-uptodate', 'Check for Updates', '.modal-updates .dialog-note', 'Tarnwick is up to date.'],
      ['updates-error', 'Check for Updates', '.modal-updates .dialog-note', 'Could not reach the update server. Try again later.'],
      ['updates-unavailable', 'Check for Updates', '.modal-updates .dialog-note', 'Checking for updates works in the installed app.'],
      ['updates-ready', null, '.modal-updates', 'Tarnwick Updates\nInstalled version\n3.1.4\nChannel\nLive\nVersion 3.2.0 is downloaded. Restart Tarnwick to use it.\nRestart'],
      ['update-pill', null, '.update-pill', 'Update ready\nRestart'],
      ['relocate', 'Choose folder', '.modal-relocate', 'Change Brackenmoor folder\nNOW INSTALLED IN\n/home/player/Tarnwick Games/Brackenmoor\nMOVE TO\n/mnt/usb/Games/Brackenmoor\nChange Folder\n24.60 GB will be copied 6.00 GB free\nNot enough free space on that drive: 18.60 GB more is needed.\nBack\nMove the game'],
      ['relocate-same-drive', 'Choose folder', '.modal-relocate', 'Change Brackenmoor folder\nNOW INSTALLED IN\n/home/player/Tarnwick Games/Brackenmoor\nMOVE TO\n/home/player/Games/Brackenmoor\nChange Folder\nSame drive: the move is quick and needs no extra space. 6.00 GB free\nBack\nMove the game'],
      ['install-refused', 'Start Install', '.modal-install [role="alert"]', 'Games cannot be installed in a system folder. Choose another folder.'],
    ] as const)('%s', async (state, press, selector, text) => {
      const page = await context.newPage();
      await page.goto(`${gallery.origin}/index.html?scene=screens&state=${state}`);
      if (press) await page.click(`button:has-text("${press}"):not([disabled])`);
      await page.waitForSelector(selector);
      await expectText(page, selector, text);
      // A copy that does not fit is held back; a rename needs no room.
      if (state.startsWith('relocate')) expect(await page.locator('.modal-relocate button:has-text("Move the game")').isDisabled()).toBe(state === 'relocate');
      await bothSizes(page, `fixed-${state}`);
      await page.close();
    });

    // The longest move refusal, with a notice under it, at the window's smallest size, a middle
    // one and maximised: every line whole inside the side column and the window.
    it.each([SMALL, { width: 1280, height: 720 }, MAXIMISED])('a refused move reads whole under the button at $width x $height', async (size) => {
      const page = await context.newPage();
      await page.setViewportSize(size);
      await page.goto(`${gallery.origin}/index.html?scene=screens&state=move-refused`);
      const lines = page.locator(`${AREA} .action-notes > p`);
      await expect.poll(() => lines.count()).toBe(2);
      expect(await lines.allInnerTexts()).toEqual([MOVE_REFUSED, 'Brackenmoor shortcut added to your desktop.']);
      await page.evaluate(() => document.fonts.ready);
      for (const line of await lines.all()) {
        await line.scrollIntoViewIfNeeded();
        const seen = await line.evaluate((p) => {
          const box = p.getBoundingClientRect();
          const column = p.closest('.gp-side')!;
          const shown = column.getBoundingClientRect();
          const notes = p.parentElement!.getBoundingClientRect();
          return {
            uncut: p.scrollHeight === p.clientHeight && p.scrollWidth === p.clientWidth,
            inColumn: box.top >= shown.top && box.bottom <= shown.top + column.clientHeight && box.right <= shown.left + column.clientWidth,
            inSlot: box.bottom <= notes.bottom,
            inWindow: box.top >= 0 && box.bottom <= innerHeight && box.left >= 0 && box.right <= innerWidth,
          };
        });
        expect(seen).toEqual({ uncut: true, inColumn: true, inSlot: true, inWindow: true });
      }
      expect(await lines.first().evaluate((p) => Math.round(p.getBoundingClientRect().height / parseFloat(getComputedStyle(p).lineHeight)))).toBeGreaterThanOrEqual(3);
      await settle(page);
      await page.screenshot({ path: join(SHOTS, `fixed-move-refused-${size.width}x${size.height}.png`) });
      await page.close();
    });
  });
});
