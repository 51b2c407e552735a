// The conversation list on the left and the open conversation on the right, with the picture
// viewer, the report dialog and the link confirmation over it.
import { useCallback, useState } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { Avatar, Icon } from '../../ui';
import { GLOBAL_KEY, peerOfKey, type ChatMessage } from '../rules';
import type { ConversationSummary } from '../store/snapshot';
import { ChatComposer } from './ChatComposer';
import { ChatPane } from './ChatPane';
import { LinkConfirm } from './LinkConfirm';
import { useChatEnv, useChatWindow } from './modelContext';
import { ReportMessageDialog } from './ReportMessageDialog';
import { activeKeyOf, chatPerson, globalOf } from './windowModel';

export function unreadPill(count: number): string {
  return count > 99 ? '99+' : String(count);
}

const STATUS_TITLES: Record<string, string> = { offline: 'Offline', away: 'Away', busy: 'Busy' };

function GlobalEntry({ active }: { active: boolean }) {
  const { model } = useChatEnv();
  const unread = useChatWindow((s) => globalOf(s).unread);
  return (
    <button
      type="button"
      className={`chat-entry chat-entry-global${active ? ' active' : ''}`}
      title="Everyone on Tarnwick, in every game"
      aria-current={active ? 'true' : undefined}
      onClick={() => model.select(GLOBAL_KEY)}
    >
      <span className="chat-globe">
        <Icon name="globe" size={20} />
      </span>
      <span className="chat-entry-name">Global</span>
      {unread > 0 ? <span className="chat-pill">{unreadPill(unread)}</span> : null}
    </button>
  );
}

function DmEntry({ summary, active }: { summary: ConversationSummary; active: boolean }) {
  const { model } = useChatEnv();
  const person = useChatWindow(useShallow((s) => chatPerson(s.snap, summary.peerId ?? '')));
  const presence = person.status === 'away' ? 'Away' : person.status === 'busy' ? 'Busy' : '';
  return (
    <button
      type="button"
      className={`chat-entry${active ? ' active' : ''}${person.status === 'offline' ? ' offline' : ''}`}
      aria-current={active ? 'true' : undefined}
      onClick={() => model.select(summary.key)}
    >
      <Avatar icon={person.avatar} presence={person.status} size={41} />
      <span className="chat-entry-text">
        <span className="chat-entry-name">{person.name}</span>
        {presence ? <span className="chat-entry-presence">{presence}</span> : null}
      </span>
      {summary.unread > 0 ? <span className="chat-pill">{unreadPill(summary.unread)}</span> : null}
    </button>
  );
}

function ConversationList({ active }: { active: string }) {
  const dms = useChatWindow(useShallow((s) => s.snap?.dms ?? []));
  return (
    <nav className="chat-list" aria-label="Conversations">
      <h2 className="chat-heading">Channels</h2>
      <GlobalEntry active={active === GLOBAL_KEY} />
      <h2 className="chat-heading">Chats</h2>
      {dms.length === 0 ? <p className="chat-list-empty">No direct messages yet. Double-click a friend to start one.</p> : null}
      {dms.map((d) => (
        <DmEntry key={d.key} summary={d} active={d.key === active} />
      ))}
    </nav>
  );
}

function PaneHeader({ activeKey }: { activeKey: string }) {
  const peer = peerOfKey(activeKey);
  const person = useChatWindow(useShallow((s) => (peer ? chatPerson(s.snap, peer) : null)));
  const drag = { 'data-drag-region': '' };
  if (!person) {
    return (
      <header className="chat-head" {...drag} title="Shared with every Tarnwick game. Be kind.">
        <span className="chat-globe chat-globe-lg">
          <Icon name="globe" size={26} />
        </span>
        <h1 className="chat-title">Global</h1>
      </header>
    );
  }
  return (
    <header className="chat-head" {...drag} title={STATUS_TITLES[person.status] ?? 'Online'}>
      <Avatar icon={person.avatar} presence={person.status} size={46} />
      <h1 className="chat-title">{person.name}</h1>
    </header>
  );
}

export function ChatLayout() {
  const active = useChatWindow(activeKeyOf);
  const [viewer, setViewer] = useState<string | null>(null);
  const [reporting, setReporting] = useState<ChatMessage | null>(null);
  const [link, setLink] = useState<string | null>(null);
  const onView = useCallback((url: string) => setViewer(url), []);
  const onReport = useCallback((m: ChatMessage) => setReporting(m), []);
  const onLink = useCallback((url: string) => setLink(url), []);
  return (
    <div className="chat-layout">
      <ConversationList active={active} />
      <section className="chat-main">
        <PaneHeader activeKey={active} />
        <ChatPane activeKey={active} onView={onView} onReport={onReport} onLink={onLink} />
        <ChatComposer activeKey={active} />
        {viewer ? (
          <div className="chat-viewer" role="dialog" aria-label="Picture" onClick={() => setViewer(null)}>
            <img src={viewer} alt="" />
          </div>
        ) : null}
      </section>
      {reporting ? <ReportMessageDialog message={reporting} onClose={() => setReporting(null)} /> : null}
      {link ? <LinkConfirm url={link} onClose={() => setLink(null)} /> : null}
    </div>
  );
}
