import { describe, expect, it } from 'vitest';
import { DEFAULT_PREFS } from '../prefs/prefs';
import { createPrefsStore, PREFS_KEY, type PrefsStorage } from '../prefs/store';
import { dismissedNote, hideOfflineOf, limitDigits, limitNote, onCloseOf, onGameLaunchOf, resetGroupOf, startViewOf, startWithComputerPatch } from './rules';
import { SETTINGS_SECTIONS, SettingsDialogStore } from './settingsDialogStore';
import { deviceOptions, labelsMissing, type PageDevice } from './voice/devices';
import { isBindableKey, keyLabel, micOpen, voiceStateLine } from './voice/keys';
import { meterFall, MIC_REFUSED_TEXT, micErrorKind, micErrorText, micGain, micLevel } from './voice/microphone';

const dev = (deviceId: string, kind: string, label = ''): PageDevice => ({ deviceId, kind, label });

describe('device options', () => {
  it.each([
    ['the page default named "Default - <name>"', [dev('default', 'audioinput', 'Default - Built-in Mic')], 'Host Mic', 'System default (Built-in Mic)'],
    ['any case and no blanks around the dash', [dev('default', 'audioinput', 'DEFAULT–USB Headset ')], '', 'System default (USB Headset)'],
    ['an unnamed page default takes the host default name, trimmed', [dev('default', 'audioinput', '')], '  Host Mic ', 'System default (Host Mic)'],
    ['no name anywhere', [], '', 'System default'],
  ])('%s', (_case, list, hostName, label) => {
    expect(deviceOptions(list, 'audioinput', hostName)[0]).toEqual({ id: 'default', label });
  });

  it('numbers unnamed devices around a named one, and leaves out communications, empty and repeated ids', () => {
    const list = [
      dev('default', 'audiooutput', 'Default - Speakers A'),
      dev('communications', 'audiooutput', 'Communications - Speakers A'),
      dev('a', 'audiooutput'),
      dev('b', 'audiooutput', 'HDMI'),
      dev('', 'audiooutput', 'no id'),
      dev('c', 'audiooutput'),
      dev('a', 'audiooutput'),
      dev('m', 'audioinput'),
    ];
    expect(deviceOptions(list, 'audiooutput', '')).toEqual([
      { id: 'default', label: 'System default (Speakers A)' },
      { id: 'a', label: 'Speakers 1' },
      { id: 'b', label: 'HDMI' },
      { id: 'c', label: 'Speakers 2' },
    ]);
    expect(deviceOptions(list, 'audioinput', '').map((o) => o.label)).toEqual(['System default', 'Microphone 1']);
  });

  it.each([
    ['a named input', [dev('x', 'audioinput', 'Mic')], 3, false],
    ['unnamed inputs in the page', [dev('x', 'audioinput')], 0, true],
    ['no page inputs, but the host counts some', [dev('o', 'audiooutput')], 1, true],
    ['nothing anywhere', [], 0, false],
  ])('labelsMissing: %s', (_case, list, hostInputs, missing) => {
    expect(labelsMissing(list, hostInputs)).toBe(missing);
  });
});

