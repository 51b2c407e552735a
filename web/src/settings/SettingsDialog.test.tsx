import { act, cleanup, configure, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { GameChannels, GameInfo } from '../api/records';
import { chooseBackend } from '../api/shared';
import { LauncherStore, StageStore } from '../games';
import { DEFAULT_PREFS } from '../prefs/prefs';
import { prefsStore } from '../prefs/store';
import { FriendWidgetsStore } from '../social';
import { DialogStore } from '../ui/DialogStore';
import { SettingsDialog } from './SettingsDialog';
import { SettingsDialogStore, type SettingsSection } from './settingsDialogStore';

// A loaded machine mounts the first section slowly: wait on conditions, with room to spare.
vi.setConfig({ testTimeout: 30_000 });
configure({ asyncUtilTimeout: 10_000 });

const game = (id: string, name: string, version = '1.0.0'): GameInfo =>
  ({ id, name, access: true, status: 'live', version, installSizeBytes: 1e9, art: {}, news: [] }) as unknown as GameInfo;

const HOUR = 3_600_000;

function open(section: SettingsSection, game: string | null = null, focus: string | null = null) {
  act(() => SettingsDialogStore.getState().show(section, game, focus));
}

const dialog = () => screen.queryByRole('dialog', { name: 'Settings' });
const prefs = () => prefsStore.getState().p;

beforeEach(() => {
  prefsStore.setState({ p: structuredClone(DEFAULT_PREFS) });
  LauncherStore.setState({ games: [], install: {}, autostartError: null });
  // jsdom lays nothing out.
  Element.prototype.scrollIntoView = vi.fn();
  render(<SettingsDialog />);
});

afterEach(() => {
  act(() => SettingsDialogStore.getState().close());
  cleanup();
  vi.useRealTimers();
});

describe('the dialog frame', () => {
  it('is absent while closed; Escape, the backdrop and Done close it, a press inside does not', () => {
    expect(dialog()).toBeNull();
    open('app');
    expect(screen.getByRole('heading', { name: 'Settings' })).toBeTruthy();
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual([
      'App',
      'Downloads',
      'Game Settings',
      'Release Channels',
      'Friends & Chat',
      'Voice Chat',
      'Notifications',
      'About',
    ]);
    expect(screen.getByRole('button', { name: 'App' }).getAttribute('aria-current')).toBe('page');
    expect(screen.getByText('dev')).toBeTruthy();
    fireEvent.mouseDown(dialog()!);
    expect(dialog()).not.toBeNull();
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(dialog()).toBeNull();
    open('app');
    fireEvent.mouseDown(dialog()!.parentElement!);
    expect(dialog()).toBeNull();
    open('app');
    fireEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(dialog()).toBeNull();
  });

  it.each([
    ['about', false],
    ['channels', false],
    ['app', true],
    ['voice', true],
  ] as const)('on %s, Reset to Defaults shown: %s', (section, shown) => {
    open(section);
    expect(!!screen.queryByRole('button', { name: 'Reset to Defaults' })).toBe(shown);
  });

  it('Reset to Defaults restores the shown section only: installDir back to empty, dismissed and other sections kept', async () => {
    // A preview session names the launcher's own default root.
    await chooseBackend();
    await act(() => LauncherStore.getState().signIn());
    act(() =>
      prefsStore.getState().set({ installDir: '/mnt/games', limitLatest: '500', dismissed: ['tour'], onClose: 'exit', soundVol: 10 }),
    );
    open('downloads');
    const field = screen.getByRole('textbox', { name: 'Default install directory' }) as HTMLInputElement;
    expect(field.value).toBe('/mnt/games');
    fireEvent.click(screen.getByRole('button', { name: 'Reset to Defaults' }));
    expect(field.value).toBe('/home/player/Tarnwick Games');
    expect([prefs().installDir, prefs().limitLatest, prefs().dismissed, prefs().onClose, prefs().soundVol]).toEqual(['', '', ['tour'], 'exit', 10]);
    act(() => LauncherStore.getState().signOut());
  });

  it('Reset on Game Settings empties every game\'s settings', () => {
    act(() => prefsStore.getState().setGame('brackenmoor', { argsOn: true, args: '-x', channel: 'pre', autoUpdate: false }));
    open('games');
    fireEvent.click(screen.getByRole('button', { name: 'Reset to Defaults' }));
    expect(prefs().games).toEqual({});
  });
});

describe('App section', () => {
  it('unticking start with the computer unticks and dims the minimised start; ticking again leaves it off', () => {
    open('app');
    const start = screen.getByRole('checkbox', { name: 'Launch Tarnwick when I start my computer' }) as HTMLInputElement;
    const minimized = () => screen.getByRole('checkbox', { name: 'Launch Tarnwick minimized to the system tray' }) as HTMLInputElement;
    expect([start.checked, minimized().checked, minimized().disabled]).toEqual([true, true, false]);
    fireEvent.click(start);
    expect([prefs().startWithWindows, prefs().startMinimized, minimized().disabled]).toEqual([false, false, true]);
    fireEvent.click(start);
    expect([prefs().startWithWindows, prefs().startMinimized, minimized().checked, minimized().disabled]).toEqual([true, false, false, false]);
  });

  it('shows the host\'s refusal to write the start-up entry, and the choice stays', () => {
    open('app');
    expect(screen.queryByRole('alert')).toBeNull();
    act(() => LauncherStore.setState({ autostartError: 'could not write the autostart file: Permission denied' }));
    expect(screen.getByRole('alert').textContent).toBe('could not write the autostart file: Permission denied');
    expect(prefs().startWithWindows).toBe(true);
  });

  it('maps the lists by their first word and resets the dismissed dialogs', () => {
    act(() => prefsStore.getState().set({ dismissed: ['a', 'b'] }));
    open('app');
    fireEvent.change(screen.getByRole('combobox', { name: 'On game launch' }), { target: { value: 'Close Tarnwick' } });
    fireEvent.change(screen.getByRole('combobox', { name: 'On startup, view' }), { target: { value: 'All Games' } });
    expect([prefs().onGameLaunch, prefs().startView]).toEqual(['close', 'games']);
    expect(screen.getByText('2 hidden messages will show again.')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Reset Dismissed Dialogs' }));
    expect(prefs().dismissed).toEqual([]);
    expect(screen.getByText('Nothing is hidden.')).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Reset Dismissed Dialogs' }) as HTMLButtonElement).disabled).toBe(true);
  });
});

describe('Downloads section', () => {
  it('keeps only digits, at most 8, and tells the MB/s', () => {
    open('downloads');
    const latest = document.getElementById('set-limitLatest') as HTMLInputElement;
    fireEvent.change(latest, { target: { value: '20a48' } });
    expect(prefs().limitLatest).toBe('2048');
    expect(screen.getByText('about 2.0 MB/s')).toBeTruthy();
    fireEvent.change(latest, { target: { value: '123456789' } });
    expect(latest.value).toBe('12345678');
  });

  it('a focus opening scrolls the limits into view, focuses the row\'s field and flashes it once, then clears the focus', () => {
    open('downloads', null, 'limitPre');
    const row = document.querySelector('[data-limit="limitPre"]')!;
    expect(document.activeElement).toBe(document.getElementById('set-limitPre'));
    expect(row.classList.contains('set-flash')).toBe(true);
    expect(Element.prototype.scrollIntoView).toHaveBeenCalledTimes(1);
    expect(SettingsDialogStore.getState().focus).toBeNull();
    fireEvent.animationEnd(row);
    act(() => SettingsDialogStore.getState().close());
    open('downloads');
    expect(document.querySelector('.set-flash')).toBeNull();
    expect(Element.prototype.scrollIntoView).toHaveBeenCalledTimes(1);
  });

  it('outside the shell the folder button says where it works', () => {
    open('downloads');
    fireEvent.click(screen.getByRole('button', { name: 'Change' }));
    expect(screen.getByText('Changing the folder works in the installed app.')).toBeTruthy();
  });
});

describe('Game Settings section', () => {
  const installed = (phase: 'installed' | 'downloading' = 'installed') =>
    LauncherStore.setState({
      games: [game('brackenmoor', 'Brackenmoor'), game('cf1', 'Cairnfall 1'), game('other', 'Other')],
      install: {
        brackenmoor: { phase, progress: 0, speed: 0, totalBytes: 0, version: '1.0.0', installPath: '/g/Brackenmoor' },
        cf1: { phase: 'installed', progress: 0, speed: 0, totalBytes: 0, version: '1.0.0', installPath: '/g/Cairnfall 1' },
        other: { phase: 'not_installed', progress: 0, speed: 0, totalBytes: 0 },
      },
    });
  const cards = () => Array.from(document.querySelectorAll('.set-card')).map((c) => [c.getAttribute('data-game'), !!c.querySelector('.set-card-body')]);

  it('without installed games says so', () => {
    open('games');
    expect(screen.getByText('No games are installed yet. Install a game, then its settings appear here.')).toBeTruthy();
  });

  it('opens only the game it was asked for, else all; Expand All and Collapse All', () => {
    installed();
    open('games', 'cf1');
    expect(cards()).toEqual([
      ['brackenmoor', false],
      ['cf1', true],
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Expand All' }));
    expect(cards()).toEqual([
      ['brackenmoor', true],
      ['cf1', true],
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'Collapse All' }));
    expect(cards().map((c) => c[1])).toEqual([false, false]);
    fireEvent.click(screen.getByRole('button', { name: /Brackenmoor/ }));
    expect(cards().map((c) => c[1])).toEqual([true, false]);
    act(() => SettingsDialogStore.getState().close());
    open('games');
    expect(cards().map((c) => c[1])).toEqual([true, true]);
  });

  it('choosing one language stores both, the other as it was shown', () => {
    installed();
    open('games', 'cf1');
    fireEvent.keyDown(screen.getByRole('button', { name: 'Text language' }), { key: 'ArrowDown' });
    expect(prefs().games.cf1).toMatchObject({ textLang: 'deDE', spokenLang: 'enUS' });
    expect(screen.getByRole('button', { name: 'Text language' }).textContent).toBe('Deutsch');
  });

  it('arguments: off for Cairnfall 1, a 500-character field for the others while the box is ticked', () => {
    installed();
    open('games');
    const [bm, cf] = screen.getAllByRole('checkbox', { name: 'Additional command line arguments' }) as HTMLInputElement[];
    expect([cf.disabled, cf.checked]).toEqual([true, false]);
    expect(screen.queryByRole('textbox', { name: 'Brackenmoor command line arguments' })).toBeNull();
    fireEvent.click(bm);
    const field = screen.getByRole('textbox', { name: 'Brackenmoor command line arguments' }) as HTMLInputElement;
    expect([field.maxLength, field.placeholder, field.getAttribute('spellcheck')]).toEqual([500, '-windowed', 'false']);
    fireEvent.change(field, { target: { value: 'x'.repeat(600) } });
    expect(prefs().games.brackenmoor.args).toHaveLength(500);
    expect(prefs().games.brackenmoor.argsOn).toBe(true);
  });

  it('Use a Different Folder only for a settled install; it closes the settings and shows the move dialog', () => {
    installed('downloading');
    open('games', 'brackenmoor');
    expect((screen.getByRole('button', { name: 'Use a Different Folder' }) as HTMLButtonElement).disabled).toBe(true);
    act(() => LauncherStore.setState({ install: { ...LauncherStore.getState().install, brackenmoor: { phase: 'installed', progress: 0, speed: 0, totalBytes: 0, installPath: '/g/Brackenmoor' } } }));
    fireEvent.click(screen.getByRole('button', { name: 'Use a Different Folder' }));
    expect(dialog()).toBeNull();
    expect([DialogStore.getState().open, DialogStore.getState().target]).toEqual(['relocate', 'brackenmoor']);
    act(() => DialogStore.getState().close());
  });
});

describe('Friends & Chat and Notifications sections', () => {
  it('maps the offline list, dims the chat sub-option, and hands over to the sent requests and the block list', () => {
    open('friends');
    fireEvent.change(screen.getByRole('combobox', { name: 'Hide offline friends' }), { target: { value: 'More than 30 days' } });
    expect(prefs().hideOffline).toBe('30d');
    const hide = screen.getByRole('checkbox', { name: 'Hide new chat windows when playing a game' }) as HTMLInputElement;
    expect(hide.disabled).toBe(true);
    fireEvent.click(screen.getByRole('checkbox', { name: 'Automatically create pop-out windows for new chats' }));
    expect(hide.disabled).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'View Sent Friend Requests' }));
    expect(dialog()).toBeNull();
    expect(FriendWidgetsStore.getState().open.sentRequests).toBe(true);
    act(() => FriendWidgetsStore.getState().hide('sentRequests'));
    open('friends');
    fireEvent.click(screen.getByRole('button', { name: 'View Block List' }));
    expect([dialog(), DialogStore.getState().open]).toEqual([null, 'blockList']);
    act(() => DialogStore.getState().close());
  });

  it('sounds off dims their sub-option and the Play sound link', () => {
    open('notifications');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Play Tarnwick notification sounds' }));
    expect((screen.getByRole('button', { name: 'Play sound' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('checkbox', { name: 'Mute sounds for friend notifications and chats when playing a game' }) as HTMLInputElement).disabled).toBe(true);
    expect((screen.getByRole('slider', { name: 'Notification volume' }) as HTMLInputElement).value).toBe('60');
  });
});

describe('Release Channels section', () => {
  const channels = (pre: { version: string; goLiveAt: string | null } | null, testAllowed = false): GameChannels => ({
    game: 'brackenmoor',
    channels: [
      { channel: 'live', allowed: true, release: { game: 'brackenmoor', channel: 'live', version: '1.0.0', publishedAt: '', goLiveAt: null, totalBytes: 1 } },
      {
        channel: 'pre',
        allowed: true,
        release: pre ? { game: 'brackenmoor', channel: 'pre', version: pre.version, publishedAt: '', goLiveAt: pre.goLiveAt, totalBytes: 2_500_000_000 } : null,
      },
      { channel: 'test', allowed: testAllowed, release: null },
    ],
  } as GameChannels);

  function installed(data: GameChannels) {
    LauncherStore.setState({
      games: [game('brackenmoor', 'Brackenmoor')],
      install: { brackenmoor: { phase: 'installed', progress: 0, speed: 0, totalBytes: 0, version: '1.0.0', installPath: '/g/b' } },
    });
    StageStore.setState({ data: { brackenmoor: data }, stage: {}, tick: vi.fn(async () => {}), stageNow: vi.fn(async () => {}) });
  }

  it('with nothing installed says so; each showing ticks the staging once', () => {
    const tick = vi.fn(async () => {});
    StageStore.setState({ tick });
    open('channels');
    expect(screen.getByText('No games are installed yet. Install a game, then you can choose how it is updated.')).toBeTruthy();
    expect(tick).toHaveBeenCalledTimes(1);
  });

  it('the test radio is refused with its reason; the offer is there only for a new version and no staging entry', () => {
    installed(channels({ version: '1.1.0', goLiveAt: null }));
    open('channels');
    const test = screen.getByRole('radio', { name: 'Test builds' }) as HTMLInputElement;
    expect(test.disabled).toBe(true);
    expect(test.getAttribute('aria-describedby') && document.getElementById(test.getAttribute('aria-describedby')!)!.textContent).toBe(
      'Development builds for testers. They can be unstable, and they use the test servers. Your account does not have test access.',
    );
    expect((screen.getByRole('radio', { name: 'Live' }) as HTMLInputElement).checked).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Download 1.1.0 now' }));
    expect(StageStore.getState().stageNow).toHaveBeenCalledWith('brackenmoor');
    expect(screen.getByText('Download the next version ahead of release (2.50 GB at most, only changed files).')).toBeTruthy();

    act(() => StageStore.setState({ stage: { brackenmoor: { version: '1.1.0', phase: 'paused', progress: 0.42, speed: 0, totalBytes: 2_500_000_000, goLiveAt: null } } }));
    expect(screen.queryByRole('button', { name: 'Download 1.1.0 now' })).toBeNull();
    expect(screen.getByText('1.1.0 paused')).toBeTruthy();
    expect(screen.getByText('42%')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Resume' }));
    expect(StageStore.getState().stageNow).toHaveBeenCalledTimes(2);

    act(() => StageStore.setState({ stage: {}, data: { brackenmoor: channels({ version: '1.0.0', goLiveAt: null }) } }));
    expect(screen.queryByRole('button', { name: /^Download .* now$/ })).toBeNull();
  });

  it('a release that goes live while the section is open tells so within 30 s', () => {
    vi.useFakeTimers({ toFake: ['Date', 'setInterval', 'clearInterval'] });
    const now = Date.parse('2026-05-01T12:00:00');
    vi.setSystemTime(now);
    installed(channels({ version: '1.1.0', goLiveAt: new Date(now + 20_000).toISOString() }));
    open('channels');
    expect(screen.getByText('1.1.0 Goes live in 1 minute')).toBeTruthy();
    act(() => vi.advanceTimersByTime(30_000));
    expect(screen.getByText('1.1.0 Live now')).toBeTruthy();
    act(() => SettingsDialogStore.getState().close());
    expect(vi.getTimerCount()).toBe(0);
  });

  it('a ready download tells its go-live, or Ready', () => {
    installed(channels({ version: '1.1.0', goLiveAt: null }));
    StageStore.setState({ stage: { brackenmoor: { version: '1.1.0', phase: 'ready', progress: 1, speed: 0, totalBytes: 1, goLiveAt: new Date(Date.now() + 2 * HOUR * 24 * 10).toISOString() } } });
    open('channels');
    expect(screen.getByText('1.1.0 is downloaded')).toBeTruthy();
    expect(screen.getByText(/^Goes live in 20 days .* Nothing is downloaded when it goes live\.$/)).toBeTruthy();
  });
});

describe('About section', () => {
  it('shows the version, the agent label and notices that take keyboard focus', () => {
    open('about');
    const notices = screen.getByLabelText('Third party licenses');
    expect(notices.tabIndex).toBe(0);
    const text = notices.textContent!;
    expect(text.startsWith('Tarnwick uses these open source packages. Each keeps its own licence.\n\n')).toBe(true);
    expect(text).toMatch(/^==== react \d+\.\d+\.\d+ {2}\(MIT\) ====$/m);
    expect(text).toMatch(/^==== @fontsource\/montserrat \S+ {2}\(OFL-1\.1\) ====$/m);
    expect(text).toContain('==== Fonts ====');
    expect(text).toContain('==== Desktop program ====');
    expect(text).not.toMatch(/dev-only|vitest|playwright/i);
  });
});
