// The social screens' shared wording and reading rules: typed PlayerTags, refusal texts, names
// with Real ID, search, the friend menu and times put into words. Pure: each takes its inputs
// (and the time, now by default) and answers a value, so every window words things alike.
import { ApiError, isFeatureMissing, NETWORK_MESSAGE } from '../api/errors';
import type { Friend, FriendRequest, FriendRequestLists } from '../api/records';
import { SOMETHING_WRONG } from '../common/texts';

export type PresenceStatus = 'online' | 'away' | 'busy' | 'invisible';

/** The status choices, in the order they are offered. */
export const STATUS_LABELS: ReadonlyArray<readonly [PresenceStatus, string]> = [
  ['online', 'Online'],
  ['away', 'Away'],
  ['busy', 'Busy'],
  ['invisible', 'Appear Offline'],
];

export function isPresenceStatus(value: unknown): value is PresenceStatus {
  return STATUS_LABELS.some(([id]) => id === value);
}

export function statusLabel(status: string): string {
  return STATUS_LABELS.find(([id]) => id === status)?.[1] ?? 'Online';
}

export type RequestKind = 'incoming' | 'outgoing' | 'realIdIncoming' | 'realIdOutgoing';

export const REQUEST_LABELS: Record<RequestKind, string> = {
  incoming: 'Wants to be friends',
  outgoing: 'Request sent',
  realIdIncoming: 'Real ID friend request',
  realIdOutgoing: 'Real ID request sent',
};

export { SOMETHING_WRONG };

/** The text before the first "#". */
export function namePart(playerTag: string | null | undefined): string {
  const tag = playerTag ?? '';
  const hash = tag.indexOf('#');
  return hash < 0 ? tag : tag.slice(0, hash);
}

/** The digits after the first "#", or the empty text. */
export function numberPart(playerTag: string | null | undefined): string {
  const tag = playerTag ?? '';
  const hash = tag.indexOf('#');
  return hash < 0 ? '' : tag.slice(hash + 1);
}

export type ParsedTag = { kind: 'tag'; tag: string } | { kind: 'error'; message: string };

