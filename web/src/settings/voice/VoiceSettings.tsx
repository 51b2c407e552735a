import { useCallback, useEffect, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { api } from '../../api/shared';
import { ApiError } from '../../api/errors';
import { nativeAudioDevices, type AudioDevice } from '../../bridge/nativeBridge';
import { LauncherStore } from '../../games';
import { prefsStore } from '../../prefs/store';
import type { Prefs } from '../../prefs/prefs';
import { inShell } from '../../shell/env';
import { SocialStore } from '../../social';
import { Icon } from '../../ui/Icon';
import { SectionHeading, SettingField, SettingNote, SettingRadio, SettingRange, SettingSelect } from '../controls';
import { deviceOptions, hostDefaultName, labelsMissing, listMediaDevices, mediaDevicesAvailable, type PageDevice } from './devices';
import { KeyBinder } from './KeyBinder';
import { micOpen, voiceStateLine } from './keys';
import {
  MeterAbandoned,
  micErrorKind,
  micErrorText,
  playTestSound,
  probeMicrophone,
  startMicMeter,
  type MicMeter,
} from './microphone';

const set = (patch: Partial<Prefs>) => prefsStore.getState().set(patch);

const errorName = (e: unknown) => (e && typeof e === 'object' && 'name' in e ? String((e as { name: unknown }).name) : '');

export const VOICE_CHECK_TEXTS = {
  ok: 'Voice chat is on. Your settings apply when you join a voice chat.',
  disabled: 'Voice chat is not switched on yet. Your settings are saved and will apply when it is.',
  failed: 'Could not reach the voice service. Try again in a moment.',
} as const;

async function checkVoice(): Promise<string> {
  const friend = SocialStore.getState().friends[0]?.userId;
  const id = friend ?? LauncherStore.getState().me?.userId ?? '';
  try {
    await api().voiceToken({ kind: 'dm', id });
    return VOICE_CHECK_TEXTS.ok;
  } catch (e) {
    return e instanceof ApiError && e.code === 'voice_disabled' ? VOICE_CHECK_TEXTS.disabled : VOICE_CHECK_TEXTS.failed;
  }
}

/** The page's and the host's device lists, refreshed on opening and on every device change. */
function useDeviceLists(live: React.RefObject<boolean>) {
  const [page, setPage] = useState<PageDevice[]>([]);
  const [host, setHost] = useState<AudioDevice[]>([]);
  const refresh = useCallback(async () => {
    const [p, h] = await Promise.all([listMediaDevices(), nativeAudioDevices().catch(() => [] as AudioDevice[])]);
    if (!live.current) return { page: p, host: h };
    setPage(p);
    setHost(h);
    return { page: p, host: h };
  }, [live]);
  useEffect(() => {
    const media = navigator.mediaDevices;
    const onChange = () => void refresh();
    media.addEventListener?.('devicechange', onChange);
    return () => media.removeEventListener?.('devicechange', onChange);
  }, [refresh]);
  return { page, host, refresh };
}

/** Display-only key state: the push-to-talk key held, muted by the mute key. */
function useLiveKeys(pttKey: string, muteKey: string) {
  const [held, setHeld] = useState(false);
  const [muted, setMuted] = useState(false);
  useEffect(() => {
    const down = (e: KeyboardEvent) => {
      if (e.repeat) return;
      if (pttKey && e.code === pttKey) setHeld(true);
      if (muteKey && e.code === muteKey) setMuted((m) => !m);
    };
    const up = (e: KeyboardEvent) => {
      if (pttKey && e.code === pttKey) setHeld(false);
    };
    window.addEventListener('keydown', down);
    window.addEventListener('keyup', up);
    return () => {
      window.removeEventListener('keydown', down);
      window.removeEventListener('keyup', up);
    };
  }, [pttKey, muteKey]);
  return { held, muted };
}

function VoicePanel() {
  const p = useStore(prefsStore, (s) => s.p);
  const live = useRef(true);
  const { page, host, refresh } = useDeviceLists(live);
  const [note, setNote] = useState('');
  const [outNote, setOutNote] = useState('');
  const [testing, setTesting] = useState(false);
  const [level, setLevel] = useState(0);
  const [check, setCheck] = useState('');
  const meter = useRef<MicMeter | null>(null);
  // Each start and stop moves this on, so a microphone that opens late for an older test is closed.
  const testRun = useRef(0);
  const { held, muted } = useLiveKeys(p.voicePttKey, p.voiceMuteKey);
  const hostInputs = host.filter((d) => d.kind === 'audioinput').length;

  const stopTest = useCallback(() => {
    testRun.current++;
    meter.current?.stop();
    meter.current = null;
    if (!live.current) return;
    setTesting(false);
    setLevel(0);
  }, []);

  useEffect(() => {
    live.current = true;
    let stale = false;
    void (async () => {
      const first = await refresh();
      const inputs = first.host.filter((d) => d.kind === 'audioinput').length;
      if (stale || !inShell || !labelsMissing(first.page, inputs)) return;
      const kind = await probeMicrophone();
      if (stale) return;
      setNote(micErrorText(kind, inputs));
      await refresh();
    })();
    const onVisibility = () => {
      if (document.visibilityState === 'hidden') stopTest();
    };
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      stale = true;
      document.removeEventListener('visibilitychange', onVisibility);
      stopTest();
      live.current = false;
    };
  }, [refresh, stopTest]);

  const startTest = async () => {
    const run = ++testRun.current;
    setNote('');
    setTesting(true);
    const current = () => live.current && testRun.current === run && document.visibilityState !== 'hidden';
    try {
      const m = await startMicMeter(p.voiceIn, p.voiceInVol, (l) => {
        if (current()) setLevel(l);
      }, current);
      if (!current()) {
        m.stop();
        return;
      }
      meter.current = m;
      void refresh();
    } catch (e) {
      if (e instanceof MeterAbandoned || !current()) return;
      const kind = micErrorKind(errorName(e));
      setTesting(false);
      setNote(kind === 'notfound' && p.voiceIn !== 'default' ? 'That microphone was not found. Pick another one.' : micErrorText(kind, hostInputs));
    }
  };

  const probe = async () => {
    const kind = await probeMicrophone();
    if (!live.current) return;
    setNote(micErrorText(kind, hostInputs));
    await refresh();
  };

  const open = micOpen(p.voiceMode, muted, held);
  const outputs = deviceOptions(page, 'audiooutput', hostDefaultName(host, 'audiooutput'));
  const inputs = deviceOptions(page, 'audioinput', hostDefaultName(host, 'audioinput'));

  return (
    <section className="set-section" aria-label="Voice Chat">
      <SectionHeading>Speakers &amp; Headphones</SectionHeading>
      <SettingSelect label="Output device" value={p.voiceOut} options={outputs} onChange={(id) => set({ voiceOut: id })} />
      <div className="set-row set-volume">
        <Icon name="volume" size={16} />
        <SettingRange label="Output volume" value={p.voiceOutVol} onChange={(v) => set({ voiceOutVol: v })} />
        <span className="set-percent">{p.voiceOutVol}%</span>
      </div>
      <div className="set-row set-button-row">
        <button
          type="button"
          className="btn-grey"
          onClick={() => {
            void playTestSound(p.voiceOut, p.voiceOutVol).then((text) => {
              if (live.current) setOutNote(text);
            });
          }}
        >
          Play Test Sound
        </button>
        <span className="set-inline-note" role="status">
          {outNote}
        </span>
      </div>

      <SectionHeading>Microphone</SectionHeading>
      {labelsMissing(page, hostInputs) && !testing ? (
        <div className="set-row set-button-row">
          <button type="button" className="btn-grey" onClick={() => void probe()}>
            Show My Microphones
          </button>
          <span className="set-inline-note">Tarnwick opens the microphone once to read the device names. Nothing is recorded.</span>
        </div>
      ) : null}
      <SettingSelect
        label="Input device"
        value={p.voiceIn}
        options={inputs}
        onChange={(id) => {
          stopTest();
          set({ voiceIn: id });
        }}
      />
      <div className="set-row set-volume">
        <Icon name="mic" size={16} />
        <SettingRange
          label="Input volume"
          value={p.voiceInVol}
          onChange={(v) => {
            set({ voiceInVol: v });
            meter.current?.setGain(v);
          }}
        />
        <span className="set-percent">{p.voiceInVol}%</span>
      </div>
      <div
        className={testing && !open ? 'set-meter dim' : 'set-meter'}
        role="meter"
        aria-label="Microphone level"
        aria-valuemin={0}
        aria-valuemax={100}
        aria-valuenow={testing ? level : 0}
      >
        <div className="set-meter-fill" style={{ width: `${testing ? level : 0}%` }} />
      </div>
      <div className="set-row set-button-row">
        <button type="button" className="btn-grey" onClick={() => (testing ? stopTest() : void startTest())}>
          {testing ? 'Stop Testing' : 'Test Microphone'}
        </button>
        {testing ? <span className="set-inline-note">Speak and watch the bar. Nothing is recorded or sent.</span> : null}
      </div>
      <SettingNote text={note} />

      <SettingField label="Transmission mode">
        <div role="radiogroup" aria-label="Transmission mode">
          <SettingRadio name="voiceMode" label="Open Mic" checked={p.voiceMode === 'open'} onChange={() => set({ voiceMode: 'open' })} />
          <SettingRadio name="voiceMode" label="Push to Talk" checked={p.voiceMode === 'ptt'} onChange={() => set({ voiceMode: 'ptt' })} />
        </div>
      </SettingField>
      <KeyBinder label="Push to talk key" value={p.voicePttKey} onChange={setPttKey} off={p.voiceMode !== 'ptt'} />
      <KeyBinder label="Toggle mute key" value={p.voiceMuteKey} onChange={setMuteKey} />
      <div className={open ? 'set-voice-state on' : 'set-voice-state'} data-testid="voice-state">
        <span className="set-dot" aria-hidden="true" />
        <span>{voiceStateLine(p.voiceMode, muted, open)}</span>
      </div>

      <SectionHeading>Voice Service</SectionHeading>
      <div className="set-row set-button-row">
        <button
          type="button"
          className="btn-grey"
          onClick={() => {
            setCheck('Checking...');
            void checkVoice().then((text) => {
              if (live.current) setCheck(text);
            });
          }}
        >
          Check Voice Connection
        </button>
        <span className="set-inline-note" role="status">
          {check}
        </span>
      </div>
    </section>
  );
}

const setPttKey = (code: string) => set({ voicePttKey: code });
const setMuteKey = (code: string) => set({ voiceMuteKey: code });

export function VoiceSettings() {
  if (!mediaDevicesAvailable()) {
    return (
      <section className="set-section" aria-label="Voice Chat">
        <SectionHeading>Voice Chat</SectionHeading>
        <p className="set-text">This window cannot use audio devices.</p>
      </section>
    );
  }
  return <VoicePanel />;
}
