// Shown while the account's e-mail address is not confirmed: what to do, and two buttons to resend
// the mail or to check again.
import { useState } from 'react';
import { useStore } from 'zustand';
import { LauncherStore } from '../../games';
import { emailBanner, isUnverified } from '../../games/rules/emailGate';
import { Icon } from '../../ui';

export const NOT_CONFIRMED_YET = 'Not confirmed yet. Open the link in the email first.';

export function EmailBanner() {
  const me = useStore(LauncherStore, (s) => s.me);
  const [running, setRunning] = useState<'send' | 'check' | null>(null);
  const [result, setResult] = useState<{ ok: boolean; text: string } | null>(null);
  const banner = emailBanner(me);
  if (!banner) return null;
  const L = () => LauncherStore.getState();
  const resend = async () => {
    setRunning('send');
    try {
      setResult(await L().resendVerification());
    } finally {
      setRunning(null);
    }
  };
  const check = async () => {
    setRunning('check');
    try {
      await L().refreshMe();
      setResult(isUnverified(L().me) ? { ok: false, text: NOT_CONFIRMED_YET } : null);
    } finally {
      setRunning(null);
    }
  };
  return (
    <div className="email-banner" role="status">
      <Icon name="info" size={20} className="email-icon" />
      <div className="email-texts">
        <strong>{banner.title}</strong>
        <p className="selectable">{banner.detail}</p>
        {result ? <p className={result.ok ? 'email-result ok' : 'email-result'}>{result.text}</p> : null}
      </div>
      <div className="email-buttons">
        <button type="button" className="btn-grey" disabled={running !== null} onClick={() => void resend()}>
          Resend email
        </button>
        <button type="button" className="btn-orange" disabled={running !== null} onClick={() => void check()}>
          I've confirmed it
        </button>
      </div>
    </div>
  );
}
