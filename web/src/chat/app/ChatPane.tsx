// The messages of the open conversation: paging, groups, following the newest message while at
// the bottom, and the typing line. Snapshots are new objects every time, so groups and rows are
// kept by their messages' ids and contents, never by identity.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { prefsStore } from '../../prefs/store';
import { useStore } from 'zustand';
import { Avatar } from '../../ui';
import { gamePresentation } from '../../links/catalog';
import { groupMessages, messageTimeText, originLabel, peerOfKey, typingText, type MessageGroup } from '../rules';
import { ChatMessageView } from './ChatMessageView';
import { stillFollowing } from './following';
import { sameActions, sameMessage, type PaneActions } from './rows';
import { useChatEnv, useChatWindow } from './modelContext';
import { chatPerson, conversationOf, typingNamesOf } from './windowModel';

const ORIGIN_ICONS: Record<string, string | undefined> = {
  brackenmoor: gamePresentation.brackenmoor?.icon,
  ow1: gamePresentation.ow1?.icon,
};

export function OriginBadge({ origin }: { origin: string | null | undefined }) {
  const label = originLabel(origin);
  const icon = label ? ORIGIN_ICONS[label.game] : undefined;
  if (!label || !icon) return null;
  return <img className="chat-origin" src={icon} alt={label.label} title={label.label} />;
}

interface GroupProps extends PaneActions {
  group: MessageGroup;
  filter: boolean;
  media: boolean;
}

function sameGroup(a: GroupProps, b: GroupProps): boolean {
  if (a.filter !== b.filter || a.media !== b.media || !sameActions(a, b)) return false;
  const x = a.group;
  const y = b.group;
  if (x.senderId !== y.senderId || x.sentAt !== y.sentAt || x.origin !== y.origin || x.items.length !== y.items.length) return false;
  return x.items.every((m, i) => sameMessage(m, y.items[i]));
}

const Group = memo(function Group({ group, filter, media, ...actions }: GroupProps) {
  const { now } = useChatEnv();
  const person = useChatWindow(useShallow((s) => chatPerson(s.snap, group.senderId)));
  const mine = useChatWindow((s) => s.snap?.me === group.senderId);
  return (
    <div className={`chat-group${mine ? ' mine' : ''}`}>
      <Avatar icon={person.avatar} size={33} />
      <div className="chat-group-body">
        <div className="chat-group-head">
          <span className={`chat-sender${mine ? ' me' : ''}`}>{person.name}</span>
          <span className="chat-time">{messageTimeText(group.sentAt, now())}</span>
          <OriginBadge origin={group.items[0]?.origin} />
        </div>
        {group.items.map((m) => (
          <ChatMessageView key={m.id} message={m} mine={mine} filter={filter} media={media} {...actions} />
        ))}
      </div>
    </div>
  );
}, sameGroup);

export function ChatPane({ activeKey, ...views }: { activeKey: string } & Omit<PaneActions, 'onRetry'>) {
  const { model, now } = useChatEnv();
  const onRetry = useCallback((clientMessageId: string) => model.retry(activeKey, clientMessageId), [model, activeKey]);
  const actions = useMemo(() => ({ ...views, onRetry }), [views.onView, views.onReport, views.onLink, onRetry]);
  const conv = useChatWindow((s) => conversationOf(s, activeKey));
  const typingNames = useChatWindow(useShallow((s) => typingNamesOf(s.snap, activeKey, now())));
  const filter = useStore(prefsStore, (s) => s.p.chatFilter);
  const media = useStore(prefsStore, (s) => s.p.chatMedia);
  const scroller = useRef<HTMLDivElement>(null);
  const content = useRef<HTMLDivElement>(null);
  const atBottom = useRef(true);
  // Where the list last was, by the reader's scroll or its own.
  const lastTop = useRef(0);
  const [, setTick] = useState(0);
  const messages = conv?.messages;
  const groups = useMemo(() => (messages ? groupMessages(messages) : []), [messages]);
  const count = messages?.length ?? 0;
  const firstId = messages?.[0]?.id ?? null;
  const seen = useRef({ key: activeKey, count: 0, typing: 0, height: 0, firstId: null as string | null });

  // Typing lines run out on their own: look again once a second while one shows.
  useEffect(() => {
    if (typingNames.length === 0) return;
    const timer = setInterval(() => setTick((n) => n + 1), 1000);
    return () => clearInterval(timer);
  }, [typingNames.length]);

  useEffect(() => {
    atBottom.current = true;
    model.markRead(activeKey);
  }, [activeKey, model]);

  useLayoutEffect(() => {
    const el = scroller.current;
    const last = seen.current;
    if (!el) return;
    const changed = last.key !== activeKey || last.count !== count || last.typing !== typingNames.length;
    if (changed) {
      if (atBottom.current) {
        el.scrollTop = el.scrollHeight;
      } else if (last.key === activeKey && firstId !== last.firstId && el.scrollHeight > last.height) {
        // Older messages came in above: keep the same ones in view. A new message below leaves
        // the view where the reader put it.
        el.scrollTop += el.scrollHeight - last.height;
      }
      lastTop.current = el.scrollTop;
    }
    seen.current = { key: activeKey, count, typing: typingNames.length, height: el.scrollHeight, firstId };
  });

  useEffect(() => {
    if (atBottom.current && count > 0) model.markRead(activeKey);
  }, [count, activeKey, model]);

  // Pictures that finish loading make the list taller without a new message: a reader at the
  // bottom stays there.
  useEffect(() => {
    const el = scroller.current;
    const body = content.current;
    if (!el || !body || typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(() => {
      if (atBottom.current) el.scrollTop = el.scrollHeight;
      lastTop.current = el.scrollTop;
      seen.current.height = el.scrollHeight;
    });
    observer.observe(body);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const onScroll = () => {
    const el = scroller.current;
    if (!el) return;
    atBottom.current = stillFollowing(atBottom.current, lastTop.current, el);
    lastTop.current = el.scrollTop;
  };

  const global = peerOfKey(activeKey) === null;
  return (
    <div className="chat-pane" ref={scroller} onScroll={onScroll}>
      <div className="chat-pane-body" ref={content}>
      {conv && conv.loaded && conv.hasMore ? (
        <button type="button" className="chat-more" disabled={conv.loading} onClick={() => model.loadMore(activeKey)}>
          {conv.loading ? 'Loading...' : 'Load earlier messages'}
        </button>
      ) : null}
      {!conv || !conv.loaded ? <p className="chat-empty">Loading messages...</p> : null}
      {conv && conv.loaded && count === 0 ? (
        <p className="chat-empty">{global ? 'Nobody has said anything yet. Say hello.' : 'No messages yet. Say hello.'}</p>
      ) : null}
      {groups.map((g) => (
        <Group key={g.items[0].id} group={g} filter={filter} media={media} {...actions} />
      ))}
      <div className="chat-typing" aria-live="polite">
        {typingText(typingNames)}
      </div>
      </div>
    </div>
  );
}
