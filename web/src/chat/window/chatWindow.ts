// Opening and closing the chat window from the main window: at most one creation at a time,
// placed by its saved bounds; in a browser, a pop-up of the same page.
import type { ShellEvent } from '../../shell/injected';
import { traceMark } from '../../common/traceMark';
import { placeChatWindow, type Placement, type Rect } from './placement';
import { CHAT_WINDOW_LABEL, type HostMessage } from './protocol';

export const CHAT_WINDOW_TITLE = 'Chats - Tarnwick';
export const CHAT_WINDOW_URL = 'index.html?' + CHAT_WINDOW_LABEL;
export const POPUP_BLOCKED_TEXT = 'The browser blocked the chat window.';

export interface SingleFlightSteps<W> {
  find(): Promise<W | null>;
  create(focus: boolean): Promise<W>;
  reveal(window: W, focus: boolean): Promise<void>;
}

/** Find, else create; a creation under way is waited for instead of starting a second one. */
export function singleFlightOpener<W>(steps: SingleFlightSteps<W>): (focus: boolean) => Promise<W> {
  let creating: Promise<W> | null = null;
  const joinCreation = async (creation: Promise<W>, focus: boolean) => {
    const w = await creation;
    if (focus) await steps.reveal(w, true);
    return w;
  };
  return async (focus) => {
    if (creating) return joinCreation(creating, focus);
    const found = await steps.find();
    if (found) {
      await steps.reveal(found, focus);
      return found;
    }
    if (creating) return joinCreation(creating, focus);
    const creation = steps.create(focus);
    creating = creation;
    const settle = () => {
      if (creating === creation) creating = null;
    };
    creation.then(settle, settle);
    return creation;
  };
}

/** What opening the window needs of the shell, for "chat". */
export interface ChatWindowShell {
  exists(): Promise<boolean>;
  create(placement: Placement, focus: boolean): Promise<void>;
  /** Each step's failure is ignored. */
  reveal(focus: boolean): Promise<void>;
  close(): Promise<void>;
  /** Listens to the shell's window events; answers the stop. */
  listen(event: 'window-created' | 'window-error' | 'window-destroyed', handler: (e: ShellEvent<{ label?: string; error?: string }>) => void): Promise<() => void>;
}

export interface BrowserPopups {
  open(url: string, name: string, features: string): { closed: boolean; close(): void; focus(): void } | null;
  path(): string;
}

export interface ChatWindowDeps {
  /** Null outside the shell. */
  shell: ChatWindowShell | null;
  popups: BrowserPopups;
  readBounds: () => Rect | null;
  monitors: () => Promise<Rect[]>;
  post: (message: HostMessage) => void;
  /** The host's hook: the window is gone. */
  closed: () => void;
}

export interface ChatWindowControl {
  open(focus?: boolean): Promise<void>;
  close(): Promise<void>;
}

export function createChatWindowControl(deps: ChatWindowDeps): ChatWindowControl {
  let popup: ReturnType<BrowserPopups['open']> = null;
  let watchingDestroyed = false;
  // Asked when an opening starts, beside the look for an existing window: each is a trip to the
  // shell, and a new window needs both before it can be made.
  let monitorsAhead: Promise<Rect[]> | null = null;

  async function createInShell(shell: ChatWindowShell, focus: boolean): Promise<true> {
    const monitors = await (monitorsAhead ?? deps.monitors());
    const placement = placeChatWindow(deps.readBounds(), monitors);
    const stops: Array<() => void> = [];
    try {
      const outcome = new Promise<void>((resolve, reject) => {
        void shell.listen('window-created', (e) => e.payload?.label === CHAT_WINDOW_LABEL && resolve()).then((u) => stops.push(u));
        void shell
          .listen('window-error', (e) => {
            if (e.payload?.label === CHAT_WINDOW_LABEL) reject(String(e.payload.error ?? 'the chat window could not be made'));
          })
          .then((u) => stops.push(u));
      });
      if (!watchingDestroyed) {
        watchingDestroyed = true;
        await shell.listen('window-destroyed', (e) => {
          if (e.payload?.label === CHAT_WINDOW_LABEL) deps.closed();
        });
      }
      await shell.create(placement, focus);
      await outcome;
      return true;
    } finally {
      for (const stop of stops) stop();
    }
  }

  function createInBrowser(): true {
    const placement = placeChatWindow(deps.readBounds(), []);
    popup = deps.popups.open(`${deps.popups.path()}?${CHAT_WINDOW_LABEL}`, CHAT_WINDOW_LABEL, `popup,width=${placement.w},height=${placement.h}`);
    if (!popup) throw POPUP_BLOCKED_TEXT;
    return true;
  }

  const opener = singleFlightOpener<true>({
    async find() {
      if (deps.shell) return (await deps.shell.exists().catch(() => false)) ? true : null;
      return popup && !popup.closed ? true : null;
    },
    async create(focus) {
      return deps.shell ? createInShell(deps.shell, focus) : createInBrowser();
    },
    async reveal(_w, focus) {
      if (deps.shell) await deps.shell.reveal(focus);
      else if (focus) popup?.focus();
    },
  });

  return {
    async open(focus = true) {
      traceMark('tw-chat-open');
      if (deps.shell) monitorsAhead = deps.monitors();
      try {
        await opener(focus);
        traceMark('tw-chat-opened');
      } catch (error) {
        console.warn('chat window failed:', error);
        deps.closed();
      }
    },
    async close() {
      deps.post({ from: 'host', t: 'bye' });
      try {
        if (deps.shell) {
          if (await deps.shell.exists()) await deps.shell.close();
        } else if (popup && !popup.closed) {
          popup.close();
        }
      } catch {
        // The window is gone already.
      }
    },
  };
}
