// Reporting one message of someone else to the moderators.
import { useState } from 'react';
import { Dropdown } from '../../ui';
import type { ChatMessage } from '../rules';
import { REPORT_REASONS } from '../window/protocol';
import { useEscape } from './useEscape';
import { useChatEnv, useChatWindow } from './modelContext';
import { chatPerson } from './windowModel';

export const REPORT_NOTE_CHARS = 500;

export function ReportMessageDialog({ message, onClose }: { message: ChatMessage; onClose(): void }) {
  const { model } = useChatEnv();
  const name = useChatWindow((s) => chatPerson(s.snap, message.senderId).name);
  const [reason, setReason] = useState('harassment');
  const [note, setNote] = useState('');
  const [error, setError] = useState('');
  const [sending, setSending] = useState(false);
  const [sent, setSent] = useState(false);

  useEscape(onClose);

  const quoted = message.text || (message.attachment?.kind === 'gif' ? 'A GIF' : message.attachment ? 'A picture' : '');

  async function submit() {
    setSending(true);
    setError('');
    const problem = await model.report(message.id, reason, note);
    setSending(false);
    if (problem) setError(problem);
    else setSent(true);
  }

  return (
    <div className="modal-backdrop chat-modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onClose()}>
      <div className="modal chat-report" role="dialog" aria-label={sent ? 'Report sent' : `Report a message from ${name}`}>
        {sent ? (
          <>
            <h2>Report sent</h2>
            <p>Thank you. A moderator will look at it. The report is deleted automatically after 30 days.</p>
            <div className="chat-modal-buttons">
              <button type="button" className="btn-orange" onClick={onClose}>
                Done
              </button>
            </div>
          </>
        ) : (
          <>
            <h2>Report a message from {name}</h2>
            <blockquote className="chat-report-quote">{quoted}</blockquote>
            <label className="chat-field-label">Reason</label>
            <Dropdown value={reason} options={REPORT_REASONS.map((r) => ({ id: r.id, label: r.label }))} onChange={setReason} label="Reason" />
            <textarea
              className="chat-report-note"
              rows={3}
              maxLength={REPORT_NOTE_CHARS}
              placeholder="Anything we should know? (optional)"
              aria-label="Anything we should know? (optional)"
              value={note}
              onChange={(e) => setNote(e.target.value)}
            />
            {error ? <div className="error-line">{error}</div> : null}
            <div className="chat-modal-buttons">
              <button type="button" className="btn-grey" onClick={onClose}>
                Cancel
              </button>
              <button type="button" className="btn-orange" disabled={sending} onClick={() => void submit()}>
                {sending ? 'Sending...' : 'Send report'}
              </button>
            </div>
          </>
        )}
      </div>
    </div>
  );
}
