// The bell's panel: the server's notifications (requests, game access, news) and one entry per
// direct conversation with unread messages, each answered or dismissed in place.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { createStore } from 'zustand/vanilla';
import { useShallow } from 'zustand/react/shallow';
import type { NotificationEntry } from '../../api/records';
import { openLink } from '../../auth/linkPolicy';
import { isPlainObject, ownEntry, withEntry, type IdMap } from '../../common/ownMap';
import { LauncherStore } from '../../games';
import { Avatar, Icon, Popover, watchOutsidePress } from '../../ui';
import bell from '../art/bell.svg';
import { ChatSide, type ChatConversationView } from '../chatSide';
import { SocialStore } from '../index';
import './social.css';

export const DISMISSED_KEY = 'tw.chat.notifDismissed';

export interface ChatEntry {
  peerId: string;
  lastId: string;
  at: string;
  unread: number;
}

function readDismissed(): IdMap<string> {
  try {
    const value = JSON.parse(localStorage.getItem(DISMISSED_KEY) ?? '{}');
    if (!isPlainObject(value)) return {};
    let out: IdMap<string> = {};
    for (const [k, v] of Object.entries(value)) if (typeof v === 'string') out = withEntry(out, k, v);
    return out;
  } catch {
    return {};
  }
}

export const ChatDismissStore = createStore<{ dismissed: IdMap<string>; dismiss(entries: ChatEntry[]): void }>()((set, get) => ({
  dismissed: typeof localStorage === 'undefined' ? {} : readDismissed(),
  dismiss(entries) {
    let dismissed = get().dismissed;
    for (const e of entries) dismissed = withEntry(dismissed, e.peerId, e.lastId);
    set({ dismissed });
    try {
      localStorage.setItem(DISMISSED_KEY, JSON.stringify(dismissed));
    } catch {
      // The choice holds for this run.
    }
  },
}));

export function unreadChatEntries(convos: readonly ChatConversationView[], me: string | null, dismissed: IdMap<string>): ChatEntry[] {
  const out: ChatEntry[] = [];
  for (const c of convos) {
    if (!c.peerId || !(c.unread > 0)) continue;
    let newest = null as ChatConversationView['messages'][number] | null;
    for (const m of c.messages) {
      if (m.senderId === me || m.id.startsWith('local-')) continue;
      if (!newest || m.sentAt >= newest.sentAt) newest = m;
    }
    if (!newest || ownEntry(dismissed, c.peerId) === newest.id) continue;
    out.push({ peerId: c.peerId, lastId: newest.id, at: newest.sentAt, unread: c.unread });
  }
  return out.sort((a, b) => (a.at < b.at ? 1 : a.at > b.at ? -1 : 0));
}

export function useUnreadChatEntries(): ChatEntry[] {
  const { convos, me } = useStore(ChatSide, useShallow((s) => ({ convos: s.convos, me: s.me })));
  const dismissed = useStore(ChatDismissStore, (s) => s.dismissed);
  return useMemo(() => unreadChatEntries(convos, me, dismissed), [convos, me, dismissed]);
}

/** The bell's count: the unread notifications and the chats with unread messages. */
export function useBellCount(): number {
  const unread = useStore(SocialStore, (s) => s.unread);
  return unread + useUnreadChatEntries().length;
}

export function ageText(at: string, now = Date.now()): string {
  const ms = Date.parse(at);
  const exact = Number.isFinite(ms) ? Math.max(0, (now - ms) / 60_000) : 0;
  // Under a minute reads as such even where rounding would make it one.
  if (exact < 1) return '<1m';
  const minutes = Math.floor(exact + 0.5);
  if (minutes < 60) return `${minutes}m`;
  if (minutes < 1440) return `${Math.floor(minutes / 60 + 0.5)}h`;
  return `${Math.floor(minutes / 1440 + 0.5)}d`;
}

export function NotificationsPanel({ onClose }: { onClose: () => void }) {
  const items = useStore(SocialStore, (s) => s.notifications);
  const chats = useUnreadChatEntries();
  useEffect(() => {
    SocialStore.getState().markSeen();
  }, []);
  const total = items.length + chats.length;
  const clearAll = () => {
    if (chats.length > 0) ChatDismissStore.getState().dismiss(chats);
    if (items.length > 0) SocialStore.getState().clearNotifications();
  };
  const requests = items.filter((i) => i.kind === 'friend_request' || i.kind === 'realid_request');
  const access = items.filter((i) => i.kind === 'game_access');
  const news = items.filter((i) => i.kind === 'news');
  return (
    <div className="notif-panel" role="dialog" aria-label="Notifications">
      <div className="notif-head">
        <h2>Notifications</h2>
        {total > 0 ? (
          <button type="button" className="notif-clear" onClick={clearAll}>
            Clear all
          </button>
        ) : null}
      </div>
      {total === 0 ? (
        <div className="notif-empty">
          <img src={bell} alt="" width={72} height={72} />
          <p>You’re all caught up!</p>
        </div>
      ) : (
        <div className="notif-body">
          {chats.length > 0 ? (
            <section>
              <div className="notif-section">
                <span>CHATS</span>
                <button type="button" className="notif-clear" onClick={() => ChatDismissStore.getState().dismiss(chats)}>
                  Clear all
                </button>
              </div>
              {chats.map((c) => (
                <ChatNotificationRow key={c.peerId} entry={c} onClose={onClose} />
              ))}
            </section>
          ) : null}
          <Section label="Friend requests" items={requests} onClose={onClose} />
          <Section label="Game access" items={access} onClose={onClose} />
          <Section label="News" items={news} onClose={onClose} />
        </div>
      )}
    </div>
  );
}

