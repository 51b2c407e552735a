// What the main button and the progress lines show for an install or a staged pre-release.
import type { InstallPhase, InstallState, PausedBy, StageEntry } from '../types';
import { gbAmount, percentText, progressAmount, speedText } from './amounts';
import { goLiveMs } from './channels';

export interface MainButton {
  text: string;
  disabled: boolean;
}

const BUTTONS: Partial<Record<InstallPhase, MainButton>> = {
  not_installed: { text: 'Install', disabled: false },
  downloading: { text: 'Installing', disabled: true },
  paused: { text: 'Paused', disabled: true },
  updating: { text: 'Updating', disabled: true },
  verifying: { text: 'Verifying', disabled: true },
  moving: { text: 'Moving', disabled: true },
  update_available: { text: 'Update', disabled: false },
  launching: { text: 'Launching', disabled: true },
  playing: { text: 'Playing', disabled: true },
  uninstalling: { text: 'Uninstalling', disabled: true },
};

export function mainButton(phase: InstallPhase | string): MainButton {
  return { ...(Object.hasOwn(BUTTONS, phase) ? BUTTONS[phase as InstallPhase]! : { text: 'Play', disabled: false }) };
}

export type InstallProgressView =
  | { kind: 'none' }
  | { kind: 'checking'; pct: string }
  | { kind: 'moving'; pct: string }
  | { kind: 'paused'; pct: string; amount: string; by: PausedBy }
  | { kind: 'initializing'; amount: string | null }
  | { kind: 'transfer'; pct: string; amount: string; speed: string | null };

export function installProgressView(s: InstallState): InstallProgressView {
  const pct = percentText(s.progress);
  switch (s.phase) {
    case 'verifying':
      return { kind: 'checking', pct };
    case 'moving':
      return { kind: 'moving', pct };
    case 'paused':
      return { kind: 'paused', pct, amount: gbAmount(s.progress, s.totalBytes), by: s.pausedBy ?? 'user' };
    case 'downloading':
    case 'updating':
      if (s.stage === 'verifying') {
        return { kind: 'initializing', amount: s.progress > 0 ? progressAmount(s.progress, s.totalBytes) : null };
      }
      return {
        kind: 'transfer',
        pct,
        amount: gbAmount(s.progress, s.totalBytes),
        speed: s.speed > 0 ? speedText(s.speed) : null,
      };
    default:
      return { kind: 'none' };
  }
}

export type PreReleaseView =
  | { kind: 'none' }
  | { kind: 'downloading'; version: string; pct: string; speed: string | null }
  | { kind: 'paused'; version: string; pct: string; by: PausedBy }
  | { kind: 'downloaded'; version: string }
  | { kind: 'applying'; version: string }
  | { kind: 'error'; version: string; message: string }
  | { kind: 'available'; version: string };

export interface PreReleaseFacts {
  installed: boolean;
  testChannel: boolean;
  installedVersion: string | null | undefined;
  /** An allowed pre release, or null. */
  pre: { version: string; goLiveAt: string | null } | null;
  stagedVersion: string | null | undefined;
  stage: StageEntry | null | undefined;
  now: number;
}

/** The phases in which a game counts as installed for the pre-release panel. */
export function isInstalledPhase(phase: InstallPhase | undefined): boolean {
  return phase === 'installed' || phase === 'update_available' || phase === 'launching' || phase === 'playing';
}

export function preReleaseView(f: PreReleaseFacts): PreReleaseView {
  if (!f.installed) return { kind: 'none' };
  const s = f.stage;
  if (s) {
    switch (s.phase) {
      case 'downloading':
        return { kind: 'downloading', version: s.version, pct: percentText(s.progress), speed: s.speed > 0 ? speedText(s.speed) : null };
      case 'paused':
        return { kind: 'paused', version: s.version, pct: percentText(s.progress), by: s.pausedBy ?? 'user' };
      case 'ready':
        return { kind: 'downloaded', version: s.version };
      case 'applying':
        return { kind: 'applying', version: s.version };
      case 'error':
        return { kind: 'error', version: s.version, message: s.error || 'Something went wrong.' };
    }
  }
  const pre = f.pre;
  if (!pre || f.testChannel || pre.version === f.installedVersion) return { kind: 'none' };
  if (f.stagedVersion === pre.version) return { kind: 'downloaded', version: pre.version };
  const at = goLiveMs(pre.goLiveAt);
  if (at !== null && at <= f.now) return { kind: 'none' };
  return { kind: 'available', version: pre.version };
}
