import { act, cleanup, configure, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { api, chooseBackend } from '../../api/shared';
import { LauncherStore } from '../../games';
import { DEFAULT_PREFS } from '../../prefs/prefs';
import { prefsStore } from '../../prefs/store';
import { SocialStore } from '../../social';
import { friendRecord } from '../../testing/socialServer';
import { SettingsDialog } from '../SettingsDialog';
import { SettingsDialogStore } from '../settingsDialogStore';
import { playTestSound, startMicMeter } from './microphone';

// A loaded machine mounts the first section slowly: wait on conditions, with room to spare.
vi.setConfig({ testTimeout: 30_000 });
configure({ asyncUtilTimeout: 10_000 });

class FakeTrack {
  stopped = false;
  stop() {
    this.stopped = true;
  }
}

interface Opening {
  resolve: () => FakeTrack;
  reject: (name: string) => void;
  constraints: MediaStreamConstraints;
}

let openings: Opening[];
let devices: Array<{ deviceId: string; kind: string; label: string }>;
let visibility: DocumentVisibilityState;

function fakeMedia() {
  openings = [];
  const getUserMedia = (constraints: MediaStreamConstraints) =>
    new Promise((ok, fail) => {
      openings.push({
        constraints,
        resolve() {
          const track = new FakeTrack();
          ok({ getTracks: () => [track] });
          return track;
        },
        reject(name) {
          fail(Object.assign(new Error(name), { name }));
        },
      });
    });
  Object.defineProperty(navigator, 'mediaDevices', {
    configurable: true,
    value: {
      enumerateDevices: async () => devices,
      getUserMedia,
      addEventListener: vi.fn(),
      removeEventListener: vi.fn(),
    },
  });
}

class FakeAudioContext {
  closed = false;
  createGain() {
    return { gain: { value: 0 }, connect: () => {} };
  }
  createAnalyser() {
    // A steady half-scale signal: -6 dBFS, level 90.
    return { fftSize: 0, connect: () => {}, getFloatTimeDomainData: (a: Float32Array) => a.fill(0.5) };
  }
  createMediaStreamSource() {
    return { connect: () => {} };
  }
  close() {
    this.closed = true;
    return Promise.resolve();
  }
}

const button = (name: string) => screen.getByRole('button', { name });
const meterValue = () => screen.getByRole('meter', { name: 'Microphone level' }).getAttribute('aria-valuenow');
const stateLine = () => screen.getByTestId('voice-state').textContent;
const leaveSection = () => fireEvent.click(button('App'));

async function openVoice() {
  act(() => SettingsDialogStore.getState().show('voice'));
  await screen.findByRole('combobox', { name: 'Input device' });
}

async function startTest() {
  fireEvent.click(button('Test Microphone'));
  await waitFor(() => expect(openings.length).toBeGreaterThan(0));
  return openings[openings.length - 1];
}

beforeEach(() => {
  devices = [
    { deviceId: 'default', kind: 'audioinput', label: 'Default - Desk Mic' },
    { deviceId: 'mic-2', kind: 'audioinput', label: 'Desk Mic' },
    { deviceId: 'default', kind: 'audiooutput', label: '' },
    { deviceId: 'out-1', kind: 'audiooutput', label: '' },
  ];
  visibility = 'visible';
  Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => visibility });
  fakeMedia();
  vi.stubGlobal('AudioContext', FakeAudioContext);
  prefsStore.setState({ p: structuredClone(DEFAULT_PREFS) });
  render(<SettingsDialog />);
});

afterEach(() => {
  act(() => SettingsDialogStore.getState().close());
  cleanup();
  vi.unstubAllGlobals();
});

describe('the device lists', () => {
  it('names the system default from the page and numbers the unnamed speakers', async () => {
    await openVoice();
    const labels = (name: string) =>
      Array.from((screen.getByRole('combobox', { name }) as HTMLSelectElement).options).map((o) => o.textContent);
    expect(labels('Input device')).toEqual(['System default (Desk Mic)', 'Desk Mic']);
    expect(labels('Output device')).toEqual(['System default', 'Speakers 1']);
    // The names are there: nothing to show.
    expect(screen.queryByRole('button', { name: 'Show My Microphones' })).toBeNull();
  });

  it('without media devices the section only says so', () => {
    Object.defineProperty(navigator, 'mediaDevices', { configurable: true, value: undefined });
    act(() => SettingsDialogStore.getState().show('voice'));
    expect(screen.getByText('This window cannot use audio devices.')).toBeTruthy();
  });
});

