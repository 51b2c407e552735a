// What other parts of the main window join of the signed-in period: they start once the account
// is in, stop at sign-out and before the program exits, hear which game is being played, and take
// the deep links that are theirs. The games store calls these; the parts register themselves.
import type { Account } from '../api/records';
import { exitLauncher } from '../bridge/nativeBridge';
import type { DeepLinkTarget } from '../links/deepLinks';

export interface SessionParticipant {
  /** The account and games are in (the session load's start of the other stores). */
  started?(me: Account): void;
  /** Sign-out, before the account is cleared. */
  stopping?(): void;
  /** The install key being played, or null once it has ended. */
  playing?(key: string | null): void;
  /** The user chose Exit: the program is about to end. */
  exiting?(): void;
  /** A deep link for a signed-in user. */
  deepLink?(target: DeepLinkTarget): void;
}

export interface SessionHooks {
  started(me: Account): void;
  stopping(): void;
  playing(key: string | null): void;
  exiting(): void;
  deepLink(target: DeepLinkTarget): void;
}

const participants: SessionParticipant[] = [];
// Calls made while the parts are still loading wait here, in their order; null lets them through.
let held: (() => void)[] | null = null;

/** Adds a part to every signed-in period from now on; answers the function that removes it. */
export function joinSession(participant: SessionParticipant): () => void {
  participants.push(participant);
  return () => {
    const at = participants.indexOf(participant);
    if (at >= 0) participants.splice(at, 1);
  };
}

/**
 * Holds every call until `joined` settles, then delivers the held ones in order: parts whose code
 * arrives after the page started still hear the whole signed-in period from its start.
 */
export function holdSessionCallsUntil(joined: Promise<unknown>): void {
  const queue: (() => void)[] = [];
  held = queue;
  const release = () => {
    if (held === queue) held = null;
    for (const call of queue.splice(0)) call();
  };
  joined.then(release, (error: unknown) => {
    console.warn('session parts failed to load:', error);
    release();
  });
}

function each(run: (p: SessionParticipant) => void): void {
  if (held) {
    held.push(() => each(run));
    return;
  }
  for (const p of [...participants]) {
    try {
      run(p);
    } catch (error) {
      console.warn('session step failed:', error);
    }
  }
}

export const sessionHooks: SessionHooks = {
  started: (me) => each((p) => p.started?.(me)),
  stopping: () => each((p) => p.stopping?.()),
  playing: (key) => each((p) => p.playing?.(key)),
  exiting: () => each((p) => p.exiting?.()),
  deepLink: (target) => each((p) => p.deepLink?.(target)),
};

/** The product menu's Exit: the social and chat sides stop first, then the program ends. */
export async function exitFromMenu(): Promise<void> {
  sessionHooks.exiting();
  await exitLauncher();
}
