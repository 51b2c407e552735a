// Asks before a link from chat leaves the launcher. What it shows is exactly what it opens or
// copies: the address in its parsed form, the form the opener sends on.
import { useEscape } from './useEscape';
import { useChatEnv } from './modelContext';

export function shownAddress(link: string): string | null {
  try {
    return new URL(link).href;
  } catch {
    return null;
  }
}

export function LinkConfirm({ url, onClose }: { url: string; onClose(): void }) {
  const env = useChatEnv();
  const address = shownAddress(url);
  const allowed = address !== null && env.linkAllowed(address);
  const shown = address ?? url;

  useEscape(onClose);

  return (
    <div className="modal-backdrop chat-modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="modal chat-link-confirm" role="dialog" aria-label={allowed ? 'Open this link in your browser?' : 'This link cannot be opened from the launcher.'}>
        <h2>{allowed ? 'Open this link in your browser?' : 'This link cannot be opened from the launcher.'}</h2>
        <p className="chat-link-address selectable">{shown}</p>
        <p className="chat-link-note">
          {allowed ? 'Tarnwick cannot vouch for sites that people post in chat.' : 'Copy it and paste it into your browser if you trust it.'}
        </p>
        <div className="chat-modal-buttons">
          <button type="button" className="btn-grey" onClick={onClose}>
            Cancel
          </button>
          {allowed ? (
            <button
              type="button"
              className="btn-orange"
              onClick={() => {
                env.openLink(shown);
                onClose();
              }}
            >
              Open
            </button>
          ) : (
            <button
              type="button"
              className="btn-orange"
              onClick={() => {
                env.copyText(shown);
                onClose();
              }}
            >
              Copy link
            </button>
          )}
        </div>
      </div>
    </div>
  );
}
