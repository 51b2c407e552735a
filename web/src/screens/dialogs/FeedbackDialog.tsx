// Feedback and bug reports to the games server, about the app or one of the user's games.
import { useState } from 'react';
import { useStore } from 'zustand';
import { errorText } from '../../api/errors';
import { api } from '../../api/shared';
import { LauncherStore } from '../../games';
import { Icon, MODAL_HEADING_ID } from '../../ui';
import { selfUpdate } from '../selfUpdateLink';

export const FEEDBACK_MAX = 5000;
/** Worded for this system: the report carries the system's version, not a Windows one. */
export const BUG_HINT = 'The app version and your system version are added automatically.';

export function FeedbackDialog({ kind, close }: { kind: 'feedback' | 'bug'; close: () => void }) {
  const games = useStore(LauncherStore, (s) => s.games);
  const [area, setArea] = useState('app');
  const [text, setText] = useState('');
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const bug = kind === 'bug';

  const send = async () => {
    setSending(true);
    setError(null);
    try {
      const appVersion = await selfUpdate().version();
      await api().feedback({ area, kind, text, appVersion, windowsVersion: navigator.userAgent.slice(0, 200) });
      setSent(true);
    } catch (e) {
      setError(errorText(e));
    } finally {
      setSending(false);
    }
  };

  if (sent) {
    return (
      <div className="feedback-dialog">
        <h2 id={MODAL_HEADING_ID}>{bug ? 'Report a Bug' : 'Send Feedback'}</h2>
        <p className="dialog-note ok">
          <Icon name="check" size={15} /> Thanks, we got it.
        </p>
        <div className="dialog-buttons">
          <button type="button" className="btn-orange" onClick={close}>
            Done
          </button>
        </div>
      </div>
    );
  }
  return (
    <div className="feedback-dialog">
      <h2 id={MODAL_HEADING_ID}>{bug ? 'Report a Bug' : 'Send Feedback'}</h2>
      <label className="field">
        <span className="field-label">{bug ? 'Where did it happen?' : 'What is it about?'}</span>
        <select value={area} onChange={(e) => setArea(e.target.value)}>
          <option value="app">Tarnwick app</option>
          {games.map((g) => (
            <option key={g.id} value={g.id}>
              {g.name}
            </option>
          ))}
        </select>
      </label>
      <label className="field">
        <span className="field-label">{bug ? 'What went wrong, and what did you do just before?' : 'Your feedback'}</span>
        <textarea rows={6} maxLength={FEEDBACK_MAX} value={text} onChange={(e) => setText(e.target.value)} />
        <span className="counter">
          {text.length} / {FEEDBACK_MAX}
        </span>
      </label>
      {bug ? <p className="dialog-hint">{BUG_HINT}</p> : null}
      {error ? (
        <p className="error-line" role="alert">
          {error}
        </p>
      ) : null}
      <div className="dialog-buttons">
        <button type="button" className="btn-grey" onClick={close}>
          Cancel
        </button>
        <button type="button" className="btn-orange" disabled={text.trim() === '' || sending} onClick={() => void send()}>
          {sending ? 'Sending...' : 'Send'}
        </button>
      </div>
    </div>
  );
}
