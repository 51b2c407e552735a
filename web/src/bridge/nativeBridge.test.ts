import { beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, installFakeShell } from '../testing/fakeShell';

vi.mock('../shell/env', () => ({
  inShell: true,
  requireShell: () => {
    if (!window.__TW_SHELL__) throw 'not running inside the desktop shell';
    return window.__TW_SHELL__;
  },
}));

const bridge = await import('./nativeBridge');

const manifest = {
  version: '2.0.0',
  files: [
    { path: 'Game.exe', size: 10, sha256: 'a'.repeat(64) },
    { path: 'data/pak0.pak', size: 20, sha256: 'b'.repeat(64) },
  ],
};

let shell: FakeShell;
beforeEach(() => {
  shell = installFakeShell(new FakeShell());
  localStorage.clear();
});

describe('command arguments', () => {
  it('installBuild sends no limit for 0 and answers the byte count only when verifying', async () => {
    shell.commands.game_install = () => 1234;
    await expect(bridge.installBuild('cf1', manifest, 'http://x/api', '/g', 0, true)).resolves.toBe(1234);
    await expect(bridge.installBuild('cf1', manifest, 'http://x/api', '/g', 500)).resolves.toBeNull();
    expect(shell.calls.map((c) => c.args)).toEqual([
      { game: 'cf1', version: '2.0.0', baseUrl: 'http://x/api', dir: '/g', files: manifest.files, limitKbps: null, verifyOnly: true },
      { game: 'cf1', version: '2.0.0', baseUrl: 'http://x/api', dir: '/g', files: manifest.files, limitKbps: 500, verifyOnly: false },
    ]);
  });

  it.each([
    ['   ', null],
    ['', null],
    [undefined, null],
    ['  -windowed  ', '  -windowed  '],
  ])('launchGame with extra arguments %j sends %j', async (extra, sent) => {
    shell.commands.game_launch = () => [];
    await bridge.launchGame('cf1', 'T', extra, { text: 'de' }, undefined, '1.0');
    expect(shell.calls[0].args).toEqual({
      game: 'cf1',
      ticket: 'T',
      extraArgs: sent,
      textLang: 'de',
      voiceLang: null,
      channel: null,
      gameVersion: '1.0',
    });
  });

  it('quick check and folder resolution keep the hashes in the page', async () => {
    shell.commands.game_quick_check = () => ({ bad: 0, bytes: 0 });
    shell.commands.resolve_game_folder = () => ({ dir: '/g' });
    await bridge.quickCheck('cf1', manifest.files);
    await bridge.resolveGameFolder('cf1', '/g', manifest.files);
    for (const call of shell.calls) {
      expect(call.args.files).toEqual([
        { path: 'Game.exe', size: 10 },
        { path: 'data/pak0.pak', size: 20 },
      ]);
    }
  });

  it.each([
    ['tray', ['hide_to_tray']],
    ['close', ['app_exit']],
    ['keep', []],
  ])('afterGameLaunch %s sends %j', async (choice, sent) => {
    shell.commands.hide_to_tray = () => null;
    shell.commands.app_exit = () => null;
    await bridge.afterGameLaunch(choice);
    expect(shell.commandsSent()).toEqual(sent);
  });
});

describe('failure rules', () => {
  const failing = () => {
    throw 'The folder is not empty.';
  };

  it('operations the user must see reject with the host text', async () => {
    shell.commands.prepare_install_folder = failing;
    shell.commands.game_uninstall = failing;
    await expect(bridge.prepareInstallFolder('cf1', '/x')).rejects.toBe('The folder is not empty.');
    await expect(bridge.uninstallGame('cf1')).rejects.toBe('The folder is not empty.');
  });

  it('neutral queries answer null, false or an empty list', async () => {
    for (const cmd of ['start_deep_link', 'start_play_request', 'default_install_root', 'find_legacy_brackenmoor', 'game_register_existing', 'audio_devices']) {
      shell.commands[cmd] = failing;
    }
    await expect(bridge.startDeepLink()).resolves.toBeNull();
    await expect(bridge.startPlayRequest()).resolves.toBeNull();
    await expect(bridge.defaultInstallRoot()).resolves.toBeNull();
    await expect(bridge.findLegacyBrackenmoor()).resolves.toBeNull();
    await expect(bridge.registerExisting('cf1', '/g')).resolves.toBe(false);
    await expect(bridge.nativeAudioDevices()).resolves.toEqual([]);
  });

  it('notifications to the host ignore failures; autostart failure leaves a console warning', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    for (const cmd of ['games_set_token', 'notify', 'set_tray_menu', 'set_shell_prefs', 'set_autostart', 'app_exit']) {
      shell.commands[cmd] = failing;
    }
    await bridge.pushToken('t');
    await bridge.toast('Title', 'Body');
    await bridge.setTrayMenu([{ id: 'cf1', name: 'Cairnfall 1' }], true);
    await bridge.exitLauncher();
    await expect(bridge.pushShellPrefs(true, true, false, true)).resolves.toBe('The folder is not empty.');
    expect(shell.calls.slice(-2)).toEqual([
      { cmd: 'set_shell_prefs', args: { closeToTray: true } },
      { cmd: 'set_autostart', args: { enabled: true, minimized: false, explicit: true } },
    ]);
    expect(warn).toHaveBeenCalledWith('start with Windows not applied:', 'The folder is not empty.');
    warn.mockRestore();
  });

  it('showMainWindow shows, restores and focuses, each step on its own', async () => {
    shell.opHandlers['window.show'] = () => {
      throw 'no';
    };
    await bridge.showMainWindow();
    expect(shell.ops.map((o) => o.name)).toEqual(['window.show', 'window.unminimize', 'window.focus']);
    expect(shell.ops[0].args).toEqual({ label: 'main' });
  });
});