describe('microphone level and errors', () => {
  const sine = (amplitude: number) => Array.from({ length: 1024 }, (_, i) => amplitude * Math.sin(i / 5));
  const rmsOf = (a: number) => a / Math.SQRT2;

  it.each([
    ['no samples', [], 0],
    ['silence', new Array(1024).fill(0), 0],
    ['below -60 dBFS', new Array(1024).fill(0.0005), 0],
    ['full scale', new Array(1024).fill(1), 100],
    ['over full scale is clamped', new Array(1024).fill(4), 100],
    ['-30 dBFS is half way', new Array(1024).fill(10 ** (-30 / 20)), 50],
    ['a sine at amplitude 0.1', sine(0.1), Math.round(((20 * Math.log10(rmsOf(0.1)) + 60) / 60) * 100)],
  ])('micLevel: %s', (_case, samples, level) => {
    expect(micLevel(samples)).toBe(level);
  });

  it.each([
    [0, 0],
    [80, 1.2],
    [100, 1.5],
    [150, 1.5],
    [-5, 0],
    [Number.NaN, 0],
  ])('micGain(%s) = %s', (volume, gain) => {
    expect(micGain(volume)).toBeCloseTo(gain, 10);
  });

  it('meterFall rises at once and falls by at most 4 a frame', () => {
    expect(meterFall(10, 90)).toBe(90);
    expect(meterFall(90, 0)).toBe(86);
    expect(meterFall(90, 88)).toBe(88);
    expect(meterFall(90, 0, 10)).toBe(80);
    let level = 100;
    const frames: number[] = [];
    for (let i = 0; i < 3; i++) frames.push((level = meterFall(level, 0)));
    expect(frames).toEqual([96, 92, 88]);
  });

  it.each([
    ['NotAllowedError', 'refused'],
    ['SecurityError', 'refused'],
    ['NotFoundError', 'notfound'],
    ['OverconstrainedError', 'notfound'],
    ['NotReadableError', 'failed'],
    ['', 'failed'],
  ] as const)('micErrorKind(%s) = %s', (name, kind) => {
    expect(micErrorKind(name)).toBe(kind);
  });

  it.each([
    [null, 0, ''],
    ['refused', 0, MIC_REFUSED_TEXT],
    ['notfound', 2, 'The sound server lists a microphone but it could not be opened. Check that no other app holds it exclusively.'],
    ['notfound', 0, 'No microphone was found. Plug one in and it shows up here by itself.'],
    ['unsupported', 1, 'This window cannot use a microphone.'],
    ['failed', 1, 'The microphone could not be opened.'],
  ] as const)('micErrorText(%s, %s)', (kind, inputs, text) => {
    expect(micErrorText(kind, inputs)).toBe(text);
  });

  it('the refusal names no Windows setting', () => {
    expect(MIC_REFUSED_TEXT).not.toMatch(/Windows/);
  });
});

describe('keys', () => {
  it.each([
    ['', 'Not set'],
    ['KeyV', 'V'],
    ['Digit7', '7'],
    ['Numpad5', 'Numpad 5'],
    ['NumpadEnter', 'Numpad Enter'],
    ['Space', 'Space'],
    ['Backquote', '`'],
    ['Backslash', '\\'],
    ['Quote', "'"],
    ['ControlLeft', 'Left Ctrl'],
    ['AltRight', 'Right Alt'],
    ['CapsLock', 'Caps Lock'],
    ['PageDown', 'Page Down'],
    ['ArrowUp', 'Up'],
    ['F13', 'F13'],
    ['Keyq', 'Keyq'],
    ['IntlBackslash', 'IntlBackslash'],
    ['constructor', 'constructor'],
  ])('keyLabel(%j) = %j', (code, label) => {
    expect(keyLabel(code)).toBe(label);
  });

  it.each([
    ['KeyA', true],
    ['F1', true],
    ['Backspace', true],
    ['', false],
    ['Escape', false],
    ['MetaLeft', false],
    ['MetaRight', false],
  ])('isBindableKey(%j) = %s', (code, ok) => {
    expect(isBindableKey(code)).toBe(ok);
  });

  it.each([
    ['open', false, false, true, 'Your microphone is open'],
    ['open', true, false, false, 'Muted'],
    ['ptt', false, false, false, 'Hold your push to talk key to talk'],
    ['ptt', false, true, true, 'Your microphone is open'],
    ['ptt', true, true, false, 'Muted'],
  ] as const)('micOpen(%s, muted %s, held %s) = %s', (mode, muted, held, open, line) => {
    expect(micOpen(mode, muted, held)).toBe(open);
    expect(voiceStateLine(mode, muted, open)).toBe(line);
  });
});

