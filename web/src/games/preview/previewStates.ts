// Preview mode's demonstration states, chosen by the page address so that every install phase
// and every pre-release state can be shown without a host:
//   state=<phase>    the shown game (the "game" key, else the first game) starts in that phase
//   stage=<stage>    its stage while downloading or updating ("verifying" or "transfer")
//   by=user|game     who paused it, for state=paused
import type { GameInfo } from '../../api/records';
import type { GamesContext } from '../context';
import { defaultInstallFolder } from '../rules/folders';
import type { InstallPhase, InstallState, PausedBy } from '../types';

export const PREVIEW_ROOT = '/home/player/Tarnwick Games';
export const PREVIEW_OTHER_ROOT = '/home/player/Games';

const PHASES: readonly InstallPhase[] = [
  'not_installed',
  'downloading',
  'updating',
  'paused',
  'verifying',
  'moving',
  'installed',
  'update_available',
  'launching',
  'playing',
  'uninstalling',
];

/** A version just before `version`, for an install that has an update waiting. */
export function olderVersion(version: string): string {
  const parts = version.split('.');
  const i = parts.findIndex((part, n) => n > 0 && /^\d+$/.test(part) && Number(part) > 0);
  if (i < 0) return '0.9.0';
  parts[i] = String(Number(parts[i]) - 1);
  return parts.join('.');
}

export function previewPausedBy(query: URLSearchParams): PausedBy {
  return query.get('by') === 'game' ? 'game' : 'user';
}

/** The demonstration state of the shown key, or null for every other key. */
export function previewInitialState(ctx: GamesContext, game: GameInfo, shown: string | null): InstallState | null {
  const q = ctx.query;
  const wanted = q.get('state') as InstallPhase | null;
  // A pre-release demo needs an installed game to show on.
  const phase = wanted && PHASES.includes(wanted) ? wanted : q.has('pre') ? 'installed' : null;
  if (!phase || game.id !== shown) return null;
  const base: InstallState = { phase, progress: 0, speed: 0, totalBytes: game.installSizeBytes || 0 };
  if (phase === 'not_installed') return base;
  const folder = defaultInstallFolder(game.name, PREVIEW_ROOT);
  const installed: InstallState = { ...base, installPath: folder, version: game.version, channel: 'live' };
  switch (phase) {
    case 'update_available':
      return { ...installed, version: olderVersion(game.version), updateBytes: Math.round(base.totalBytes * 0.12) };
    case 'downloading':
    case 'updating': {
      const stage = q.get('stage') === 'verifying' ? 'verifying' : 'transfer';
      const speed = stage === 'transfer' ? 6_690_000 : 0;
      return { ...installed, version: phase === 'updating' ? olderVersion(game.version) : undefined, progress: 0.42, speed, stage };
    }
    case 'paused':
      return { ...installed, version: undefined, progress: 0.42, pausedBy: previewPausedBy(q), pausedFrom: 'downloading' };
    case 'verifying':
    case 'moving':
      return { ...installed, progress: 0.42 };
    default:
      return installed;
  }
}
