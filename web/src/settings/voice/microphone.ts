// Opening the microphone: the one-off probe that lets the page read the device names, the live
// level meter, and what a failure tells the user. A stream is never kept past the moment its
// caller stopped wanting it.
export type MicErrorKind = 'refused' | 'notfound' | 'unsupported' | 'failed';

export function micErrorKind(name: string): MicErrorKind {
  if (name === 'NotAllowedError' || name === 'SecurityError') return 'refused';
  if (name === 'NotFoundError' || name === 'OverconstrainedError') return 'notfound';
  return 'failed';
}

export const MIC_REFUSED_TEXT =
  'The system is not letting Tarnwick use the microphone. Check that no privacy or sandbox setting keeps desktop apps from the microphone, then come back to this page.';

export function micErrorText(kind: MicErrorKind | null, hostInputs: number): string {
  switch (kind) {
    case null:
      return '';
    case 'refused':
      return MIC_REFUSED_TEXT;
    case 'notfound':
      return hostInputs > 0
        ? 'The sound server lists a microphone but it could not be opened. Check that no other app holds it exclusively.'
        : 'No microphone was found. Plug one in and it shows up here by itself.';
    case 'unsupported':
      return 'This window cannot use a microphone.';
    default:
      return 'The microphone could not be opened.';
  }
}

const errorName = (e: unknown) => (e && typeof e === 'object' && 'name' in e ? String((e as { name: unknown }).name) : '');

const canAskForAudio = () => typeof navigator !== 'undefined' && typeof navigator.mediaDevices?.getUserMedia === 'function';

function stopTracks(stream: MediaStream): void {
  for (const track of stream.getTracks()) track.stop();
}

function closeContext(context: AudioContext | null): void {
  void context?.close().catch(() => {});
}

/** Opens the microphone and closes it at once, so the page may read the names; null when it worked. */
export async function probeMicrophone(): Promise<MicErrorKind | null> {
  if (!canAskForAudio()) return 'unsupported';
  try {
    stopTracks(await navigator.mediaDevices.getUserMedia({ audio: true }));
    return null;
  } catch (e) {
    return micErrorKind(errorName(e));
  }
}

export function micGain(volume: number): number {
  const v = Number.isFinite(volume) ? Math.min(100, Math.max(0, volume)) : 0;
  return (v / 100) * 1.5;
}

/** 0..100 from time-domain samples: -60 dBFS and below is 0, full scale is 100. */
export function micLevel(samples: ArrayLike<number>): number {
  const n = samples.length;
  if (n === 0) return 0;
  let sum = 0;
  for (let i = 0; i < n; i++) sum += samples[i] * samples[i];
  const rms = Math.sqrt(sum / n);
  if (!(rms > 0.000001)) return 0;
  const db = 20 * Math.log10(rms);
  return Math.min(100, Math.max(0, Math.round(((db + 60) / 60) * 100)));
}

/** The meter rises at once and falls by at most `step` a frame. */
export function meterFall(previous: number, next: number, step = 4): number {
  return next >= previous ? next : Math.max(next, previous - step);
}

export interface MicMeter {
  setGain(volume: number): void;
  stop(): void;
}

/** A meter that was no longer wanted when the microphone opened: it was closed at once. */
export class MeterAbandoned extends Error {
  constructor() {
    super('abandoned');
    this.name = 'MeterAbandoned';
  }
}

const FRAME_MS = 33;

/**
 * Opens the microphone and reports its level each frame. `wanted` is asked once the microphone
 * answers: when it says no (the section was left, a newer test began), the stream is stopped
 * there and then and the call rejects with `MeterAbandoned`. Failures reject with the error's name.
 */
export async function startMicMeter(
  device: string,
  volume: number,
  onLevel: (level: number) => void,
  wanted: () => boolean = () => true,
): Promise<MicMeter> {
  if (!canAskForAudio()) throw Object.assign(new Error('unsupported'), { name: 'Unsupported' });
  const audio: MediaTrackConstraints | boolean = device === 'default' ? true : { deviceId: { exact: device } };
  const stream = await navigator.mediaDevices.getUserMedia({ audio });
  if (!wanted()) {
    stopTracks(stream);
    throw new MeterAbandoned();
  }
  let context: AudioContext | null = null;
  let gain: GainNode;
  let analyser: AnalyserNode;
  try {
    context = new AudioContext();
    gain = context.createGain();
    gain.gain.value = micGain(volume);
    analyser = context.createAnalyser();
    analyser.fftSize = 1024;
    context.createMediaStreamSource(stream).connect(gain);
    gain.connect(analyser);
  } catch (e) {
    stopTracks(stream);
    closeContext(context);
    throw e;
  }
  const samples = new Float32Array(analyser.fftSize);
  let level = 0;
  let last = -Infinity;
  let frame = 0;
  let stopped = false;
  const step = (t: number) => {
    if (stopped) return;
    frame = requestAnimationFrame(step);
    if (t - last < FRAME_MS) return;
    last = t;
    analyser.getFloatTimeDomainData(samples);
    level = meterFall(level, micLevel(samples));
    onLevel(level);
  };
  frame = requestAnimationFrame(step);
  return {
    setGain(v) {
      gain.gain.value = micGain(v);
    },
    stop() {
      if (stopped) return;
      stopped = true;
      cancelAnimationFrame(frame);
      stopTracks(stream);
      closeContext(context);
      onLevel(0);
    },
  };
}

const NOTES = [523.25, 659.25, 783.99];
const NOTE_GAP = 0.18;
const CLOSE_AFTER_MS = 1200;

/** Three short rising notes on the chosen output; an error text when it could not play. */
export async function playTestSound(device: string, volume: number): Promise<string> {
  let context: AudioContext | null = null;
  try {
    context = new AudioContext();
    const sink = context as AudioContext & { setSinkId?: (id: string) => Promise<void> };
    if (device !== 'default' && typeof sink.setSinkId === 'function') await sink.setSinkId(device);
    const master = context.createGain();
    master.gain.value = (Math.min(100, Math.max(0, Number.isFinite(volume) ? volume : 0)) / 100) * 0.4;
    master.connect(context.destination);
    const start = context.currentTime;
    for (const [i, frequency] of NOTES.entries()) {
      const at = start + i * NOTE_GAP;
      const osc = context.createOscillator();
      osc.type = 'sine';
      osc.frequency.value = frequency;
      const g = context.createGain();
      g.gain.setValueAtTime(0.0001, at);
      g.gain.exponentialRampToValueAtTime(1, at + 0.03);
      g.gain.exponentialRampToValueAtTime(0.0001, at + 0.3);
      osc.connect(g);
      g.connect(master);
      osc.start(at);
      osc.stop(at + 0.32);
    }
    const playing = context;
    setTimeout(() => closeContext(playing), CLOSE_AFTER_MS);
    return '';
  } catch {
    closeContext(context);
    return 'The test sound could not be played on that device.';
  }
}
