import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { ApiError } from '../../api/errors';
import { sessionHooks } from '../../games/sessionHooks';
import { FloatingWindowsStore } from '../index';
import { FriendRemoveDialog } from './SocialDialogs';
import { chooseBackend } from '../../api/shared';
import { LauncherStore } from '../../games';
import { FriendNotesStore, SocialStore } from '../index';
import { friendRecord } from '../../testing/socialServer';
import { FriendsPanel } from './FriendsPanel';
import { FloatingWindows, friendOfFriendRow, splitFriendsOf } from './FloatingWindows';
import { ageText, unreadChatEntries } from './NotificationsPanel';
import { NotificationsBell } from './SocialLayer';
import { pillText } from '../friendRules';
import { ChatSide } from '../chatSide';
import { UNTIL_HANG } from '../../testing/waits';

afterEach(cleanup);

const MARKUP = '<img src=x onerror="window.hit=1"><b>Bold</b>';

describe('server text stays text', () => {
  it('names and notes with markup render as their characters', async () => {
    await chooseBackend();
    LauncherStore.setState({ me: { userId: 'u-me', playerTag: 'Wren#2741', displayName: 'Wren', email: '', emailVerified: true, verifyDeleteAt: null, avatarUrl: null } });
    SocialStore.setState({
      loaded: true,
      friends: [friendRecord('u-x', { playerTag: `${MARKUP}#1234`, isRealId: true, realName: '<i>Real</i>', note: null })],
    });
    FriendNotesStore.setState({ notes: { 'u-x': MARKUP } });
    // The pop-out's column: jsdom's window is narrow enough for the rail.
    const { container } = render(<FriendsPanel undockedWindow />);
    expect(await screen.findByText('<i>Real</i>')).toBeTruthy();
    expect(container.textContent).toContain(MARKUP);
    expect(container.querySelector('.fp-row b, .fp-row i, .fp-row img:not(.av-img):not(.av-game)')).toBeNull();
    expect(container.querySelector('.fp-note')?.getAttribute('title')).toBe(MARKUP);
    expect((window as unknown as { hit?: number }).hit).toBeUndefined();
  });
});

describe('hover card', () => {
  it('Start Chat and a double click close it without the exit animation, Escape with it', async () => {
    await chooseBackend();
    const openChat = vi.fn();
    ChatSide.setState({ openChat });
    LauncherStore.setState({ me: { userId: 'u-me', playerTag: 'Wren#2741', displayName: 'Wren', email: '', emailVerified: true, verifyDeleteAt: null, avatarUrl: null } });
    SocialStore.setState({ loaded: true, friends: [friendRecord('u-q', { playerTag: 'Quillon#1234', status: 'online' })] });
    const { container } = render(<FriendsPanel />);
    const row = await waitForRow(container);
    const layer = () => document.querySelector('.pop-layer:has(> .friend-card)');
    const cases: Array<[string, () => void, string]> = [
      ['Start Chat', () => fireEvent.click(document.querySelector('.friend-card .fc-chat')!), 'pop-layer closing at-once'],
      ['double click', () => fireEvent.doubleClick(row), 'pop-layer closing at-once'],
      ['Escape', () => fireEvent.keyDown(row, { key: 'Escape' }), 'pop-layer closing'],
    ];
    for (const [what, close, className] of cases) {
      fireEvent.focus(row);
      expect(layer()?.className, what).toBe('pop-layer');
      close();
      expect(layer()?.className, what).toBe(className);
      await act(() => new Promise((done) => setTimeout(done, 200)));
      expect(layer(), what).toBeNull();
    }
    expect(openChat).toHaveBeenCalledTimes(2);
    expect(openChat).toHaveBeenLastCalledWith('u-q');
  });
});

describe('game look', () => {
  it('on a game page the rows’ game pictures and namecards are asked for once the column has drawn a frame', async () => {
    await chooseBackend();
    LauncherStore.setState({
      me: { userId: 'u-me', playerTag: 'Wren#2741', displayName: 'Wren', email: '', emailVerified: true, verifyDeleteAt: null, avatarUrl: null },
      tab: 'game',
      gameId: 'brackenmoor',
    });
    SocialStore.setState({ loaded: true, friends: [friendRecord('u-q', { playerTag: 'Quillon#1234', games: { brackenmoor: { iconUrl: 'bm-q.png', namecardUrl: 'card-q.png' } } })] });
    const { container } = render(<FriendsPanel />);
    const row = container.querySelector<HTMLElement>('.friend-row[data-user="u-q"]')!;
    const pictures = () => [...row.querySelectorAll('img')].map((img) => img.getAttribute('src'));
    expect(pictures()).not.toContain('bm-q.png');
    expect(pictures()).not.toContain('card-q.png');
    await act(() => new Promise((done) => requestAnimationFrame(() => done(undefined))));
    expect(row.className).toContain('has-look look-bm');
    expect(pictures()).toEqual(expect.arrayContaining(['bm-q.png', 'card-q.png']));
    act(() => LauncherStore.setState({ tab: 'home', gameId: null }));
  });
});

async function waitForRow(container: HTMLElement): Promise<HTMLElement> {
  return waitFor(() => {
    const row = container.querySelector<HTMLElement>('.friend-row[data-user="u-q"]');
    expect(row).not.toBeNull();
    return row!;
  });
}