const TAG_PATTERN = /^[^#\s:@]{3,12}#\d{4,6}$/;

export function parsePlayerTag(text: string): ParsedTag {
  const tag = (text ?? '').trim();
  if (tag === '') return { kind: 'error', message: 'Enter a PlayerTag.' };
  if (tag.includes('@')) return { kind: 'error', message: 'Enter a PlayerTag, for example Name#1234.' };
  // Without the u flag the name's length counts UTF-16 units and \d only ASCII digits.
  if (TAG_PATTERN.test(tag)) return { kind: 'tag', tag };
  return { kind: 'error', message: 'Enter a full PlayerTag, like Name#1234.' };
}

export function addFriendErrorText(code: string, typed: string): string {
  const name = namePart((typed ?? '').trim()) || 'that player';
  switch (code) {
    case 'no_such_player':
      return 'We could not find that PlayerTag. Check the spelling and the number.';
    case 'already_friends':
      return `You are already friends with ${name}.`;
    case 'request_pending':
      return `You already have a friend request waiting with ${name}.`;
    case 'cannot_add_self':
      return 'You cannot add yourself.';
    case 'friend_limit':
      return 'Your friends list is full.';
    case 'too_many_requests':
      return 'You have too many friend requests waiting. Cancel some first.';
    case 'friend_requests_off':
      return `${name} is not accepting friend requests.`;
    case 'rate_limited':
      return 'Too many requests. Try again in a few minutes.';
    case 'network':
      return NETWORK_MESSAGE;
    default:
      return SOMETHING_WRONG;
  }
}

export type RealIdContext = 'upgrade' | 'answer' | 'remove';

export function realIdErrorText(error: unknown, name: string, context: RealIdContext): string {
  const status = error instanceof ApiError ? error.status : 0;
  const code = error instanceof ApiError ? error.code : '';
  if (status === 0 && code === 'network') {
    return (error as ApiError).message || NETWORK_MESSAGE;
  }
  if (isFeatureMissing(error)) return 'Real ID is not available on the server yet. Try again after the next update.';
  switch (code) {
    case 'already_real_id':
      return `You and ${name} are already Real ID friends.`;
    case 'request_pending':
      return `You already sent ${name} a Real ID request.`;
    case 'rate_limited':
      return 'Too many Real ID requests. Try again in a few minutes.';
    case 'not_found':
      if (context === 'remove') return `You and ${name} are not Real ID friends.`;
      if (context === 'answer') return 'That Real ID request is gone.';
      return `${name} is not on your friends list any more.`;
    default:
      return SOMETHING_WRONG;
  }
}

export function realNameOf(friend: Friend, showRealNames: boolean): string | null {
  if (!showRealNames || friend.isRealId !== true) return null;
  const name = (friend.realName ?? '').trim();
  return name === '' ? null : name;
}

export function displayNames(friend: Friend, showRealNames: boolean): { primary: string; secondary: string | null } {
  const real = realNameOf(friend, showRealNames);
  const name = namePart(friend.playerTag);
  return real ? { primary: real, secondary: name } : { primary: name, secondary: null };
}

export function matchesFriendSearch(friend: Friend, query: string, showRealNames: boolean): boolean {
  const q = (query ?? '').trim().toLowerCase();
  if (q === '') return true;
  if ((friend.playerTag ?? '').toLowerCase().includes(q)) return true;
  const real = realNameOf(friend, showRealNames);
  return !!real && real.toLowerCase().includes(q);
}

/** Lower case without accents, so "Zoe" finds "Zoë". */
export function foldName(text: string): string {
  return text.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
}

export function filterByName<T extends { playerTag: string }>(entries: readonly T[], query: string): T[] {
  const q = foldName((query ?? '').trim());
  if (q === '') return [...entries];
  return entries.filter((e) => foldName(namePart(e.playerTag)).includes(q));
}

export function realIdRequestsOf(
  userId: string,
  lists: Partial<FriendRequestLists> | null | undefined,
): { incoming: FriendRequest | null; outgoing: FriendRequest | null } {
  const incoming = (lists?.realIdIncoming ?? []).find((r) => r.userId === userId) ?? null;
  const outgoing = (lists?.realIdOutgoing ?? []).find((r) => r.userId === userId) ?? null;
  return { incoming, outgoing };
}

export type FriendMenuKey =
  | 'chat'
  | 'voice'
  | 'group'
  | 'note'
  | 'favorite'
  | 'unfavorite'
  | 'viewProfile'
  | 'viewFriends'
  | 'realIdRemove'
  | 'realIdAccept'
  | 'realIdSent'
  | 'realIdUpgrade'
  | 'remove'
  | 'block';

export type FriendMenuEntry =
  | { sep: true }
  | { sep?: false; key?: FriendMenuKey; label: string; disabled?: boolean; danger?: boolean; sub?: FriendMenuEntry[] };

export function friendMenuItems(friend: Friend, realId: { incoming: boolean; outgoing: boolean }): FriendMenuEntry[] {
  let realIdEntry: FriendMenuEntry;
  if (friend.isRealId) realIdEntry = { key: 'realIdRemove', label: 'Remove Real ID' };
  else if (realId.incoming) realIdEntry = { key: 'realIdAccept', label: 'Accept Real ID Request' };
  else if (realId.outgoing) realIdEntry = { key: 'realIdSent', label: 'Real ID request sent', disabled: true };
  else realIdEntry = { key: 'realIdUpgrade', label: 'Upgrade to Real ID Friend' };
  return [
    { key: 'chat', label: 'Start Chat' },
    { key: 'voice', label: 'Start Voice Chat', disabled: true },
    { key: 'group', label: 'Invite to Group...', disabled: true },
    { key: 'note', label: 'Set Friend Note...' },
    friend.isFavorite ? { key: 'unfavorite', label: 'Remove From Favorites' } : { key: 'favorite', label: 'Add to Favorites' },
    { sep: true },
    {
      label: 'View',
      sub: [
        { key: 'viewProfile', label: 'Profile' },
        { key: 'viewFriends', label: 'Friends' },
      ],
    },
    {
      label: 'Manage',
      sub: [realIdEntry, { key: 'remove', label: 'Remove Friend' }, { key: 'block', label: 'Block...', danger: true }],
    },
  ];
}

const MINUTE = 60_000;
const HOUR = 3_600_000;
const DAY = 86_400_000;

const plural = (n: number, unit: string) => `${n} ${unit}${n === 1 ? '' : 's'}`;
/** Halves go up. */
const nearest = (x: number) => Math.floor(x + 0.5);

function parsed(time: string | null | undefined): number | null {
  if (!time) return null;
  const ms = Date.parse(time);
  return Number.isFinite(ms) ? ms : null;
}

export function awayText(time: string | null | undefined, now = Date.now()): string {
  const at = parsed(time);
  if (at === null) return 'Away';
  const m = Math.max(0, (now - at) / MINUTE);
  if (m < 60) return `Away for ${plural(Math.max(1, Math.floor(m)), 'minute')}`;
  const h = m / 60;
  if (h < 24) return `Away for ${plural(Math.floor(h), 'hour')}`;
  return `Away for ${plural(Math.floor(h / 24), 'day')}`;
}

export function offlineText(time: string | null | undefined, now = Date.now()): string {
  const at = parsed(time);
  if (at === null) return 'Offline';
  const h = Math.max(0, (now - at) / HOUR);
  if (h < 1) return `Offline for ${plural(Math.max(1, nearest(h * 60)), 'minute')}`;
  if (h < 24) return `Offline for ${plural(nearest(h), 'hour')}`;
  const d = h / 24;
  if (d < 30) return `Offline for ${plural(nearest(d), 'day')}`;
  if (d < 365) return `Offline for ${plural(nearest(d / 30), 'month')}`;
  return `Offline for ${plural(nearest(d / 365), 'year')}`;
}

export function timeAgo(time: string | null | undefined, now = Date.now()): string {
  const at = parsed(time);
  if (at === null) return '';
  const s = Math.max(0, (now - at) / 1000);
  if (s < 60) return 'just now';
  let text: string;
  if (s < 3600) text = plural(Math.floor(s / 60), 'minute');
  else if (s < 86_400) text = plural(Math.floor(s / 3600), 'hour');
  else {
    const d = s / 86_400;
    if (d < 30) text = plural(Math.floor(d), 'day');
    else if (d < 365) text = plural(Math.floor(d / 30), 'month');
    else text = plural(Math.floor(d / 365), 'year');
  }
  return `${text} ago`;
}

export function sentText(
  createdAt: string | null | undefined,
  source: string | null | undefined,
  gameName: (id: string) => string | null | undefined,
  now = Date.now(),
): string {
  let origin = '';
  if (source === 'launcher') origin = 'desktop app';
  else if (source) origin = (gameName(source) ?? '').replace(/\s*\([^()]*\)\s*$/, '').trim();
  return ['Sent', timeAgo(createdAt, now), origin ? `from ${origin}` : ''].filter((p) => p !== '').join(' ');
}

export function mutualFriendsText(count: number): string {
  return `${count} mutual friend${count === 1 ? '' : 's'}`;
}

const MONTHS = ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'];

export function friendsSinceText(friend: Pick<Friend, 'friendsSince' | 'since'>): string | null {
  const at = parsed(friend.friendsSince || friend.since || null);
  if (at === null) return null;
  const d = new Date(at);
  return `${MONTHS[d.getUTCMonth()]} ${d.getUTCDate()}, ${d.getUTCFullYear()}`;
}

export type HideOffline = 'off' | '30d' | 'all';

/** Whether the friends list leaves this friend out under the hide-offline setting. */
export function hiddenByOffline(friend: Friend, setting: HideOffline, now = Date.now()): boolean {
  if (setting === 'off' || friend.isFavorite || friend.status !== 'offline' || friend.playing) return false;
  if (setting === 'all') return true;
  const seen = parsed(friend.lastSeen);
  return seen !== null && now - seen > 30 * DAY;
}

/** Online, away and busy friends: everyone the list counts as there. */
export function isThere(friend: Pick<Friend, 'status'>): boolean {
  return friend.status === 'online' || friend.status === 'away' || friend.status === 'busy';
}

/** A count as a pill shows it; the top bar's small bell badge holds one digit. */
export function pillText(count: number, most = 99): string {
  return count > most ? `${most}+` : String(count);
}

export const BELL_MOST = 9;
