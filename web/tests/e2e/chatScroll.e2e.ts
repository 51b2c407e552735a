// The long conversation in Chromium over the preview, with every page of it loaded: only the rows
// near the view are drawn, and the scroll rules hold with them. The preview's friend answers every
// message 1.8 s after it was sent, which is how a new message arrives here.
import { beforeAll, describe, expect, it } from 'vitest';
import type { Page } from 'playwright-core';
import { chromiumSuite } from './suite';

describe('a long conversation in the chat window', () => {
  const suite = chromiumSuite();
  let chat: Page;
  const errors: string[] = [];

  const pane = () =>
    chat.evaluate(() => {
      const p = document.querySelector('.chat-pane')!;
      return { top: p.scrollTop, height: p.scrollHeight, fromBottom: p.scrollHeight - p.scrollTop - p.clientHeight };
    });
  const settled = () => chat.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
  const drawn = () => chat.evaluate(() => [...document.querySelectorAll('.chat-msg')].map((m) => m.textContent ?? ''));
  // What the chat window asks the main window to mark read, from now on.
  const reads = () => chat.evaluate(() => (window as unknown as { reads: string[] }).reads.splice(0));
  // Sends from the composer; answers once the friend's reply has arrived.
  const sendAndAwaitReply = async (text: string) => {
    const before = (await pane()).height;
    await chat.fill('.chat-input', text);
    await chat.keyboard.press('Enter');
    await chat.waitForSelector('.chat-typing:has-text("Quillon is typing...")', { timeout: 10_000 });
    await chat.waitForFunction(() => document.querySelector('.chat-typing')!.textContent === '', undefined, { timeout: 10_000 });
    await chat.waitForFunction((h) => document.querySelector('.chat-pane')!.scrollHeight > h, before);
    await settled();
  };

  beforeAll(async () => {
    const context = await suite.browser.newContext();
    const main = await context.newPage();
    await main.setViewportSize({ width: 1600, height: 900 });
    await main.goto(`${suite.server.origin}/?longchat`);
    await main.click('text=Log in with Tarnwick');
    await main.waitForSelector('.app[data-tab]');
    chat = await context.newPage();
    await chat.setViewportSize({ width: 880, height: 620 });
    chat.on('pageerror', (e) => errors.push(String(e)));
    await chat.goto(`${suite.server.origin}/?chat`);
    await chat.waitForSelector('.chat-layout');
    await chat.evaluate(() => {
      const w = window as unknown as { reads: string[] };
      w.reads = [];
      new BroadcastChannel('tw-chat-window').onmessage = (e: MessageEvent<{ from?: string; t?: string; key?: string }>) => {
        if (e.data?.from === 'win' && e.data.t === 'read' && e.data.key) w.reads.push(e.data.key);
      };
    });
    await chat.locator('.chat-entry', { hasText: 'Quillon' }).click();
    await chat.waitForSelector('.chat-more:has-text("Load earlier messages")');
    while ((await chat.locator('.chat-more').count()) > 0) {
      const before = (await pane()).height;
      await chat.click('.chat-more:not([disabled])');
      // A page of fifty: far more than the few pixels by which newly drawn rows differ from their
      // estimates.
      await chat.waitForFunction((h) => document.querySelector('.chat-pane')!.scrollHeight > h + 500, before);
      await chat.waitForFunction(() => !document.querySelector('.chat-more[disabled]'));
    }
    await chat.evaluate(() => {
      const p = document.querySelector('.chat-pane')!;
      p.scrollTop = p.scrollHeight;
    });
    await settled();
  });

  it('draws only the rows near the view, at the bottom and at the top', async () => {
    const atBottom = await drawn();
    expect(atBottom.length).toBeLessThan(40);
    expect(atBottom).not.toContainEqual(expect.stringContaining('Message 1:'));
    await chat.evaluate(() => {
      document.querySelector('.chat-pane')!.scrollTop = 0;
    });
    await settled();
    const atTop = await drawn();
    expect(atTop.length).toBeLessThan(40);
    expect(atTop[0]).toContain('Message 1:');
    expect((await pane()).top).toBe(0);
  });

  it('at the bottom, follows a new message and marks it read', async () => {
    await chat.evaluate(() => {
      const p = document.querySelector('.chat-pane')!;
      p.scrollTop = p.scrollHeight;
    });
    await settled();
    await reads();
    await sendAndAwaitReply('still there?');
    expect((await pane()).fromBottom).toBeLessThan(2);
    expect(await chat.locator('.chat-group').last().locator('.chat-sender').textContent()).toBe('Quillon');
    expect((await drawn()).at(-2)).toContain('still there?');
    expect(await reads()).toContain('dm:u-quillon');
  });

  it('further up, a new message moves nothing in view and is not marked read', async () => {
    await chat.evaluate(() => {
      const p = document.querySelector('.chat-pane')!;
      p.scrollTop = p.scrollHeight / 2;
    });
    await settled();
    const topMessage = () =>
      chat.evaluate(() => {
        const view = document.querySelector('.chat-pane')!.getBoundingClientRect();
        const m = [...document.querySelectorAll('.chat-msg')].find((e) => e.getBoundingClientRect().bottom > view.top)!;
        return { id: m.getAttribute('data-id'), top: m.getBoundingClientRect().top - view.top };
      });
    const before = await topMessage();
    await reads();
    await sendAndAwaitReply('one more');
    const after = await topMessage();
    expect(after.id).toBe(before.id);
    expect(Math.abs(after.top - before.top)).toBeLessThanOrEqual(1);
    expect(await reads()).toEqual([]);
    expect(errors).toEqual([]);
  });
});
