import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, installFakeShell } from '../testing/fakeShell';
import { GAMES_ORIGIN, CF1_PATCH_NOTES } from '../config/services';

vi.mock('../shell/env', () => ({ inShell: true, requireShell: () => window.__TW_SHELL__! }));

const { openLink, MAIN_OPENER_ALLOWLIST, CHAT_OPENER_ALLOWLIST } = await import('./linkPolicy');

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell(new FakeShell());
});

describe('openLink in the shell', () => {
  it('the page lists come from the services configuration: five for main, three for chat', () => {
    expect(MAIN_OPENER_ALLOWLIST).toHaveLength(5);
    expect(CHAT_OPENER_ALLOWLIST).toEqual(MAIN_OPENER_ALLOWLIST.slice(0, 3));
  });

  it('opens an allowed address through the opener and refuses the rest with a console note', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await openLink(GAMES_ORIGIN + '/support');
    await openLink(CF1_PATCH_NOTES, 'chat');
    await openLink('https://elsewhere.example/');
    expect(shell.ops).toEqual([{ name: 'opener.open_url', args: { url: GAMES_ORIGIN + '/support' } }]);
    expect(warn.mock.calls.map((c) => c[0])).toEqual([
      'link not on the opener allowlist:',
      'link not on the opener allowlist:',
    ]);
    warn.mockRestore();
  });
});
