import { describe, expect, it, vi } from 'vitest';
import { isAllowedUrl, patternMatches } from './linkPolicy';

// The production form of the lists: https origins, one exact outside page with an escaped "?".
const MAIN = [
  'https://games.example/*',
  'https://account.example/*',
  'https://partner.example/*',
  'https://archive.example/patch-notes/',
  'https://forum.example/t/beta/1[?]page=2',
];
const CHAT = MAIN.slice(0, 3);
const prod = { plainHttp: false };

describe('isAllowedUrl', () => {
  it.each([
    ['https://games.example/', true, true],
    ['https://games.example/news?id=4#top', true, true],
    ['https://games.example:443/support', true, true],
    ['https://games.example:8443/support', false, false],
    ['https://user@games.example/', false, false],
    ['https://user:pw@games.example/', false, false],
    ['http://games.example/', false, false],
    ['https://eu.games.example/', false, false],
    ['https://games.example.evil.test/', false, false],
    ['https://GAMES.example/x', true, true],
    ['https://archive.example/patch-notes/', true, false],
    ['https://archive.example/patch-notes', false, false],
    ['https://archive.example/patch-notes/?x=1', false, false],
    ['https://forum.example/t/beta/1?page=2', true, false],
    ['https://forum.example/t/beta/1?page=3', false, false],
    ['javascript:alert(1)', false, false],
    ['not a url', false, false],
  ])('%s: main %s, chat %s', (url, main, chat) => {
    expect(isAllowedUrl(url, MAIN, prod)).toBe(main);
    expect(isAllowedUrl(url, CHAT, prod)).toBe(chat);
  });

  it('entries of any other shape never match', () => {
    for (const entry of ['https://*.games.example/*', 'https://games.example/a*', 'https://Games.example/*', 'http://games.example/*']) {
      expect(isAllowedUrl('https://games.example/a', [entry], prod)).toBe(false);
    }
  });

  it('the loopback stand-ins allow plain http on their own ports only', () => {
    const loopback = ['http://127.0.0.1:47801/*', 'http://127.0.0.1:47807/forum/cf1-beta[?]page=2'];
    const rules = { plainHttp: true };
    expect(isAllowedUrl('http://127.0.0.1:47801/support', loopback, rules)).toBe(true);
    expect(isAllowedUrl('http://127.0.0.1:47802/support', loopback, rules)).toBe(false);
    expect(isAllowedUrl('http://127.0.0.1:47807/forum/cf1-beta?page=2', loopback, rules)).toBe(true);
    expect(isAllowedUrl('http://u@127.0.0.1:47801/', loopback, rules)).toBe(false);
  });

  it('pattern reading: * any run, ? one character, [x] the character itself', () => {
    expect(patternMatches('a*c', 'abbbc')).toBe(true);
    expect(patternMatches('a?c', 'abc')).toBe(true);
    expect(patternMatches('a?c', 'ac')).toBe(false);
    expect(patternMatches('a[?]c', 'a?c')).toBe(true);
    expect(patternMatches('a[?]c', 'abc')).toBe(false);
    expect(patternMatches('a[*]', 'a*')).toBe(true);
    expect(patternMatches('*'.repeat(40) + 'x', 'a'.repeat(60))).toBe(false);
  });
});

describe('openLink', () => {
  it('outside the shell opens only http(s) addresses in a new tab', async () => {
    const { openLink } = await import('./linkPolicy');
    const open = vi.spyOn(window, 'open').mockImplementation(() => null);
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    for (const url of ['javascript:alert(1)', 'data:text/html,<b>x</b>', 'file:///etc/passwd', 'nonsense']) {
      await openLink(url);
    }
    expect(open).not.toHaveBeenCalled();
    await openLink('https://games.example/support');
    expect(open).toHaveBeenCalledWith('https://games.example/support', '_blank', 'noopener');
    open.mockRestore();
    warn.mockRestore();
  });
});
