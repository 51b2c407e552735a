// The three release channels, what each choice asks of the games server and the host, when a
// pre-release is staged or applied, and how its go-live time is told.
import type { ChannelEntry, ChannelRelease, GameChannels } from '../../api/records';

export type ChannelChoice = 'live' | 'pre' | 'test';

export interface ReleaseChannel {
  id: ChannelChoice;
  label: string;
  hint: string;
}

export const RELEASE_CHANNELS: readonly ReleaseChannel[] = [
  { id: 'live', label: 'Live', hint: 'The current release. This is what most players use.' },
  {
    id: 'pre',
    label: 'Live with pre-release downloads',
    hint: 'Stay on the live version, and download the next one ahead of release so it is ready the moment it goes live.',
  },
  {
    id: 'test',
    label: 'Test builds',
    hint: 'Development builds for testers. They can be unstable, and they use the test servers.',
  },
];

export function findChannel(channels: GameChannels | null | undefined, id: string): ChannelEntry | null {
  if (!channels || !Array.isArray(channels.channels)) return null;
  return channels.channels.find((c) => c && c.channel === id) ?? null;
}

/** The pre channel installs and plays the live build; only staging uses the pre release. */
export function hostChannel(choice: string): 'live' | 'test' {
  return choice === 'test' ? 'test' : 'live';
}

export type ChannelCheck = { ok: true } | { ok: false; reason: string };

export function checkChannel(channels: GameChannels | null | undefined, choice: string): ChannelCheck {
  if (choice === 'live') return { ok: true };
  const entry = findChannel(channels, choice === 'test' ? 'test' : 'pre');
  if (choice === 'test') {
    if (!entry || !entry.allowed) return { ok: false, reason: 'Your account does not have test access.' };
    if (!entry.release) return { ok: false, reason: 'There is no test build right now.' };
    return { ok: true };
  }
  if (!entry || !entry.allowed) return { ok: false, reason: 'Pre-release downloads are not available for this game.' };
  return { ok: true };
}

/** A go-live time as ms, or null when it is missing or unreadable. */
export function goLiveMs(goLiveAt: string | null | undefined): number | null {
  if (!goLiveAt) return null;
  const t = Date.parse(goLiveAt);
  return Number.isNaN(t) ? null : t;
}

export type PreStagePlan =
  | { kind: 'none' }
  | { kind: 'stage'; release: ChannelRelease }
  | { kind: 'ready'; release: ChannelRelease }
  | { kind: 'apply'; release: ChannelRelease };

export interface PreStageFacts {
  ch: GameChannels | null | undefined;
  choice: string;
  policyPre: boolean;
  installedVersion: string | null | undefined;
  stagedVersion: string | null | undefined;
  requestedVersion: string | null | undefined;
  now: number;
}

/** What the staging runner does for one installed game. */
export function preStagePlan(f: PreStageFacts): PreStagePlan {
  const entry = findChannel(f.ch, 'pre');
  const release = entry && entry.allowed ? entry.release : null;
  if (!release) return { kind: 'none' };
  if (f.choice === 'test' || release.version === f.installedVersion) return { kind: 'none' };
  const at = goLiveMs(release.goLiveAt);
  const live = at !== null && at <= f.now;
  if (f.stagedVersion === release.version) return live ? { kind: 'apply', release } : { kind: 'ready', release };
  if (f.choice === 'pre' || f.policyPre || f.requestedVersion === release.version) {
    return live ? { kind: 'none' } : { kind: 'stage', release };
  }
  return { kind: 'none' };
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const MINUTE = 60_000;
const DAY = 86_400_000;

const two = (n: number) => String(n).padStart(2, '0');

export function goLiveText(goLiveAt: string | null | undefined, now: number): string {
  const at = goLiveMs(goLiveAt);
  if (at === null) return '';
  const d = at - now;
  if (d <= 0) return 'Live now';
  if (d > 60 * DAY) return '';
  const when = new Date(at);
  const hhmm = `${two(when.getHours())}:${two(when.getMinutes())}`;
  const m = Math.round(d / MINUTE);
  if (m < 60) {
    const shown = Math.max(1, m);
    return `Goes live in ${shown} minute${shown === 1 ? '' : 's'}`;
  }
  const start = new Date(now);
  start.setHours(0, 0, 0, 0);
  const dayAfter = (n: number) => {
    const t = new Date(start);
    t.setDate(t.getDate() + n);
    return t.getTime();
  };
  if (at < dayAfter(1)) return `Goes live today at ${hhmm}`;
  if (at < dayAfter(2)) return `Goes live tomorrow at ${hhmm}`;
  return `Goes live in ${Math.round(d / DAY)} days (${when.getDate()} ${MONTHS[when.getMonth()]} at ${hhmm})`;
}

export function releaseVersionText(release: ChannelRelease | null | undefined): string {
  return release ? release.version : 'none';
}
