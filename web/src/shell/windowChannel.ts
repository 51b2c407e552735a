// A named channel between two of the program's windows. What a message says about its sender is
// the page's word, which any window can claim; the sender's label that the host stamps on the
// event is not. So a side sends to the other's label only, and acts only on messages whose
// stamped source is the label it expects for them. Outside the shell (the preview in a browser)
// a broadcast channel of the page's origin carries the messages, and there is no label to check.
import type { InjectedShell, ShellEvent } from './injected';

export interface ChannelMessage {
  /** The payload, as sent. */
  data: unknown;
  /** The sending window's label as the host stamped it; null outside the shell. */
  source: string | null;
}

export interface WindowChannel {
  /** To the window with that label (outside the shell: to every page of the origin). */
  send(to: string, message: unknown): void;
  /**
   * Hands over the messages whose stamped source is the one `expectedSource` names for them;
   * `expectedSource` answering null refuses the message. Answers the function that stops it.
   */
  listen(expectedSource: (data: unknown) => string | null, handler: (data: unknown, source: string | null) => void): () => void;
}

/** The one rule both window channels apply: outside the shell every source passes. */
export function fromExpectedSender(inShell: boolean, source: string | null | undefined, expected: string | null): boolean {
  if (expected === null) return false;
  if (!inShell) return true;
  return typeof source === 'string' && source === expected;
}

export interface BroadcastLike {
  postMessage(message: unknown): void;
  addEventListener(type: 'message', listener: (e: MessageEvent) => void): void;
  removeEventListener(type: 'message', listener: (e: MessageEvent) => void): void;
  close(): void;
}

export function openWindowChannel(
  name: string,
  shell: InjectedShell | null | undefined,
  broadcast: (name: string) => BroadcastLike | null = (n) => (typeof BroadcastChannel === 'function' ? new BroadcastChannel(n) : null),
): WindowChannel {
  if (shell) {
    return {
      send(to, message) {
        void shell.emit(name, message, to).catch(() => {});
      },
      listen(expectedSource, handler) {
        let stopped = false;
        let unlisten: (() => void) | null = null;
        void shell
          .listen(name, (e: ShellEvent) => {
            if (stopped || !fromExpectedSender(true, e.source, expectedSource(e.payload))) return;
            handler(e.payload, e.source ?? null);
          })
          .then((u) => {
            if (stopped) u();
            else unlisten = u;
          });
        return () => {
          stopped = true;
          unlisten?.();
        };
      },
    };
  }
  const bc = broadcast(name);
  return {
    send(_to, message) {
      try {
        bc?.postMessage(message);
      } catch {
        // A message that cannot be cloned is not sent.
      }
    },
    listen(expectedSource, handler) {
      if (!bc) return () => {};
      const onMessage = (e: MessageEvent) => {
        if (fromExpectedSender(false, null, expectedSource(e.data))) handler(e.data, null);
      };
      bc.addEventListener('message', onMessage);
      return () => bc.removeEventListener('message', onMessage);
    },
  };
}