describe('view rules', () => {
  it('a friends-of entry with mutual true counts as mutual, without a count text; unticking drops them', () => {
    const rows = [
      friendOfFriendRow({ userId: 'a', playerTag: 'Ash#1', avatarUrl: null, mutual: true, isFriend: false, requestPending: false }),
      friendOfFriendRow({ userId: 'b', playerTag: 'Birch#2', avatarUrl: null, mutual: 3 as never, isFriend: false, requestPending: true }),
      friendOfFriendRow({ userId: 'c', playerTag: 'Cedar#3', avatarUrl: null, mutual: false, isFriend: true, requestPending: false }),
    ];
    expect(rows.map((r) => [r.inMutual, r.sub, r.pending])).toEqual([
      [true, '', false],
      [false, '3 mutual friends', true],
      [true, '', false],
    ]);
    expect(splitFriendsOf(rows, '', true).results).toBe(3);
    expect(splitFriendsOf(rows, '', false).results).toBe(1);
    expect(splitFriendsOf(rows, ' BIR ', true).others.map((r) => r.userId)).toEqual(['b']);
  });

  it('ageText rounds halves up; chat entries skip my own and local messages and come back with a newer one', () => {
    const now = Date.parse('2026-03-10T12:00:00Z');
    const ago = (ms: number) => new Date(now - ms).toISOString();
    expect([ago(30_000), ago(90 * 60_000), ago(59 * 60_000), ago(36 * 3_600_000)].map((t) => ageText(t, now))).toEqual(['<1m', '2h', '59m', '2d']);
    const convos = [
      { key: 'dm:a', peerId: 'a', unread: 2, messages: [{ id: 'm1', senderId: 'a', sentAt: ago(5000) }, { id: 'local-1', senderId: 'a', sentAt: ago(1000) }, { id: 'm2', senderId: 'me', sentAt: ago(500) }] },
      { key: 'dm:b', peerId: 'b', unread: 1, messages: [{ id: 'n1', senderId: 'b', sentAt: ago(100) }] },
      { key: 'global', peerId: null, unread: 9, messages: [{ id: 'g', senderId: 'x', sentAt: ago(1) }] },
    ];
    expect(unreadChatEntries(convos, 'me', {}).map((e) => [e.peerId, e.lastId])).toEqual([
      ['b', 'n1'],
      ['a', 'm1'],
    ]);
    expect(unreadChatEntries(convos, 'me', { b: 'n1' }).map((e) => e.peerId)).toEqual(['a']);
    expect(unreadChatEntries([{ ...convos[1], messages: [...convos[1].messages, { id: 'n2', senderId: 'b', sentAt: ago(10) }] }], 'me', { b: 'n1' })).toHaveLength(1);
  });
});

describe('floating windows', () => {
  it('a profile or friends-of window of someone who is not a friend loads nothing; once they are, it loads', async () => {
    const server = await chooseBackend();
    const profile = vi.spyOn(server, 'friendProfile');
    const friendsOf = vi.spyOn(server, 'friendsOfFriend');
    SocialStore.setState({ loaded: true, friends: [] });
    FloatingWindowsStore.setState({ wins: [] });
    FloatingWindowsStore.getState().open('profile', 'u-stranger');
    FloatingWindowsStore.getState().open('friendsOf', 'u-stranger');
    const { container } = render(<FloatingWindows />);
    expect(container.querySelector('[role="dialog"]')).toBeNull();
    expect(profile).not.toHaveBeenCalled();
    expect(friendsOf).not.toHaveBeenCalled();
    act(() => SocialStore.setState({ friends: [friendRecord('u-stranger', { playerTag: 'Rook#1234' })] }));
    expect(profile).toHaveBeenCalledWith('u-stranger');
    expect(friendsOf).toHaveBeenCalledWith('u-stranger');
    FloatingWindowsStore.setState({ wins: [] });
    profile.mockRestore();
    friendsOf.mockRestore();
  });
});

describe('count badges', () => {
  it.each([
    [9, '9'],
    [10, '9+'],
    [150, '9+'],
  ])('the bell shows %i unread as "%s"', (unread, shown) => {
    SocialStore.setState({ unread });
    const { container } = render(<NotificationsBell />);
    expect(container.querySelector('.bell-count')?.textContent).toBe(shown);
    expect(screen.getByRole('button', { name: `Notifications, ${unread} unread` })).toBeTruthy();
    SocialStore.setState({ unread: 0 });
  });

  it.each([
    [99, '99'],
    [100, '99+'],
  ])('the other pills show %i as "%s"', (count, shown) => {
    expect(pillText(count)).toBe(shown);
  });
});

describe('between two sign-ins', () => {
  it('sign-out closes the floating windows, so the next player sees none of the last one\'s', () => {
    FloatingWindowsStore.getState().open('profile', 'u-x');
    FloatingWindowsStore.getState().open('friendsOf', 'u-x');
    sessionHooks.stopping();
    expect(FloatingWindowsStore.getState().wins).toEqual([]);
  });
});

describe('removing a friend', () => {
  it('a refusal keeps the dialog open with its text; success closes it', async () => {
    SocialStore.setState({ friends: [friendRecord('u-x', { playerTag: 'Kes#1234' })] });
    const original = SocialStore.getState().remove;
    let answer: Promise<void> = Promise.reject(new ApiError(409, 'not_friends', 'Kes is not your friend any more.'));
    answer.catch(() => {});
    SocialStore.setState({ remove: () => answer });
    let closed = 0;
    render(<FriendRemoveDialog userId="u-x" kind="remove" close={() => closed++} />);
    expect(screen.getByRole('heading').textContent).toBe('Remove Friend');
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    expect((await screen.findByRole('alert')).textContent).toBe('Kes is not your friend any more.');
    expect(closed).toBe(0);
    answer = Promise.resolve();
    fireEvent.click(screen.getByRole('button', { name: 'Remove' }));
    await vi.waitFor(() => expect(closed).toBe(1), UNTIL_HANG);
    SocialStore.setState({ remove: original });
  });
});