describe('section rules', () => {
  it.each([
    [onGameLaunchOf, 'Keep Tarnwick open', 'keep'],
    [onGameLaunchOf, 'Minimize Tarnwick to the system tray', 'tray'],
    [onGameLaunchOf, 'Close Tarnwick', 'close'],
    [onGameLaunchOf, 'anything', 'close'],
    [onCloseOf, 'Minimize Tarnwick to the system tray', 'tray'],
    [onCloseOf, 'Exit Tarnwick', 'exit'],
    [startViewOf, 'Home Page', 'home'],
    [startViewOf, 'All Games', 'games'],
    [startViewOf, 'The game I looked at last', 'last'],
    [hideOfflineOf, 'More than 30 days', '30d'],
    [hideOfflineOf, 'All', 'all'],
    [hideOfflineOf, 'Never', 'off'],
    [hideOfflineOf, 'Allx', 'off'],
  ] as const)('%o maps %j to %s', (map, text, value) => {
    expect((map as (t: string) => string)(text)).toBe(value);
  });

  it.each([
    ['12a34', '1234'],
    ['123456789', '12345678'],
    [' 1 000 ', '1000'],
    ['abc', ''],
    ['١٢٣', ''],
  ])('limitDigits(%j) = %j', (typed, kept) => {
    expect(limitDigits(typed)).toBe(kept);
  });

  it('the limit note and the dismissed note', () => {
    expect([limitNote(''), limitNote('0'), limitNote('1024'), limitNote('2560')]).toEqual(['', '', 'about 1.0 MB/s', 'about 2.5 MB/s']);
    expect([0, 1, 2].map(dismissedNote)).toEqual(['Nothing is hidden.', '1 hidden message will show again.', '2 hidden messages will show again.']);
  });

  it('starting with the computer: off takes the minimised start along, on leaves it off', () => {
    const prefs = { ...DEFAULT_PREFS };
    Object.assign(prefs, startWithComputerPatch(false));
    expect([prefs.startWithWindows, prefs.startMinimized]).toEqual([false, false]);
    Object.assign(prefs, startWithComputerPatch(true));
    expect([prefs.startWithWindows, prefs.startMinimized]).toEqual([true, false]);
  });

  it('reset groups: every section but About and Release Channels has one', () => {
    expect(SETTINGS_SECTIONS.map(resetGroupOf)).toEqual(['app', 'downloads', 'games', null, 'friends', 'voice', 'notifications', null]);
  });

  it('wrong-typed stored preferences read as the defaults the sections show', () => {
    const stored = { v: 2, limitLatest: 512, voiceInVol: 140, voiceMode: 'shout', startWithWindows: 'yes', dismissed: ['a', 3], hoursFrom: null };
    const memory = new Map([[PREFS_KEY, JSON.stringify(stored)]]);
    const storage: PrefsStorage = { getItem: (k) => memory.get(k) ?? null, setItem: (k, v) => void memory.set(k, v) };
    const p = createPrefsStore(() => storage).getState().p;
    expect([p.limitLatest, p.voiceInVol, p.voiceMode, p.startWithWindows, p.dismissed, p.hoursFrom]).toEqual(['', 80, 'open', true, ['a'], '02:00']);
  });
});

describe('opening the dialog', () => {
  it.each([
    [['voice'], 'voice', null, null],
    [['bogus'], 'app', null, null],
    [['__proto__', 'cf1'], 'app', 'cf1', null],
    [[undefined], 'app', null, null],
    [['downloads', null, 'limitPre'], 'downloads', null, 'limitPre'],
    [['downloads', null, 'voiceIn'], 'downloads', null, null],
    [['games', '', null], 'games', null, null],
  ] as const)('show(%j) opens %s', (args, section, game, focus) => {
    SettingsDialogStore.getState().show(...(args as unknown as Parameters<ReturnType<typeof SettingsDialogStore.getState>['show']>));
    const s = SettingsDialogStore.getState();
    expect([s.open, s.section, s.game, s.focus]).toEqual([true, section, game, focus]);
    s.close();
  });
});
