// The chat in Chromium over the preview: the main window signed in and the "?chat" page beside it
// in one browser context, so the two talk over the page's broadcast channel as in a browser.
import { beforeAll, describe, expect, it } from 'vitest';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { BrowserContext, Page } from 'playwright-core';
import { chromiumSuite } from './suite';

const SHOTS = process.env.TW_SHOTS_DIR ?? join(tmpdir(), 'tw-page-shots');
const BIG = { width: 880, height: 620 };
const SMALL = { width: 560, height: 400 };

describe('chat window over the preview', () => {
  const suite = chromiumSuite({ shots: SHOTS });
  let context: BrowserContext;
  let main: Page;
  let chat: Page;
  const errors: string[] = [];

  beforeAll(async () => {
    context = await suite.browser.newContext();
    main = await context.newPage();
    await main.setViewportSize({ width: 1600, height: 900 });
    main.on('pageerror', (e) => errors.push('main: ' + String(e)));
    await main.goto(`${suite.server.origin}/?longchat`);
    await main.click('text=Log in with Tarnwick');
    await main.waitForSelector('.app[data-tab]');
    chat = await context.newPage();
    await chat.setViewportSize(BIG);
    chat.on('pageerror', (e) => errors.push('chat: ' + String(e)));
    await chat.goto(`${suite.server.origin}/?chat`);
    await chat.waitForSelector('.chat-layout');
    // Links open through window.open outside the shell: keep what they would open.
    await chat.evaluate(() => {
      const w = window as unknown as { opened: string[] };
      w.opened = [];
      window.open = ((url: string) => {
        w.opened.push(url);
        return null;
      }) as typeof window.open;
    });
  });

  const shot = (name: string) => chat.screenshot({ path: join(SHOTS, `${name}.png`) });
  const settled = () => chat.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
  const entry = (name: string) => chat.locator('.chat-entry', { hasText: name });
  const toBottom = async () => {
    await chat.evaluate(() => {
      const pane = document.querySelector('.chat-pane')!;
      pane.scrollTop = pane.scrollHeight;
    });
    await settled();
  };
  // Only the rows near the view are drawn: scroll up from the bottom, as a reader would, until a
  // message with this text is, and bring it into the middle of the view.
  const scrollToMessage = async (text: string) => {
    await toBottom();
    await chat.waitForFunction(
      (t) => {
        const pane = document.querySelector('.chat-pane')!;
        const found = [...document.querySelectorAll('.chat-msg')].find((m) => m.textContent?.includes(t));
        if (found) {
          found.scrollIntoView({ block: 'center' });
          return true;
        }
        pane.scrollTop -= pane.clientHeight / 2;
        return false;
      },
      text,
      { polling: 100 },
    );
    await settled();
  };

  it('lists the global channel and the direct conversations, newest first, and opens global at first', async () => {
    await chat.waitForSelector('.chat-entry:has-text("Quillon")');
    expect(await chat.locator('.chat-heading').allTextContents()).toEqual(['Channels', 'Chats']);
    const names = await chat.locator('.chat-entry .chat-entry-name').allTextContents();
    expect(names.slice(0, 3)).toEqual(['Global', 'Quillon', 'Marrow']);
    expect(await chat.getAttribute('.chat-entry-global', 'title')).toBe('Everyone on Tarnwick, in every game');
    expect(await chat.textContent('.chat-title')).toBe('Global');
    await chat.waitForSelector('.chat-msg');
    expect(await chat.textContent('.chat-pane')).toContain('anyone up for a few rounds tonight?');
    await settled();
    await shot('chat-global-880x620');
    expect(errors).toEqual([]);
  });

  it('a direct conversation loads its newest page; loading an older page keeps the same messages in view', async () => {
    await entry('Quillon').click();
    expect(await chat.textContent('.chat-title')).toBe('Quillon');
    await chat.waitForSelector('.chat-more:has-text("Load earlier messages")');
    // The newest page shows from its bottom, and stays there as its pictures come in.
    await chat.waitForFunction(() => {
      const pane = document.querySelector('.chat-pane')!;
      return pane.scrollHeight - pane.scrollTop - pane.clientHeight < 60;
    });
    // A picture that finishes after the list scrolled itself down, but before that scroll's event
    // comes with the next frame: the event finds the list short of the bottom, yet the reader did
    // not move, so the list still follows. The list's own observer scrolls for the first growth;
    // ours, which runs after it in the same frame, brings the second before the next frame.
    const gap = await chat.evaluate(
      () =>
        new Promise<number>((done) => {
          const pane = document.querySelector('.chat-pane')!;
          const typing = document.querySelector<HTMLElement>('.chat-typing')!;
          const measured = () => pane.scrollHeight - pane.scrollTop - pane.clientHeight;
          new ResizeObserver((_, self) => {
            self.disconnect();
            setTimeout(() => {
              typing.style.paddingBottom = '300px';
              setTimeout(() => {
                const left = measured();
                typing.style.paddingBottom = '';
                done(left);
              }, 500);
            });
          }).observe(pane.firstElementChild!);
          typing.style.paddingBottom = '100px';
        }),
    );
    expect(gap).toBeLessThan(60);
    await chat.evaluate(() => {
      document.querySelector('.chat-pane')!.scrollTop = 0;
    });
    await settled();
    const before = await chat.evaluate(() => {
      const first = document.querySelector('.chat-msg')!;
      return { id: first.getAttribute('data-id'), top: first.getBoundingClientRect().top, height: document.querySelector('.chat-pane')!.scrollHeight };
    });
    await chat.click('.chat-more');
    // A page of fifty, far more than the few pixels by which newly drawn rows differ from their estimates.
    await chat.waitForFunction((h) => document.querySelector('.chat-pane')!.scrollHeight > h + 500, before.height);
    await settled();
    const after = await chat.evaluate((id) => {
      const same = document.querySelector(`.chat-msg[data-id="${id}"]`)!;
      return { top: same.getBoundingClientRect().top, older: same.closest('.chat-rows')!.querySelector('.chat-msg') !== same };
    }, before.id);
    // The older page is drawn above the message that was first, which has not moved.
    expect(after.older).toBe(true);
    expect(Math.abs(after.top - before.top)).toBeLessThanOrEqual(2);
  });

  it('a new message while reading older ones does not jump to the bottom; a sent one shows, the friend types and replies', async () => {
    const scrollTop = await chat.evaluate(() => document.querySelector('.chat-pane')!.scrollTop);
    const height = await chat.evaluate(() => document.querySelector('.chat-pane')!.scrollHeight);
    await chat.fill('.chat-input', 'are you there?');
    await chat.keyboard.press('Enter');
    await chat.waitForFunction((h) => document.querySelector('.chat-pane')!.scrollHeight > h, height);
    await settled();
    // Sending from the composer does not pull the reader down either: only being at the bottom does.
    expect(await chat.evaluate(() => document.querySelector('.chat-pane')!.scrollTop)).toBe(scrollTop);
    await toBottom();
    await chat.waitForSelector('.chat-msg:has-text("are you there?")');
    await chat.waitForSelector('.chat-typing:has-text("Quillon is typing...")', { timeout: 10_000 });
    await shot('chat-typing-880x620');
    await chat.waitForFunction(() => document.querySelector('.chat-typing')!.textContent === '', undefined, { timeout: 10_000 });
    const last = await chat.locator('.chat-group').last().locator('.chat-sender').textContent();
    expect(last).toBe('Quillon');
    const sent = chat.locator('.chat-msg:has-text("are you there?")');
    expect(await sent.locator('.chat-state').count()).toBe(0);
  });

  it('a link asks first, shows the address it opens, and opens exactly that', async () => {
    await scrollToMessage('patch notes (');
    await chat.click('.chat-link:has-text("https://games.tarnwick.example/news/brackenmoor/season")');
    const dialog = chat.locator('.chat-link-confirm');
    expect(await dialog.locator('h2').textContent()).toBe('Open this link in your browser?');
    expect(await dialog.locator('.chat-link-address').textContent()).toBe('https://games.tarnwick.example/news/brackenmoor/season');
    expect(await dialog.textContent()).toContain('Tarnwick cannot vouch for sites that people post in chat.');
    // The closing parenthesis and full stop after the link stay text.
    expect(await chat.locator('.chat-msg:has-text("patch notes (") .chat-text').textContent()).toBe(
      'patch notes (https://games.tarnwick.example/news/brackenmoor/season).',
    );
    await shot('chat-link-880x620');
    await dialog.locator('button:has-text("Open")').click();
    expect(await chat.evaluate(() => (window as unknown as { opened: string[] }).opened)).toEqual([
      'https://games.tarnwick.example/news/brackenmoor/season',
    ]);
    await chat.click('.chat-link:has-text("https://elsewhere.example/free-skins")');
    await chat.locator('.chat-link-confirm button:has-text("Cancel")').click();
    expect(await chat.locator('.chat-link-confirm').count()).toBe(0);
    expect(await chat.evaluate(() => (window as unknown as { opened: string[] }).opened)).toHaveLength(1);
  });

  it('with media off, pictures wait behind cards; a removed one says so; a revealed picture opens in the viewer', async () => {
    await main.evaluate(() => {
      const prefs = JSON.parse(localStorage.getItem('tw.prefs') ?? '{}');
      localStorage.setItem('tw.prefs', JSON.stringify({ ...prefs, chatMedia: false }));
    });
    await toBottom();
    await chat.waitForSelector('.chat-reveal:has-text("Show GIF")');
    expect(await chat.locator('.chat-reveal').allTextContents()).toEqual(['Show GIF', 'Show picture']);
    expect(await chat.textContent('.chat-removed')).toBe(
      'Image removed to save spacePictures are kept for a short time to keep Tarnwick fast.',
    );
    await toBottom();
    await shot('chat-cards-880x620');
    await chat.click('.chat-reveal:has-text("Show picture")');
    await chat.click('[aria-label="Show picture"]');
    await chat.waitForSelector('.chat-viewer img');
    await shot('chat-viewer-880x620');
    await chat.click('.chat-viewer');
    expect(await chat.locator('.chat-viewer').count()).toBe(0);
    await main.evaluate(() => {
      const prefs = JSON.parse(localStorage.getItem('tw.prefs') ?? '{}');
      localStorage.setItem('tw.prefs', JSON.stringify({ ...prefs, chatMedia: true }));
    });
    await chat.waitForSelector('[aria-label="Show GIF"]');
  });

  it('a message of the friend can be reported, with the reasons in order', async () => {
    await scrollToMessage('and this one');
    const message = chat.locator('.chat-msg:has-text("and this one")');
    await message.hover();
    await message.locator('[aria-label="Message options"]').click();
    await chat.click('.ctx-item:has-text("Report message...")');
    const dialog = chat.locator('.chat-report');
    expect(await dialog.locator('h2').textContent()).toBe('Report a message from Quillon');
    expect(await dialog.locator('.chat-report-quote').textContent()).toBe('and this one https://elsewhere.example/free-skins');
    expect(await dialog.locator('.dropdown-button').textContent()).toContain('Harassment or bullying');
    await dialog.locator('.dropdown-button').click();
    expect(await chat.locator('.dropdown-option').allTextContents()).toEqual([
      'Spam',
      'Harassment or bullying',
      'Hate speech',
      'Sexual content',
      'Threats',
      'Cheating or selling accounts',
      'Something else',
    ]);
    await chat.click('.dropdown-option:has-text("Spam")');
    await dialog.locator('textarea').fill('keeps posting this');
    await shot('chat-report-880x620');
    await dialog.locator('button:has-text("Send report")').click();
    await chat.waitForSelector('.chat-report h2:has-text("Report sent")');
    expect(await dialog.textContent()).toContain('Thank you. A moderator will look at it. The report is deleted automatically after 30 days.');
    await dialog.locator('button:has-text("Done")').click();
    expect(await chat.locator('.chat-report').count()).toBe(0);
  });

  it('the GIF picker shows tiles, searches, and sends the picked GIF', async () => {
    await chat.click('[aria-label="Send a GIF"]');
    await chat.waitForSelector('.gif-tile img');
    expect(await chat.getAttribute('.gif-search', 'placeholder')).toBe('Search KLIPY');
    await chat.fill('.gif-search', 'victory');
    await chat.waitForSelector('.gif-tile[title^="VICTORY"]');
    await shot('chat-gif-880x620');
    await toBottom();
    const gifs = await chat.evaluate(() => [...document.querySelectorAll('.chat-media-gif')].map((g) => g.closest('.chat-msg')!.getAttribute('data-id')));
    await chat.locator('.gif-tile').first().click();
    await chat.waitForSelector('.gif-picker', { state: 'detached' });
    // The reader at the bottom follows: the sent GIF is drawn there.
    await chat.waitForFunction(
      (before) => [...document.querySelectorAll('.chat-group.mine .chat-media-gif')].some((g) => !before.includes(g.closest('.chat-msg')!.getAttribute('data-id'))),
      gifs,
    );
  });

  it('the composer refuses 201 code points and a 9 MB picture before anything is sent', async () => {
    // The friend may still answer the GIF: look only at my own newest message, with the reader at
    // the bottom, where a sent one would be drawn.
    const mine = async () => {
      await toBottom();
      // The earlier test's message may still be confirming: its local id gives way to the server's.
      await chat.waitForFunction(() => !document.querySelector('.chat-group.mine .chat-msg[data-id^="local-"]'));
      return chat.evaluate(() => [...document.querySelectorAll('.chat-group.mine .chat-msg')].at(-1)?.getAttribute('data-id'));
    };
    const before = await mine();
    await chat.fill('.chat-input', 'x'.repeat(201));
    expect(await chat.textContent('.chat-counter')).toBe('201/200');
    expect(await chat.getAttribute('.chat-counter', 'class')).toContain('over');
    await chat.keyboard.press('Enter');
    expect(await chat.textContent('.chat-note')).toBe('A message is at most 200 characters.');
    await chat.fill('.chat-input', '😀'.repeat(150));
    expect(await chat.textContent('.chat-counter')).toBe('150/200');
    expect(await chat.locator('.chat-note').count()).toBe(0);
    await chat.fill('.chat-input', '');
    await chat.setInputFiles('.chat-composer input[type="file"]', {
      name: 'huge.png',
      mimeType: 'image/png',
      buffer: Buffer.alloc(9 * 1024 * 1024),
    });
    expect(await chat.textContent('.chat-note')).toBe('Pictures can be at most 8 MB.');
    await chat.setInputFiles('.chat-composer input[type="file"]', { name: 'a.txt', mimeType: 'text/plain', buffer: Buffer.from('x') });
    expect(await chat.textContent('.chat-note')).toBe('Use a PNG, JPEG, WebP or GIF picture.');
    expect(await mine()).toBe(before);
    await shot('chat-notes-880x620');
  });

  it('global has no picture button and a placeholder of its own; the small window keeps its list and composer', async () => {
    await entry('Global').click();
    expect(await chat.getAttribute('.chat-input', 'placeholder')).toBe('Message everyone...');
    expect(await chat.locator('[aria-label="Send a picture"]').count()).toBe(0);
    await chat.setViewportSize(SMALL);
    await settled();
    const list = await chat.locator('.chat-list').boundingBox();
    expect(list?.width).toBe(190);
    await shot('chat-global-560x400');
    await entry('Quillon').click();
    await chat.waitForSelector('.chat-title:has-text("Quillon")');
    await chat.waitForSelector('.chat-msg');
    await settled();
    await shot('chat-dm-560x400');
    await chat.click('[aria-label="Send a GIF"]');
    await chat.waitForSelector('.gif-tile img');
    const picker = await chat.locator('.gif-picker').boundingBox();
    expect(picker!.y).toBeGreaterThanOrEqual(32);
    await shot('chat-gif-560x400');
    await chat.keyboard.press('Escape');
    expect(errors).toEqual([]);
  });
});
