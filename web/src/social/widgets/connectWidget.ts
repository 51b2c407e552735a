// A pop-out window's side of the channel: its stores become mirrors of the main window's, fed by
// snapshots, and every action in it becomes a call that the main window carries out.
import type { StoreApi } from 'zustand/vanilla';
import type { WindowChannel } from '../../shell/windowChannel';
import type { DialogState } from '../../ui/DialogStore';
import type { ChatSideState } from '../chatSide';
import { SOMETHING_WRONG } from '../friendRules';
import type { FloatingState } from '../floating/floatingStore';
import type { AddFriendResult, SocialState } from '../socialStore';
import { isHostMessage, MAIN_LABEL, type FriendWidgetKind, type WidgetCall, type WidgetSnapshot } from './protocol';
import type { FriendWidgetsState } from './widgetsStore';

export const CALL_TIMEOUT_MS = 20_000;
export const NO_ANSWER_TEXT = 'The main Tarnwick window did not answer. Is it still open?';

export interface PopoutLauncher {
  me: unknown;
  games: unknown;
  tab: string;
  gameId: string | null;
  openSettings(...args: never[]): void;
  signOut(): void;
}

export interface ConnectDeps {
  kind: FriendWidgetKind;
  channel: WindowChannel;
  social: StoreApi<SocialState>;
  chat: StoreApi<ChatSideState>;
  launcher: StoreApi<PopoutLauncher>;
  dialogs: StoreApi<DialogState>;
  floating: StoreApi<FloatingState>;
  widgets: StoreApi<FriendWidgetsState>;
  closeSelf: () => void;
  /** Calls `listener` just before the page goes. */
  onUnload: (listener: () => void) => void;
}

export interface WidgetConnection {
  call(fn: WidgetCall, args?: unknown[]): Promise<unknown>;
  stop(): void;
}

export function connectWidget(deps: ConnectDeps, onConnected: () => void): WidgetConnection {
  const { kind, channel } = deps;
  let counter = 0;
  const waiting = new Map<string, { ok: (v: unknown) => void; fail: (e: Error) => void; timer: ReturnType<typeof setTimeout> }>();

  function call(fn: WidgetCall, args: unknown[] = []): Promise<unknown> {
    const id = `w${++counter}`;
    return new Promise((ok, fail) => {
      const timer = setTimeout(() => {
        waiting.delete(id);
        fail(new Error(NO_ANSWER_TEXT));
      }, CALL_TIMEOUT_MS);
      waiting.set(id, { ok, fail, timer });
      channel.send(MAIN_LABEL, { from: 'fw', t: 'call', kind, id, fn, args });
    });
  }
  const fireAndForget = (fn: WidgetCall, args: unknown[] = []) => void call(fn, args).catch(() => {});
  const relay = (fn: WidgetCall) => async (...args: unknown[]) => {
    await call(fn, args);
  };

  deps.social.setState({
    async addFriend(text: string): Promise<AddFriendResult> {
      try {
        const value = (await call('social.addFriend', [text])) as AddFriendResult | null;
        if (value && typeof value.ok === 'boolean' && typeof value.message === 'string') return value;
        return { ok: false, message: SOMETHING_WRONG, code: 'unknown' };
      } catch (error) {
        return { ok: false, message: error instanceof Error ? error.message : SOMETHING_WRONG, code: 'unknown' };
      }
    },
    cancel: relay('social.cancel'),
    accept: relay('social.accept'),
    decline: relay('social.decline'),
    setFavorite: (userId: string, on: boolean) => relay('social.setFavorite')(userId, on),
    realIdAccept: relay('social.realIdAccept'),
    realIdDecline: relay('social.realIdDecline'),
    realIdCancel: relay('social.realIdCancel'),
    setStatus: (status: string) => fireAndForget('social.setStatus', [status]),
    async loadFof() {
      await call('social.loadFof').catch(() => {});
    },
    async loadIcons() {},
    loaded: true,
  } as Partial<SocialState>);
  deps.chat.setState({ openChat: (peer?: string | null) => fireAndForget('chat.openChat', peer ? [peer] : []) });
  deps.launcher.setState({
    openSettings: ((section?: string, game?: string | null) =>
      fireAndForget('launcher.openSettings', game ? [section ?? 'app', game] : [section ?? 'app'])) as never,
    signOut: () => fireAndForget('launcher.signOut'),
    tab: 'home',
    gameId: null,
  });
  deps.dialogs.setState({ show: (id, target) => fireAndForget('dialog.show', target ? [id, target] : [id]) });
  deps.floating.setState({ open: (k, userId) => fireAndForget('float.open', [k, userId]) });
  deps.widgets.setState({
    remote: true,
    show: (k) => fireAndForget('widget.open', [k]),
    undock: () => fireAndForget('widget.undock'),
    openLink: (key) => fireAndForget('web.open', [key]),
    hide: (k) => {
      if (k === kind) deps.closeSelf();
    },
    dock: () => {
      void call('widget.dock')
        .catch(() => {})
        .finally(() => deps.closeSelf());
    },
  });

  function applySnapshot(snap: WidgetSnapshot): void {
    deps.social.setState({ friends: snap.friends ?? [], requests: snap.requests, status: snap.status, fof: snap.fof ?? [], fofTotal: snap.fofTotal ?? 0 });
    deps.launcher.setState({ me: snap.me, games: snap.games ?? [] });
    deps.chat.setState({ unreadByPeer: snap.unreadByPeer ?? {}, totalUnread: snap.totalUnread ?? 0 });
    deps.widgets.setState({ undocked: !!snap.undocked });
  }

  let connected = false;
  const stop = channel.listen(
    () => MAIN_LABEL,
    (data) => {
      if (!isHostMessage(data)) return;
      if (data.t === 'state') {
        applySnapshot(data.snap);
        if (!connected) {
          connected = true;
          onConnected();
        }
      } else if (data.t === 'result') {
        const entry = waiting.get(data.id);
        if (!entry) return;
        waiting.delete(data.id);
        clearTimeout(entry.timer);
        if (data.ok) entry.ok(data.value);
        else entry.fail(new Error(typeof data.error === 'string' && data.error ? data.error : SOMETHING_WRONG));
      } else if (data.t === 'bye') {
        deps.closeSelf();
      }
    },
  );
  channel.send(MAIN_LABEL, { from: 'fw', t: 'hello', kind });
  deps.onUnload(() => channel.send(MAIN_LABEL, { from: 'fw', t: 'closed', kind }));

  return {
    call,
    stop() {
      stop();
      for (const w of waiting.values()) clearTimeout(w.timer);
      waiting.clear();
    },
  };
}
