// Whether the host keeps a sign-in to resume. The host reads its keyring for it on the task
// threads, tens of milliseconds the first time in a process, and the main window's first screen
// waits for the answer: that window asks as its page starts, before the rest of its code is
// evaluated, and its start takes the answer then in hand. Light on purpose: it runs that early.
import { hostInvoke } from '../bridge/host';
import { inShell } from '../shell/env';

let early: Promise<boolean> | null = null;

function ask(): Promise<boolean> {
  if (!inShell) return Promise.resolve(false);
  return hostInvoke<boolean>('auth_has_session').then(
    (stored) => stored === true,
    () => false,
  );
}

/** Asks now; the next `storedSession()` takes this answer. */
export function askStoredSessionEarly(): void {
  early ??= ask();
}

/** Whether the host keeps a sign-in to resume; false when it cannot tell. Reads, changes nothing. */
export function storedSession(): Promise<boolean> {
  const answer = early ?? ask();
  early = null;
  return answer;
}
