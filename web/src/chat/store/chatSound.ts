// The chat's alert: two short sine tones, 660 Hz then 880 Hz, at the notification volume.

let context: AudioContext | null = null;

export function playChatSound(volume: number): void {
  const fraction = Math.min(100, Math.max(0, Number.isFinite(volume) ? volume : 0)) / 100;
  if (fraction === 0) return;
  try {
    context ??= new AudioContext();
    if (context.state === 'suspended') void context.resume().catch(() => {});
    const start = context.currentTime;
    for (const [frequency, offset] of [
      [660, 0],
      [880, 0.11],
    ]) {
      const tone = context.createOscillator();
      const gain = context.createGain();
      tone.type = 'sine';
      tone.frequency.value = frequency;
      const at = start + offset;
      gain.gain.setValueAtTime(0.0001, at);
      gain.gain.exponentialRampToValueAtTime(0.25 * fraction, at + 0.02);
      gain.gain.exponentialRampToValueAtTime(0.0001, at + 0.22);
      tone.connect(gain).connect(context.destination);
      tone.start(at);
      tone.stop(at + 0.25);
    }
  } catch {
    // No audio device, or the page may not play: the alert stays silent.
  }
}
