// The messages of the open conversation: paging, groups, following the newest message while at
// the bottom, and the typing line. Only the rows near the view are drawn (useMessageWindow).
// Snapshots are new objects every time, so rows are kept by their messages' ids and contents,
// never by identity.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { traceMark } from '../../common/traceMark';
import { useShallow } from 'zustand/react/shallow';
import { prefsStore } from '../../prefs/store';
import { useStore } from 'zustand';
import { Avatar } from '../../ui';
import { gamePresentation } from '../../links/catalog';
import { messageTimeText, originLabel, peerOfKey, typingText } from '../rules';
import { ChatMessageView } from './ChatMessageView';
import { messageRows, regroup, type Grouped, type MessageRow } from './messageWindow';
import { sameActions, sameMessage, type PaneActions } from './rows';
import { useChatEnv, useChatWindow } from './modelContext';
import { useMessageWindow } from './useMessageWindow';
import { chatPerson, conversationOf, typingNamesOf } from './windowModel';

const ORIGIN_ICONS: Record<string, string | undefined> = {
  brackenmoor: gamePresentation.brackenmoor?.icon,
  cf1: gamePresentation.cf1?.icon,
};

export function OriginBadge({ origin }: { origin: string | null | undefined }) {
  const label = originLabel(origin);
  const icon = label ? ORIGIN_ICONS[label.game] : undefined;
  if (!label || !icon) return null;
  return <img className="chat-origin" src={icon} alt={label.label} title={label.label} />;
}

interface GroupProps extends PaneActions {
  row: MessageRow;
  filter: boolean;
  media: boolean;
}

function sameGroup(a: GroupProps, b: GroupProps): boolean {
  if (a.filter !== b.filter || a.media !== b.media || a.row.key !== b.row.key || a.row.head !== b.row.head || !sameActions(a, b)) return false;
  const x = a.row.group;
  const y = b.row.group;
  if (x.senderId !== y.senderId || x.sentAt !== y.sentAt || x.origin !== y.origin || x.items.length !== y.items.length) return false;
  return x.items.every((m, i) => sameMessage(m, y.items[i]));
}

// One row of the list: a group, or a further slice of a long one, which continues it without a head.
const Group = memo(function Group({ row, filter, media, ...actions }: GroupProps) {
  const { now } = useChatEnv();
  const { group, head } = row;
  const person = useChatWindow(useShallow((s) => chatPerson(s.snap, group.senderId)));
  const mine = useChatWindow((s) => s.snap?.me === group.senderId);
  return (
    <div className={`chat-group${mine ? ' mine' : ''}${head ? '' : ' chat-group-cont'}`} data-row={row.key}>
      {head ? <Avatar icon={person.avatar} size={33} /> : <span className="chat-group-gap" />}
      <div className="chat-group-body">
        {head ? (
          <div className="chat-group-head">
            <span className={`chat-sender${mine ? ' me' : ''}`}>{person.name}</span>
            <span className="chat-time">{messageTimeText(group.sentAt, now())}</span>
            <OriginBadge origin={group.items[0]?.origin} />
          </div>
        ) : null}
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
  const [, setTick] = useState(0);
  const messages = conv?.messages;
  const grouped = useRef<Grouped | null>(null);
  const rows = useMemo(() => {
    const list = messages ?? [];
    const groups = regroup(grouped.current, list);
    grouped.current = { messages: list, groups };
    return messageRows(groups);
  }, [messages]);
  const count = messages?.length ?? 0;
  const list = useMessageWindow(rows, activeKey, `${count} ${typingNames.length}`);

  // Typing lines run out on their own: look again once a second while one shows.
  useEffect(() => {
    if (typingNames.length === 0) return;
    const timer = setInterval(() => setTick((n) => n + 1), 1000);
    return () => clearInterval(timer);
  }, [typingNames.length]);

  useEffect(() => {
    model.markRead(activeKey);
  }, [activeKey, model]);

  useEffect(() => {
    if (list.atBottom.current && count > 0) model.markRead(activeKey);
  }, [count, activeKey, model]);

  const drawnOnce = useRef(false);
  useLayoutEffect(() => {
    if (drawnOnce.current || count === 0) return;
    drawnOnce.current = true;
    traceMark('tw-chat-drawn');
    // Once the frame holding them has been painted (what the window shows next).
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => setTimeout(() => traceMark('tw-chat-painted'), 0));
  }, [count]);

  const global = peerOfKey(activeKey) === null;
  return (
    <div className="chat-pane" ref={list.scroller} onScroll={list.onScroll}>
      <div className="chat-pane-body">
      {conv && conv.loaded && conv.hasMore ? (
        <button type="button" className="chat-more" disabled={conv.loading} onClick={() => model.loadMore(activeKey)}>
          {conv.loading ? 'Loading...' : 'Load earlier messages'}
        </button>
      ) : null}
      {!conv || !conv.loaded ? <p className="chat-empty">Loading messages...</p> : null}
      {conv && conv.loaded && count === 0 ? (
        <p className="chat-empty">{global ? 'Nobody has said anything yet. Say hello.' : 'No messages yet. Say hello.'}</p>
      ) : null}
      <div className="chat-rows" ref={list.list} style={{ paddingTop: list.before, paddingBottom: list.after }}>
        {rows.slice(list.range.first, list.range.end).map((r) => (
          <Group key={r.key} row={r} filter={filter} media={media} {...actions} />
        ))}
      </div>
      <div className="chat-typing" aria-live="polite">
        {typingText(typingNames)}
      </div>
      </div>
    </div>
  );
}
