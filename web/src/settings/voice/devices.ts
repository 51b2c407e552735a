// The voice section's device lists: what the page can list, what the host lists from the sound
// server, and the options both make together.
import type { AudioDevice } from '../../bridge/nativeBridge';

export type DeviceKind = 'audioinput' | 'audiooutput';

/** A device as the page lists it; the label stays empty until the page may use the microphone. */
export interface PageDevice {
  deviceId: string;
  kind: string;
  label: string;
}

export interface DeviceOption {
  id: string;
  label: string;
}

// "Default - Built-in Audio", "default-Built-in Audio", "DEFAULT – Name": the word, a dash, the name.
const DEFAULT_PREFIX = /^\s*default\s*[-\u2013\u2014]\s*/i;

/** The host's name of the system's default device of a kind, or empty. */
export function hostDefaultName(host: readonly AudioDevice[], kind: DeviceKind): string {
  return host.find((d) => d.kind === kind && d.isDefault)?.name ?? '';
}

export function deviceOptions(list: readonly PageDevice[], kind: DeviceKind, defaultName: string): DeviceOption[] {
  const ofKind = list.filter((d) => d.kind === kind);
  const pageDefault = ofKind.find((d) => d.deviceId === 'default');
  let name = pageDefault ? pageDefault.label.replace(DEFAULT_PREFIX, '').trim() : '';
  if (name === '') name = defaultName.trim();
  const options: DeviceOption[] = [{ id: 'default', label: name ? `System default (${name})` : 'System default' }];
  const seen = new Set(['default', 'communications', '']);
  const unnamed = kind === 'audioinput' ? 'Microphone ' : 'Speakers ';
  let count = 0;
  for (const d of ofKind) {
    if (seen.has(d.deviceId)) continue;
    seen.add(d.deviceId);
    options.push({ id: d.deviceId, label: d.label || `${unnamed}${++count}` });
  }
  return options;
}

/** The page has no names for the microphones yet, though there are microphones to name. */
export function labelsMissing(list: readonly PageDevice[], hostInputs: number): boolean {
  const inputs = list.filter((d) => d.kind === 'audioinput');
  if (inputs.some((d) => d.label !== '')) return false;
  return inputs.length > 0 || hostInputs > 0;
}

export function mediaDevicesAvailable(): boolean {
  return typeof navigator !== 'undefined' && typeof navigator.mediaDevices?.enumerateDevices === 'function';
}

/** The page's devices; an empty list when it cannot list them. */
export async function listMediaDevices(): Promise<PageDevice[]> {
  if (!mediaDevicesAvailable()) return [];
  try {
    const found = await navigator.mediaDevices.enumerateDevices();
    return found.map((d) => ({ deviceId: d.deviceId, kind: d.kind, label: d.label }));
  } catch {
    return [];
  }
}
