// The main window's side of the friend pop-outs: it sends them snapshots of what they show (at
// most one per 80 ms), answers their relayed calls with its own stores, and opens, reveals and
// closes their windows. Every relayed call is checked first: its arguments come from another
// page, as texts.
import type { StoreApi } from 'zustand/vanilla';
import type { Account, GameInfo } from '../../api/records';
import { ID_PATTERN } from '../../links/deepLinks';
import { SETTINGS_SECTIONS, type SettingsSection } from '../../settings/settingsDialogStore';
import type { DialogId } from '../../ui/DialogStore';
import type { WindowChannel } from '../../shell/windowChannel';
import type { ChatSideState } from '../chatSide';
import { isPresenceStatus, SOMETHING_WRONG } from '../friendRules';
import type { SocialState } from '../socialStore';
import type { FloatKind } from '../floating/floatingStore';
import type { PopoutOpener } from './popoutWindows';
import {
  expectedPopoutSource,
  isWidgetKind,
  isWidgetMessage,
  WIDGET_KINDS,
  type FriendWidgetKind,
  type HostMessage,
  type PopoutMessage,
  type WidgetCall,
  type WidgetSnapshot,
} from './protocol';
import { markClosed, type FriendWidgetsState, type WidgetHooks } from './widgetsStore';

export const SNAPSHOT_DEBOUNCE_MS = 80;

/** The dialogs a pop-out may ask the main window to show, each about one friend. */
export const RELAYED_DIALOGS: readonly DialogId[] = ['avatar', 'friendNote', 'friendRemove', 'friendBlock', 'realIdUpgrade', 'realIdRemove'];
/** The outside pages a pop-out may ask the main window to open. */
export const RELAYED_LINKS = ['accountPrivacy', 'accountConnections', 'account', 'accountDetails'] as const;

export interface LauncherSeam {
  me: Account | null;
  games: GameInfo[];
  openSettings(section?: SettingsSection, game?: string | null, focus?: string | null): void;
  signOut(): void;
}

export interface WidgetHostDeps {
  inShell: boolean;
  channel: () => WindowChannel;
  social: StoreApi<SocialState>;
  chat: StoreApi<ChatSideState>;
  launcher: StoreApi<LauncherSeam>;
  widgets: StoreApi<FriendWidgetsState>;
  hooks: WidgetHooks;
  /** Makes the opener of the real windows (inside the shell only). */
  opener: (closedByWindow: (kind: FriendWidgetKind) => void) => PopoutOpener | null;
  showDialog: (id: DialogId, target?: string) => void;
  openFloating: (kind: FloatKind, userId: string) => void;
  openWebLink: (key: (typeof RELAYED_LINKS)[number]) => Promise<void>;
  revealMain: () => Promise<void>;
}

/** A refused call: the pop-out shows the general text, as for any other failure. */
class Refused extends Error {
  constructor() {
    super(SOMETHING_WRONG);
  }
}

const textArg = (args: unknown[], i: number): string => {
  const v = args[i];
  return typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v);
};
const presentArg = (args: unknown[], i: number): string | undefined => (args[i] === undefined ? undefined : textArg(args, i));

function idArg(args: unknown[], i: number): string {
  const id = textArg(args, i);
  if (!ID_PATTERN.test(id)) throw new Refused();
  return id;
}

function truthy(v: unknown): boolean {
  return v === true || v === 'true' || v === 1 || v === '1';
}

function sectionArg(args: unknown[], i: number): SettingsSection {
  const s = textArg(args, i);
  return (SETTINGS_SECTIONS as readonly string[]).includes(s) ? (s as SettingsSection) : 'app';
}

/** Runs one relayed call with the main window's own stores; answers its value (or nothing). */
export async function runWidgetCall(deps: WidgetHostDeps, fn: WidgetCall, args: unknown[]): Promise<unknown> {
  const social = deps.social.getState();
  const isFriend = (id: string) => social.friends.some((f) => f.userId === id);
  switch (fn) {
    case 'social.addFriend':
      return social.addFriend(textArg(args, 0));
    case 'social.cancel':
      return social.cancel(idArg(args, 0));
    case 'social.accept':
      return social.accept(idArg(args, 0));
    case 'social.decline':
      return social.decline(idArg(args, 0));
    case 'social.setStatus': {
      const status = textArg(args, 0);
      if (!isPresenceStatus(status)) throw new Refused();
      return social.setStatus(status);
    }
    case 'social.setFavorite':
      return social.setFavorite(idArg(args, 0), truthy(args[1]));
    case 'social.realIdAccept':
      return social.realIdAccept(idArg(args, 0));
    case 'social.realIdDecline':
      return social.realIdDecline(idArg(args, 0));
    case 'social.realIdCancel':
      return social.realIdCancel(idArg(args, 0));
    case 'social.loadFof':
      return social.loadFof();
    case 'chat.openChat': {
      const peer = presentArg(args, 0);
      if (peer !== undefined && !ID_PATTERN.test(peer)) throw new Refused();
      return deps.chat.getState().openChat(peer);
    }
    case 'launcher.openSettings': {
      const game = presentArg(args, 1);
      if (game !== undefined && !ID_PATTERN.test(game)) throw new Refused();
      await deps.revealMain();
      return deps.launcher.getState().openSettings(sectionArg(args, 0), game ?? null);
    }
    case 'launcher.signOut':
      return deps.launcher.getState().signOut();
    case 'dialog.show': {
      const id = textArg(args, 0) as DialogId;
      if (!RELAYED_DIALOGS.includes(id)) throw new Refused();
      const target = presentArg(args, 1);
      if (id !== 'avatar' && (target === undefined || !ID_PATTERN.test(target) || !isFriend(target))) throw new Refused();
      await deps.revealMain();
      return deps.showDialog(id, id === 'avatar' ? undefined : target);
    }
    case 'widget.open': {
      const kind = textArg(args, 0);
      if (!isWidgetKind(kind)) throw new Refused();
      return deps.widgets.getState().show(kind);
    }
    case 'widget.dock':
      return deps.widgets.getState().dock();
    case 'widget.undock':
      return deps.widgets.getState().undock();
    case 'web.open': {
      const key = textArg(args, 0);
      if (!(RELAYED_LINKS as readonly string[]).includes(key)) return undefined;
      return deps.openWebLink(key as (typeof RELAYED_LINKS)[number]);
    }
    case 'float.open': {
      const kind = textArg(args, 0);
      const id = textArg(args, 1);
      if ((kind !== 'profile' && kind !== 'friendsOf') || !ID_PATTERN.test(id)) return undefined;
      await deps.revealMain();
      return deps.openFloating(kind, id);
    }
    default:
      throw new Refused();
  }
}

