// The settings in the desktop shell: the host calls the dialog makes itself.
import { act, cleanup, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { FakeShell, installFakeShell } from '../testing/fakeShell';

// A loaded machine mounts the first section slowly: wait on conditions, with room to spare.
vi.setConfig({ testTimeout: 30_000 });
configure({ asyncUtilTimeout: 10_000 });

vi.mock('../shell/env', () => ({ inShell: true, requireShell: () => window.__TW_SHELL__! }));

const { SettingsDialog } = await import('./SettingsDialog');
const { SettingsDialogStore } = await import('./settingsDialogStore');
const { prefsStore } = await import('../prefs/store');
const { DEFAULT_PREFS } = await import('../prefs/prefs');
const { FOLDER_CHANGED_NOTE } = await import('./sections/DownloadSettings');

let shell: FakeShell;
let pageDevices: Array<{ deviceId: string; kind: string; label: string }>;
let probes: number;

beforeEach(() => {
  shell = installFakeShell(
    new FakeShell(
      {
        set_taskbar_badge: () => null,
        pick_install_folder: () => '/mnt/big/Games',
        folder_info: ({ dir }) =>
          dir === '/mnt/big/Games' ? { dir: '/mnt/big/Games', error: null, freeBytes: 1e12 } : { dir: '', error: 'no', freeBytes: 0 },
        audio_devices: () => [
          { kind: 'audioinput', name: 'Desk Mic', isDefault: true },
          { kind: 'audiooutput', name: 'Headphones', isDefault: true },
        ],
      },
      { 'app.version': () => '0.3.27' },
    ),
  );
  probes = 0;
  // Unnamed until the microphone has been opened once.
  pageDevices = [
    { deviceId: 'default', kind: 'audioinput', label: '' },
    { deviceId: 'default', kind: 'audiooutput', label: '' },
  ];
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: {
      enumerateDevices: async () => pageDevices,
      getUserMedia: async () => {
        probes++;
        pageDevices = [
          { deviceId: 'default', kind: 'audioinput', label: 'Default - Desk Mic' },
          { deviceId: 'usb', kind: 'audioinput', label: 'USB Mic' },
          { deviceId: 'default', kind: 'audiooutput', label: '' },
        ];
        const track = { stop: vi.fn() };
        return { getTracks: () => [track] };
      },
      addEventListener: () => {},
      removeEventListener: () => {},
    },
  });
  prefsStore.setState({ p: structuredClone(DEFAULT_PREFS) });
  render(<SettingsDialog />);
});

afterEach(() => {
  act(() => SettingsDialogStore.getState().close());
  cleanup();
});

const options = (name: string) =>
  Array.from((screen.getByRole('combobox', { name }) as HTMLSelectElement).options).map((o) => o.textContent);

describe('the dialog in the shell', () => {
  it('shows the version the shell reports', async () => {
    act(() => SettingsDialogStore.getState().show('about'));
    expect(await screen.findAllByText('0.3.27')).toHaveLength(2);
  });

  it('opening Voice Chat probes the microphone once, and the names appear', async () => {
    act(() => SettingsDialogStore.getState().show('voice'));
    await waitFor(() => expect(options('Input device')).toEqual(['System default (Desk Mic)', 'USB Mic']));
    expect(probes).toBe(1);
    expect(options('Output device')).toEqual(['System default (Headphones)']);
    expect(screen.queryByRole('button', { name: 'Show My Microphones' })).toBeNull();
  });

  it('a refused probe says what to check, and the host\'s names still fill the defaults', async () => {
    const media = navigator.mediaDevices as unknown as { getUserMedia: () => Promise<never> };
    media.getUserMedia = async () => {
      probes++;
      throw Object.assign(new Error('denied'), { name: 'NotAllowedError' });
    };
    act(() => SettingsDialogStore.getState().show('voice'));
    expect(await screen.findByText(/^The system is not letting Tarnwick use the microphone\./)).toBeTruthy();
    expect(probes).toBe(1);
    expect(options('Input device')).toEqual(['System default (Desk Mic)']);
    expect(screen.getByRole('button', { name: 'Show My Microphones' })).toBeTruthy();
  });

  it('switching the taskbar count off clears the badge at once; on again sets nothing', async () => {
    act(() => SettingsDialogStore.getState().show('notifications'));
    const box = screen.getByRole('checkbox', { name: 'Show Tarnwick notification count in the taskbar' });
    fireEvent.click(box);
    const badges = () => shell.calls.filter((c) => c.cmd === 'set_taskbar_badge');
    await waitFor(() => expect(badges()).toEqual([{ cmd: 'set_taskbar_badge', args: { count: 0 } }]));
    fireEvent.click(box);
    await new Promise((ok) => setTimeout(ok, 50));
    expect(badges()).toHaveLength(1);
  });

  it('a folder the host takes becomes the default; one it refuses leaves installDir unchanged', async () => {
    act(() => SettingsDialogStore.getState().show('downloads'));
    fireEvent.click(screen.getByRole('button', { name: 'Change' }));
    expect(await screen.findByText(FOLDER_CHANGED_NOTE)).toBeTruthy();
    expect(prefsStore.getState().p.installDir).toBe('/mnt/big/Games');
    expect(shell.calls.find((c) => c.cmd === 'pick_install_folder')!.args).toEqual({
      title: 'Choose the folder new games are installed in',
      start: expect.any(String),
    });

    shell.commands.pick_install_folder = () => '/proc';
    shell.commands.folder_info = () => ({ dir: '/proc', error: 'Games cannot be installed in a system folder. Choose another folder.', freeBytes: 0 });
    fireEvent.click(screen.getByRole('button', { name: 'Change' }));
    expect(await screen.findByText('Games cannot be installed in a system folder. Choose another folder.')).toBeTruthy();
    expect(prefsStore.getState().p.installDir).toBe('/mnt/big/Games');

    shell.commands.folder_info = () => ({ dir: '', error: null, freeBytes: 0 });
    fireEvent.click(screen.getByRole('button', { name: 'Change' }));
    expect(await screen.findByText('That folder cannot be used.')).toBeTruthy();

    shell.commands.pick_install_folder = () => {
      throw 'the folder dialog could not be shown';
    };
    fireEvent.click(screen.getByRole('button', { name: 'Change' }));
    expect(await screen.findByText('the folder dialog could not be shown')).toBeTruthy();

    shell.commands.pick_install_folder = () => null;
    const before = shell.calls.length;
    fireEvent.click(screen.getByRole('button', { name: 'Change' }));
    await waitFor(() => expect(shell.calls.length).toBe(before + 1));
    expect(prefsStore.getState().p.installDir).toBe('/mnt/big/Games');
  });
});