describe('the microphone test', () => {
  it('moves the meter while testing and asks for the chosen device exactly', async () => {
    act(() => prefsStore.getState().set({ voiceIn: 'mic-2' }));
    await openVoice();
    const opening = await startTest();
    expect(opening.constraints).toEqual({ audio: { deviceId: { exact: 'mic-2' } } });
    const track = opening.resolve();
    await waitFor(() => expect(meterValue()).toBe('90'));
    expect(screen.getByText('Speak and watch the bar. Nothing is recorded or sent.')).toBeTruthy();
    fireEvent.click(button('Stop Testing'));
    expect(track.stopped).toBe(true);
    expect(meterValue()).toBe('0');
  });

  it('a microphone that opens after the section was left is closed at once', async () => {
    await openVoice();
    const opening = await startTest();
    leaveSection();
    const track = await act(async () => opening.resolve());
    await waitFor(() => expect(track.stopped).toBe(true));
  });

  it('a microphone that opens after the dialog closed is closed at once', async () => {
    await openVoice();
    const opening = await startTest();
    act(() => SettingsDialogStore.getState().close());
    const track = await act(async () => opening.resolve());
    await waitFor(() => expect(track.stopped).toBe(true));
  });

  it('an older test\'s late microphone is closed; the newer one runs until the section is left', async () => {
    await openVoice();
    const first = await startTest();
    fireEvent.click(button('Stop Testing'));
    const second = await startTest();
    const late = await act(async () => first.resolve());
    await waitFor(() => expect(late.stopped).toBe(true));
    const running = await act(async () => second.resolve());
    await waitFor(() => expect(meterValue()).toBe('90'));
    expect(running.stopped).toBe(false);
    leaveSection();
    expect(running.stopped).toBe(true);
  });

  it('a running test stops when the page is hidden, and one that opens while hidden is closed', async () => {
    await openVoice();
    const track = (await startTest()).resolve();
    await waitFor(() => expect(meterValue()).toBe('90'));
    visibility = 'hidden';
    act(() => void document.dispatchEvent(new Event('visibilitychange')));
    expect(track.stopped).toBe(true);
    expect(button('Test Microphone')).toBeTruthy();

    visibility = 'visible';
    const opening = await startTest();
    visibility = 'hidden';
    const late = await act(async () => opening.resolve());
    await waitFor(() => expect(late.stopped).toBe(true));
  });

  it.each([
    ['a chosen device that is gone', 'mic-2', 'NotFoundError', 'That microphone was not found. Pick another one.'],
    ['no microphone at all', 'default', 'NotFoundError', 'No microphone was found. Plug one in and it shows up here by itself.'],
    ['a device another program holds', 'default', 'NotReadableError', 'The microphone could not be opened.'],
  ])('a failure becomes a note: %s', async (_case, device, name, note) => {
    act(() => prefsStore.getState().set({ voiceIn: device }));
    await openVoice();
    const opening = await startTest();
    await act(async () => opening.reject(name));
    expect(await screen.findByText(note)).toBeTruthy();
    expect(button('Test Microphone')).toBeTruthy();
  });
});