export function buildSnapshot(deps: WidgetHostDeps): WidgetSnapshot {
  const s = deps.social.getState();
  const c = deps.chat.getState();
  const l = deps.launcher.getState();
  return {
    me: l.me,
    games: l.games,
    friends: s.friends,
    requests: s.requests,
    status: s.status,
    fof: s.fof,
    fofTotal: s.fofTotal,
    unreadByPeer: c.unreadByPeer,
    totalUnread: c.totalUnread,
    undocked: deps.widgets.getState().undocked,
  };
}

let running: (() => void) | null = null;

export function startWidgetHost(deps: WidgetHostDeps): () => void {
  if (running) return running;
  const channel = deps.channel();
  const opener = deps.inShell ? deps.opener((kind) => markClosed(deps.widgets, kind)) : null;
  deps.hooks.open = opener ? (kind) => void opener.open(kind, true) : null;
  deps.hooks.close = opener ? (kind) => void opener.close(kind) : null;

  // Outside the shell every page of the origin hears a broadcast; inside it, each kind's window.
  const sendAll = (message: HostMessage) => {
    if (!deps.inShell) channel.send('*', message);
    else for (const k of WIDGET_KINDS) channel.send(k.label, message);
  };
  const sendTo = (kind: FriendWidgetKind, message: HostMessage) => {
    channel.send(WIDGET_KINDS.find((k) => k.kind === kind)!.label, message);
  };
  const state = (): HostMessage => ({ from: 'fhost', t: 'state', snap: buildSnapshot(deps) });

  let timer: ReturnType<typeof setTimeout> | null = null;
  const schedule = () => {
    timer ??= setTimeout(() => {
      timer = null;
      sendAll(state());
    }, SNAPSHOT_DEBOUNCE_MS);
  };
  const stops = [
    deps.social.subscribe((a, b) => {
      if (a.friends !== b.friends || a.requests !== b.requests || a.status !== b.status || a.fof !== b.fof) schedule();
    }),
    deps.chat.subscribe((a, b) => {
      if (a.unreadByPeer !== b.unreadByPeer || a.totalUnread !== b.totalUnread) schedule();
    }),
    deps.launcher.subscribe((a, b) => {
      if (a.me !== b.me || a.games !== b.games) schedule();
    }),
    deps.widgets.subscribe((a, b) => {
      if (a.undocked !== b.undocked) schedule();
    }),
  ];

  const onMessage = (data: unknown) => {
    if (!isWidgetMessage(data)) return;
    const message: PopoutMessage = data;
    if (message.t === 'hello') {
      sendTo(message.kind, state());
      if (message.kind === 'addFriend') void deps.social.getState().loadFof();
      return;
    }
    if (message.t === 'closed') {
      markClosed(deps.widgets, message.kind);
      return;
    }
    const { id, kind } = message;
    runWidgetCall(deps, message.fn, message.args).then(
      (value) => sendTo(kind, { from: 'fhost', t: 'result', id, ok: true, value: value ?? null }),
      (error) =>
        sendTo(kind, {
          from: 'fhost',
          t: 'result',
          id,
          ok: false,
          error: error instanceof Error && error.message ? error.message : SOMETHING_WRONG,
        }),
    );
  };
  const stopListening = channel.listen(expectedPopoutSource, onMessage);

  const stop = () => {
    for (const s of stops) s();
    stopListening();
    if (timer) clearTimeout(timer);
    timer = null;
    sendAll({ from: 'fhost', t: 'bye' });
    if (opener) for (const k of WIDGET_KINDS) void opener.close(k.kind);
    deps.hooks.open = null;
    deps.hooks.close = null;
    deps.widgets.setState({ open: { addFriend: false, sentRequests: false }, undocked: false });
    running = null;
  };
  running = stop;
  return stop;
}

export function stopWidgetHost(): void {
  running?.();
}