describe('host events', () => {
  it('onNative hands the payload only, and stops after unlisten', async () => {
    const seen: unknown[] = [];
    const unlisten = await bridge.onNative('game-exited', (p) => seen.push(p));
    shell.fire('game-exited', { game: 'cf1', code: 3 });
    unlisten();
    shell.fire('game-exited', { game: 'cf1', code: 4 });
    expect(seen).toEqual([{ game: 'cf1', code: 3 }]);
  });

  it('an event of a host name that a window emitted is not the host\'s', async () => {
    const seen: unknown[] = [];
    await bridge.onNative('deep-link', (p) => seen.push(p));
    shell.receive('deep-link', 'tarnwick://friends/requests', 'chat');
    shell.fire('deep-link', 'tarnwick://open');
    expect(seen).toEqual(['tarnwick://open']);
  });
});

describe('exitMessage', () => {
  it.each([
    ['cf1', 0, null],
    ['cf1', null, null],
    ['brackenmoor', 3, null],
    ['cf1', 2, 'The server did not accept the launch pass. Press Play again.'],
    ['cf1', 5, 'Another Cairnfall is already running. Close it and press Play again.'],
    ['cf1', 1, 'Cairnfall 1 stopped unexpectedly. See tarnwick\\cf1-launcher-data\\logs\\cf174.log in the game folder.'],
  ])('(%s, %s) gives %j', (game, code, text) => {
    expect(bridge.exitMessage(game, code)).toBe(text);
  });
});

describe('install and staging records', () => {
  const rec = { dir: '/g', version: '1', build: 'fp', channel: 'live' };

  it('removing a key that is not stored leaves the record untouched', () => {
    localStorage.setItem('tw.installs', '{"cf1":{"dir":"/a","version":"1","build":"x","channel":"live"}}');
    const before = localStorage.getItem('tw.installs');
    bridge.writeInstall('brackenmoor', null);
    expect(localStorage.getItem('tw.installs')).toBe(before);
  });

  it('a corrupt record reads as empty and is replaced whole on the next write', () => {
    localStorage.setItem('tw.installs', '{not json');
    expect(bridge.readInstalls()).toEqual({});
    bridge.writeInstall('cf1', rec);
    expect(JSON.parse(localStorage.getItem('tw.installs')!)).toEqual({ cf1: rec });
  });

  it.each([['__proto__'], ['constructor'], ['hasOwnProperty']])('an entry named %j is an ordinary record', (key) => {
    bridge.writeInstall(key, rec);
    bridge.writeInstall('cf1', rec);
    const stored = JSON.parse(localStorage.getItem('tw.installs')!);
    expect(Object.getOwnPropertyDescriptor(stored, key)?.value).toEqual(rec);
    expect(Object.getOwnPropertyDescriptor(bridge.readInstalls(), key)?.value).toEqual(rec);
    bridge.writeInstall(key, null);
    expect(Object.keys(bridge.readInstalls())).toEqual(['cf1']);
  });

  it('writes read afresh, so records of another window survive', () => {
    bridge.writeStaged('brackenmoor', '2.16.0');
    localStorage.setItem('tw.staged', JSON.stringify({ ...bridge.readStaged(), cf1: '1.1' }));
    bridge.writeStaged('brackenmoor', null);
    expect(bridge.readStaged()).toEqual({ cf1: '1.1' });
  });
});
