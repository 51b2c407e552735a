// One message: its text as text (links as buttons that ask first), its picture behind a card
// while media are off, its send state, and its menu.
import { memo, useState, type MouseEvent } from 'react';
import { ContextMenuStore, Icon, type MenuItem } from '../../ui';
import { maskProfanity, splitLinks, type ChatMessage } from '../rules';
import { sameActions, sameMessage, type PaneActions } from './rows';

interface Props extends PaneActions {
  message: ChatMessage;
  mine: boolean;
  filter: boolean;
  media: boolean;
}

function MessageText({ text, filter, onLink }: { text: string; filter: boolean; onLink(url: string): void }) {
  if (!text) return null;
  const pieces = splitLinks(filter ? maskProfanity(text) : text);
  return (
    <div className="chat-text">
      {pieces.map((p, i) =>
        p.t === 'link' ? (
          <button key={i} type="button" className="chat-link" onClick={() => onLink(p.v)}>
            {p.v}
          </button>
        ) : (
          <span key={i}>{p.v}</span>
        ),
      )}
    </div>
  );
}

function Attachment({ message, media, onView }: { message: ChatMessage; media: boolean; onView(url: string): void }) {
  const [revealed, setRevealed] = useState(false);
  const a = message.attachment;
  if (!a) return null;
  const gif = a.kind === 'gif';
  if (!gif && a.removed) {
    return (
      <div className="chat-removed">
        <Icon name="image" size={18} />
        <div>
          <div className="chat-removed-title">Image removed to save space</div>
          <div className="chat-removed-note">Pictures are kept for a short time to keep Tarnwick fast.</div>
        </div>
      </div>
    );
  }
  if (a.removed) return null;
  const what = gif ? 'GIF' : 'picture';
  if (!media && !revealed) {
    return (
      <button type="button" className="chat-reveal" onClick={() => setRevealed(true)}>
        <Icon name="image" size={18} />
        <span>Show {what}</span>
      </button>
    );
  }
  return (
    <button type="button" className={`chat-media chat-media-${gif ? 'gif' : 'picture'}`} aria-label={`Show ${what}`} onClick={() => onView(a.url)}>
      <img src={a.previewUrl || a.url} alt="" loading="lazy" />
    </button>
  );
}

function ChatMessageViewImpl({ message, mine, filter, media, onView, onReport, onLink, onRetry }: Props) {
  const others = !mine && !message.status;
  const menu = (): MenuItem[] => {
    const items: MenuItem[] = [
      {
        label: 'Copy text',
        icon: 'copy',
        disabled: !message.text,
        onClick: () => void navigator.clipboard?.writeText(message.text).catch(() => {}),
      },
    ];
    if (others) items.push({ sep: true }, { label: 'Report message...', icon: 'flag', danger: true, onClick: () => onReport(message) });
    return items;
  };
  const onContextMenu = (e: MouseEvent) => {
    e.preventDefault();
    ContextMenuStore.getState().show({ x: e.clientX, y: e.clientY }, menu());
  };
  return (
    <div className={`chat-msg${message.status ? ' ' + message.status : ''}`} data-id={message.id} onContextMenu={onContextMenu}>
      <div className={`chat-bubble${message.text ? '' : ' media-only'}`}>
        <MessageText text={message.text} filter={filter} onLink={onLink} />
        <Attachment message={message} media={media} onView={onView} />
      </div>
      {message.status === 'sending' ? <div className="chat-state">Sending...</div> : null}
      {message.status === 'failed' ? (
        <div className="chat-state chat-failed">
          <span>{message.error || 'Not sent.'}</span>
          <button type="button" className="chat-retry" onClick={() => onRetry(message.clientMessageId ?? '')}>
            Try again
          </button>
        </div>
      ) : null}
      {others ? (
        <button
          type="button"
          className="chat-options"
          aria-label="Message options"
          title="Message options"
          onClick={(e) => ContextMenuStore.getState().show(e.currentTarget, menu())}
        >
          <Icon name="more" size={16} />
        </button>
      ) : null}
    </div>
  );
}

export const ChatMessageView = memo(
  ChatMessageViewImpl,
  (a, b) =>
    a.mine === b.mine &&
    a.filter === b.filter &&
    a.media === b.media &&
    sameActions(a, b) &&
    sameMessage(a.message, b.message),
);