describe('what a failure leaves open', () => {
  it.each(['createGain', 'createAnalyser', 'createMediaStreamSource'] as const)(
    'a meter whose %s fails closes the microphone and the audio context',
    async (step) => {
      const made: FakeAudioContext[] = [];
      class Failing extends FakeAudioContext {
        constructor() {
          super();
          made.push(this);
          this[step] = () => {
            throw Object.assign(new Error('no graph'), { name: 'InvalidStateError' });
          };
        }
      }
      vi.stubGlobal('AudioContext', Failing);
      const meter = startMicMeter('default', 50, () => {});
      await waitFor(() => expect(openings).toHaveLength(1));
      const track = openings[0].resolve();
      await expect(meter).rejects.toMatchObject({ name: 'InvalidStateError' });
      expect(track.stopped).toBe(true);
      expect(made.map((c) => c.closed)).toEqual([true]);
    },
  );

  it.each([
    ['refuses the device', () => Promise.reject(Object.assign(new Error('no'), { name: 'NotFoundError' }))],
    ['does not exist', null],
  ])('"Play Test Sound" closes its audio context when the output %s', async (_what, setSinkId) => {
    const made: FakeAudioContext[] = [];
    class Output extends FakeAudioContext {
      setSinkId = setSinkId ?? undefined;
      currentTime = 0;
      destination = {};
      constructor() {
        super();
        made.push(this);
      }
      createOscillator() {
        return { type: '', frequency: { value: 0 }, connect: () => {}, start: () => {}, stop: () => {} };
      }
      createGain() {
        return { gain: { value: 0, setValueAtTime: () => {}, exponentialRampToValueAtTime: () => {} }, connect: () => {} };
      }
    }
    vi.stubGlobal('AudioContext', Output);
    vi.useFakeTimers();
    try {
      const text = await playTestSound('out-1', 50);
      await vi.advanceTimersByTimeAsync(5000);
      expect(text).toBe(setSinkId ? 'The test sound could not be played on that device.' : '');
      expect(made.map((c) => c.closed)).toEqual([true]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('the voice keys', () => {
  it('Escape while capturing ends the capture and the dialog stays; Backspace clears; a key binds', async () => {
    act(() => prefsStore.getState().set({ voiceMode: 'ptt', voicePttKey: 'KeyV' }));
    await openVoice();
    const ptt = button('Push to talk key');
    expect(ptt.textContent).toBe('V');
    fireEvent.click(ptt);
    expect(ptt.textContent).toBe('Press a key...');
    fireEvent.keyDown(window, { key: 'Escape', code: 'Escape' });
    expect(screen.getByRole('dialog', { name: 'Settings' })).toBeTruthy();
    expect([ptt.textContent, prefsStore.getState().p.voicePttKey]).toEqual(['V', 'KeyV']);

    fireEvent.click(ptt);
    fireEvent.keyDown(window, { key: 'Meta', code: 'MetaLeft' });
    expect(ptt.textContent).toBe('Press a key...');
    fireEvent.keyDown(window, { key: 'Backspace', code: 'Backspace' });
    expect([ptt.textContent, prefsStore.getState().p.voicePttKey]).toEqual(['Click to set', '']);

    fireEvent.click(button('Toggle mute key'));
    fireEvent.keyDown(window, { key: 'F8', code: 'F8' });
    expect(prefsStore.getState().p.voiceMuteKey).toBe('F8');
    fireEvent.click(button('Clear'));
    expect(prefsStore.getState().p.voiceMuteKey).toBe('');
  });

  it('the push to talk key is off in open mode', async () => {
    await openVoice();
    expect((button('Push to talk key') as HTMLButtonElement).disabled).toBe(true);
  });

  it('the mute key mutes even in open mode and a second press opens again; push to talk follows the held key', async () => {
    act(() => prefsStore.getState().set({ voiceMuteKey: 'KeyM', voicePttKey: 'Space' }));
    await openVoice();
    expect(stateLine()).toBe('Your microphone is open');
    fireEvent.keyDown(window, { code: 'KeyM' });
    expect(stateLine()).toBe('Muted');
    fireEvent.keyDown(window, { code: 'KeyM', repeat: true });
    expect(stateLine()).toBe('Muted');
    fireEvent.keyDown(window, { code: 'KeyM' });
    expect(stateLine()).toBe('Your microphone is open');
    fireEvent.click(screen.getByRole('radio', { name: 'Push to Talk' }));
    expect(stateLine()).toBe('Hold your push to talk key to talk');
    fireEvent.keyDown(window, { code: 'Space' });
    expect(stateLine()).toBe('Your microphone is open');
    fireEvent.keyUp(window, { code: 'Space' });
    expect(stateLine()).toBe('Hold your push to talk key to talk');
  });

  it('once the section is left, no key is taken any more', async () => {
    await openVoice();
    fireEvent.click(button('Toggle mute key'));
    leaveSection();
    expect(fireEvent.keyDown(window, { key: 'a', code: 'KeyA' })).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape', code: 'Escape' });
    expect(screen.queryByRole('dialog', { name: 'Settings' })).toBeNull();
  });
});

describe('the voice service check', () => {
  it.each([
    ['the first friend', [friendRecord('u-friend')], 'u-friend'],
    ['my own id without friends', [], 'u-me'],
  ])('asks with %s', async (_case, friends, id) => {
    await chooseBackend();
    const voiceToken = vi.spyOn(api(), 'voiceToken');
    SocialStore.setState({ friends });
    LauncherStore.setState({ me: { userId: 'u-me', playerTag: 'Wren#2741', displayName: 'Wren', email: '', emailVerified: true, verifyDeleteAt: null, avatarUrl: null } });
    await openVoice();
    fireEvent.click(button('Check Voice Connection'));
    expect(screen.getByText('Checking...')).toBeTruthy();
    expect(await screen.findByText('Voice chat is not switched on yet. Your settings are saved and will apply when it is.')).toBeTruthy();
    expect(voiceToken).toHaveBeenCalledWith({ kind: 'dm', id });
    voiceToken.mockRestore();
  });
});
