import { describe, expect, it } from 'vitest';
import { ApiError } from '../api/errors';
import type { Friend } from '../api/records';
import {
  addFriendErrorText,
  awayText,
  displayNames,
  filterByName,
  friendMenuItems,
  friendsSinceText,
  hiddenByOffline,
  matchesFriendSearch,
  mutualFriendsText,
  offlineText,
  parsePlayerTag,
  realIdErrorText,
  sentText,
  timeAgo,
} from './friendRules';

const NOW = Date.parse('2026-03-10T12:00:00Z');
const ago = (ms: number) => new Date(NOW - ms).toISOString();
const S = 1000;
const M = 60 * S;
const H = 60 * M;
const D = 24 * H;

export function friend(over: Partial<Friend> = {}): Friend {
  return {
    userId: 'u-a',
    playerTag: 'Marrow#1187',
    avatarUrl: null,
    status: 'online',
    playing: null,
    lastSeen: null,
    awaySince: null,
    friendsSince: null,
    activity: null,
    games: {},
    isFavorite: false,
    note: null,
    ...over,
  };
}

describe('parsePlayerTag', () => {
  const FULL = 'Enter a full PlayerTag, like Name#1234.';
  it.each([
    ['  Name#1234  ', { kind: 'tag', tag: 'Name#1234' }],
    ['Abc#123456', { kind: 'tag', tag: 'Abc#123456' }],
    ['Zoë#1234', { kind: 'tag', tag: 'Zoë#1234' }],
    ['', { kind: 'error', message: 'Enter a PlayerTag.' }],
    ['   ', { kind: 'error', message: 'Enter a PlayerTag.' }],
    ['Ab#1234', { kind: 'error', message: FULL }],
    ['Name#123', { kind: 'error', message: FULL }],
    ['Name#1234567', { kind: 'error', message: FULL }],
    ['Na me#1234', { kind: 'error', message: FULL }],
    ['Na:me#1234', { kind: 'error', message: FULL }],
    ['Name#12٣4', { kind: 'error', message: FULL }],
    ['Thirteenchars#1234', { kind: 'error', message: FULL }],
    ['name@mail.example', { kind: 'error', message: 'Enter a PlayerTag, for example Name#1234.' }],
    ['Na@e#1234', { kind: 'error', message: 'Enter a PlayerTag, for example Name#1234.' }],
  ])('%j', (text, result) => {
    expect(parsePlayerTag(text)).toEqual(result);
  });
});

describe('refusal texts', () => {
  it.each([
    ['no_such_player', 'Kes#1', 'We could not find that PlayerTag. Check the spelling and the number.'],
    ['already_friends', 'Kes#1234', 'You are already friends with Kes.'],
    ['already_friends', '#1234', 'You are already friends with that player.'],
    ['request_pending', 'Kes#1234', 'You already have a friend request waiting with Kes.'],
    ['friend_requests_off', 'Kes#1234', 'Kes is not accepting friend requests.'],
    ['network', 'Kes#1234', 'Could not reach Tarnwick. Check your internet connection.'],
    ['teapot', 'Kes#1234', 'Something went wrong, try again.'],
  ])('addFriendErrorText(%s, %s)', (code, typed, text) => {
    expect(addFriendErrorText(code, typed)).toBe(text);
  });

  it.each([
    [new ApiError(404, 'not_found', 'x'), 'answer', 'That Real ID request is gone.'],
    [new ApiError(404, 'not_found', 'x'), 'remove', 'You and Kes are not Real ID friends.'],
    [new ApiError(404, 'not_found', 'x'), 'upgrade', 'Kes is not on your friends list any more.'],
    [new ApiError(404, 'http_404', 'x'), 'answer', 'Real ID is not available on the server yet. Try again after the next update.'],
    [new ApiError(501, 'already_real_id', 'x'), 'upgrade', 'Real ID is not available on the server yet. Try again after the next update.'],
    [new ApiError(0, 'network', 'No route.'), 'upgrade', 'No route.'],
    [new ApiError(0, 'network', ''), 'upgrade', 'Could not reach Tarnwick. Check your internet connection.'],
    [new ApiError(409, 'already_real_id', 'x'), 'upgrade', 'You and Kes are already Real ID friends.'],
    [new Error('boom'), 'upgrade', 'Something went wrong, try again.'],
  ] as const)('realIdErrorText %#', (error, context, text) => {
    expect(realIdErrorText(error, 'Kes', context)).toBe(text);
  });
});

