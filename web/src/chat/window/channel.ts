// The chat's window channel. Each side sends to the other's label only and acts only on messages
// the host stamped as coming from the other's label; what a message says of itself ("from") is
// the page's word and only sorts out a side's own posts outside the shell.
import type { InjectedShell } from '../../shell/injected';
import { openWindowChannel, type BroadcastLike } from '../../shell/windowChannel';
import { CHAT_CHANNEL, CHAT_WINDOW_LABEL, MAIN_WINDOW_LABEL, type ChatWindowMessage, type HostMessage, type WindowMessage } from './protocol';

export interface ChatChannel<Out, In> {
  post(message: Out): void;
  listen(handler: (message: In) => void): () => void;
}

type Side = 'host' | 'win';

function sideChannel<Out extends ChatWindowMessage, In>(
  side: Side,
  shell: InjectedShell | null | undefined,
  broadcast?: (name: string) => BroadcastLike | null,
): ChatChannel<Out, In> {
  const channel = openWindowChannel(CHAT_CHANNEL, shell, broadcast);
  const peer = side === 'host' ? CHAT_WINDOW_LABEL : MAIN_WINDOW_LABEL;
  const other: Side = side === 'host' ? 'win' : 'host';
  return {
    post: (message) => channel.send(peer, message),
    listen: (handler) =>
      channel.listen(
        () => peer,
        (data) => {
          // A side's own posts come back outside the shell.
          if (data && typeof data === 'object' && (data as { from?: unknown }).from === other) handler(data as In);
        },
      ),
  };
}

/** The main window's end: posts to "chat", hears what "chat" sent. */
export function hostChannel(shell: InjectedShell | null | undefined, broadcast?: (name: string) => BroadcastLike | null) {
  return sideChannel<HostMessage, unknown>('host', shell, broadcast);
}

/** The chat window's end: posts to "main", hears what "main" sent. */
export function windowChannel(shell: InjectedShell | null | undefined, broadcast?: (name: string) => BroadcastLike | null) {
  return sideChannel<WindowMessage, unknown>('win', shell, broadcast);
}