function Section({ label, items, onClose }: { label: string; items: NotificationEntry[]; onClose: () => void }) {
  if (items.length === 0) return null;
  return (
    <section>
      <div className="notif-section">
        <span>{label.toUpperCase()}</span>
      </div>
      {items.map((n) => (
        <NotificationRow key={n.key} item={n} onClose={onClose} />
      ))}
    </section>
  );
}

function NotificationRow({ item, onClose }: { item: NotificationEntry; onClose: () => void }) {
  const social = () => SocialStore.getState();
  const answer = async (action: 'accept' | 'decline') => {
    const id = item.requestId ?? '';
    const realId = item.kind === 'realid_request';
    try {
      if (realId) await (action === 'accept' ? social().realIdAccept(id) : social().realIdDecline(id));
      else await (action === 'accept' ? social().accept(id) : social().decline(id));
    } catch (error) {
      console.warn('notification answer failed:', error instanceof Error ? error.message : error);
      if (realId) social().dismissNotification(item.key);
    }
  };
  let title: string;
  let text: string;
  let buttons: Array<[string, () => void]>;
  if (item.kind === 'friend_request' || item.kind === 'realid_request') {
    title = item.from?.playerTag || (item.kind === 'friend_request' ? 'Someone' : 'A friend');
    text = item.kind === 'friend_request' ? 'wants to be your friend' : 'wants to be Real ID friends';
    buttons = [
      ['Accept', () => void answer('accept')],
      ['Decline', () => void answer('decline')],
    ];
  } else if (item.kind === 'game_access') {
    title = item.gameName ?? '';
    text = 'You now have access';
    buttons = [
      [
        'View',
        () => {
          if (item.game) LauncherStore.getState().navigate('game', item.game);
          onClose();
        },
      ],
      ['Dismiss', () => social().dismissNotification(item.key)],
    ];
  } else {
    title = item.gameName ?? '';
    text = item.title ?? '';
    buttons = [
      ...(item.url ? ([['View', () => void openLink(item.url!)]] as Array<[string, () => void]>) : []),
      ['Dismiss', () => social().dismissNotification(item.key)],
    ];
  }
  const request = item.kind === 'friend_request' || item.kind === 'realid_request';
  return (
    <div className={item.unread ? 'notif-item unread' : 'notif-item'} data-key={item.key}>
      <div className="notif-pic">
        {request ? <Avatar icon={item.from?.avatarUrl} size={30} /> : <Icon name={item.kind === 'news' ? 'bulb' : 'check'} size={18} />}
      </div>
      <div className="notif-text">
        <div className="notif-title">{title}</div>
        <div className="notif-line">{text}</div>
        <div className="notif-buttons">
          {buttons.map(([label, run]) => (
            <button key={label} type="button" className={label === 'Accept' || label === 'View' ? 'btn-orange notif-btn' : 'btn-grey notif-btn'} onClick={run}>
              {label}
            </button>
          ))}
        </div>
      </div>
      <span className="notif-age">{ageText(item.at)}</span>
    </div>
  );
}

export function ChatNotificationRow({ entry, onClose }: { entry: ChatEntry; onClose: () => void }) {
  const friend = useStore(SocialStore, (s) => s.friends.find((f) => f.userId === entry.peerId));
  const name = useStore(ChatSide, (s) => s.nameOf(entry.peerId));
  const [menu, setMenu] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  watchOutsidePress(ref, () => setMenu(false));
  const dismiss = () => ChatDismissStore.getState().dismiss([entry]);
  return (
    <div className="notif-item chat" data-peer={entry.peerId}>
      <div className="notif-pic">{friend ? <Avatar icon={friend.avatarUrl} size={40} /> : <Avatar size={40} />}</div>
      <div className="notif-text">
        <div className="notif-title">{name}</div>
        <div className="notif-line">Unread messages</div>
        <div className="notif-buttons" ref={ref}>
          <button
            type="button"
            className="btn-orange notif-btn"
            onClick={() => {
              dismiss();
              ChatSide.getState().openChat(entry.peerId);
              onClose();
            }}
          >
            View
          </button>
          <button type="button" className="btn-grey notif-btn" onClick={dismiss}>
            Dismiss
          </button>
          <button type="button" className="btn-grey notif-btn notif-more" aria-label="More" aria-expanded={menu} onClick={() => setMenu((m) => !m)}>
            <Icon name="more" size={14} />
          </button>
          <Popover show={menu}>
            <div className="menu notif-menu" role="menu">
              <button
                type="button"
                role="menuitem"
                className="menu-item"
                onClick={() => {
                  setMenu(false);
                  ChatSide.getState().markRead(`dm:${entry.peerId}`);
                }}
              >
                Mark as Read
              </button>
              <button
                type="button"
                role="menuitem"
                className="menu-item"
                onClick={() => {
                  setMenu(false);
                  onClose();
                  LauncherStore.getState().openSettings('notifications');
                }}
              >
                Notification Settings
              </button>
            </div>
          </Popover>
        </div>
      </div>
      <span className="notif-age">{ageText(entry.at)}</span>
    </div>
  );
}