describe('names, search and menu', () => {
  const real = friend({ isRealId: true, realName: 'Ada Lovelace' });
  it.each([
    [real, true, { primary: 'Ada Lovelace', secondary: 'Marrow' }],
    [real, false, { primary: 'Marrow', secondary: null }],
    [friend({ isRealId: true, realName: '   ' }), true, { primary: 'Marrow', secondary: null }],
    [friend({ isRealId: false, realName: 'Ada' }), true, { primary: 'Marrow', secondary: null }],
  ])('displayNames %#', (f, show, names) => {
    expect(displayNames(f, show)).toEqual(names);
  });

  it('search finds by number and by real name only while real names show', () => {
    expect(matchesFriendSearch(real, '#1187', true)).toBe(true);
    expect(matchesFriendSearch(real, '  ', false)).toBe(true);
    expect(matchesFriendSearch(real, 'lovelace', true)).toBe(true);
    expect(matchesFriendSearch(real, 'lovelace', false)).toBe(false);
  });

  it('the add-friend filter ignores accents and the number', () => {
    const list = [{ playerTag: 'Zoë#1234' }, { playerTag: 'Zed#9999' }];
    expect(filterByName(list, ' zoe ')).toEqual([{ playerTag: 'Zoë#1234' }]);
    expect(filterByName(list, '9999')).toEqual([]);
    expect(filterByName(list, '')).toEqual(list);
  });

  it.each([
    [friend({ isRealId: true }), { incoming: true, outgoing: true }, 'realIdRemove'],
    [friend(), { incoming: true, outgoing: true }, 'realIdAccept'],
    [friend(), { incoming: false, outgoing: true }, 'realIdSent'],
    [friend(), { incoming: false, outgoing: false }, 'realIdUpgrade'],
  ])('the Real ID entry of the menu %#', (f, realId, key) => {
    const items = friendMenuItems(f, realId);
    const manage = items.find((i) => !i.sep && i.label === 'Manage');
    expect(manage && !manage.sep && manage.sub?.map((e) => (!e.sep ? e.key : '-'))).toEqual([key, 'remove', 'block']);
    expect(items.map((i) => (i.sep ? '-' : (i.key ?? i.label)))).toEqual(['chat', 'voice', 'group', 'note', 'favorite', '-', 'View', 'Manage']);
  });
});

describe('time texts', () => {
  it.each([
    [awayText, null, 'Away'],
    [awayText, ago(30 * S), 'Away for 1 minute'],
    [awayText, ago(59.9 * M), 'Away for 59 minutes'],
    [awayText, ago(3 * H + 50 * M), 'Away for 3 hours'],
    [awayText, ago(25 * H), 'Away for 1 day'],
    [offlineText, null, 'Offline'],
    [offlineText, ago(89 * S), 'Offline for 1 minute'],
    [offlineText, ago(90 * S), 'Offline for 2 minutes'],
    [offlineText, ago(23 * H + 40 * M), 'Offline for 24 hours'],
    [offlineText, ago(45 * D), 'Offline for 2 months'],
    [offlineText, ago(800 * D), 'Offline for 2 years'],
    [timeAgo, 'not a time', ''],
    [timeAgo, new Date(NOW + 5 * M).toISOString(), 'just now'],
    [timeAgo, ago(2 * H + 59 * M), '2 hours ago'],
    [timeAgo, ago(1 * M), '1 minute ago'],
    [timeAgo, ago(64 * D), '2 months ago'],
  ] as const)('%o of %s', (rule, time, text) => {
    expect(rule(time, NOW)).toBe(text);
  });

  it('sentText names the origin without a trailing part in parentheses', () => {
    const names = (id: string) => ({ cf1: 'Cairnfall 1 (Classic)', brackenmoor: 'Brackenmoor' })[id] ?? null;
    expect(sentText(ago(10 * S), 'launcher', names, NOW)).toBe('Sent just now from desktop app');
    expect(sentText(ago(2 * D), 'cf1', names, NOW)).toBe('Sent 2 days ago from Cairnfall 1');
    expect(sentText(ago(2 * D), 'ashfall', names, NOW)).toBe('Sent 2 days ago');
    expect(sentText(null, null, names, NOW)).toBe('Sent');
  });

  it('mutual friends and friends since', () => {
    expect([0, 1, 2].map(mutualFriendsText)).toEqual(['0 mutual friends', '1 mutual friend', '2 mutual friends']);
    expect(friendsSinceText({ friendsSince: '2026-03-04T23:30:00Z' })).toBe('March 4, 2026');
    expect(friendsSinceText({ since: '2025-12-31T00:00:00Z' })).toBe('December 31, 2025');
    expect(friendsSinceText({ friendsSince: 'soon' })).toBeNull();
  });
});

describe('hide-offline rule', () => {
  it.each([
    ['off', friend({ status: 'offline', lastSeen: ago(400 * D) }), false],
    ['all', friend({ status: 'offline' }), true],
    ['all', friend({ status: 'offline', isFavorite: true }), false],
    ['all', friend({ status: 'offline', playing: 'cf1' }), false],
    ['all', friend({ status: 'away' }), false],
    ['30d', friend({ status: 'offline', lastSeen: ago(31 * D) }), true],
    ['30d', friend({ status: 'offline', lastSeen: ago(29 * D) }), false],
    ['30d', friend({ status: 'offline', lastSeen: null }), false],
    ['30d', friend({ status: 'offline', lastSeen: ago(31 * D), isFavorite: true }), false],
  ] as const)('%s hides %# : %s', (setting, f, hidden) => {
    expect(hiddenByOffline(f, setting, NOW)).toBe(hidden);
  });
});
