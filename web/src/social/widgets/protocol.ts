// The friend pop-outs and the channel between them and the main window: their kinds, window
// labels and sizes, the messages, and the check every message passes before it is acted on.
import type { Account, FriendRequestLists, Friend, GameInfo } from '../../api/records';
import type { FriendWidgetKind } from '../../entry/roles';
import type { FriendOfFriendEntry } from '../socialStore';

export type { FriendWidgetKind };

export const WIDGET_CHANNEL = 'tw-friends-widgets';
export const MAIN_LABEL = 'main';

export interface WidgetKindInfo {
  kind: FriendWidgetKind;
  label: string;
  title: string;
  width: number;
  height: number;
  minWidth: number;
  minHeight: number;
  resizable: boolean;
  maximizable: boolean;
}

export const WIDGET_KINDS: readonly WidgetKindInfo[] = [
  { kind: 'addFriend', label: 'add-friend', title: 'Add a Friend', width: 478, height: 613, minWidth: 478, minHeight: 613, resizable: false, maximizable: false },
  { kind: 'sentRequests', label: 'sent-requests', title: 'Sent Friend Requests', width: 535, height: 502, minWidth: 400, minHeight: 300, resizable: true, maximizable: true },
  { kind: 'friends', label: 'friends-list', title: 'Friends', width: 320, height: 720, minWidth: 280, minHeight: 420, resizable: true, maximizable: true },
];

export function isWidgetKind(value: unknown): value is FriendWidgetKind {
  return WIDGET_KINDS.some((k) => k.kind === value);
}

export function widgetInfo(kind: FriendWidgetKind): WidgetKindInfo {
  return WIDGET_KINDS.find((k) => k.kind === kind)!;
}

export const WIDGET_CALLS = [
  'social.addFriend',
  'social.cancel',
  'social.accept',
  'social.decline',
  'social.setStatus',
  'social.setFavorite',
  'social.realIdAccept',
  'social.realIdDecline',
  'social.realIdCancel',
  'social.loadFof',
  'chat.openChat',
  'launcher.openSettings',
  'launcher.signOut',
  'dialog.show',
  'widget.open',
  'widget.dock',
  'widget.undock',
  'web.open',
  'float.open',
] as const;

export type WidgetCall = (typeof WIDGET_CALLS)[number];

export const MAX_CALL_ID = 40;
export const MAX_CALL_ARGS = 4;

export interface WidgetSnapshot {
  me: Account | null;
  games: GameInfo[];
  friends: Friend[];
  requests: FriendRequestLists;
  status: string;
  fof: FriendOfFriendEntry[];
  fofTotal: number;
  unreadByPeer: Record<string, number>;
  totalUnread: number;
  undocked: boolean;
}

export type PopoutMessage =
  | { from: 'fw'; t: 'hello'; kind: FriendWidgetKind }
  | { from: 'fw'; t: 'closed'; kind: FriendWidgetKind }
  | { from: 'fw'; t: 'call'; kind: FriendWidgetKind; id: string; fn: WidgetCall; args: unknown[] };

export type HostMessage =
  | { from: 'fhost'; t: 'state'; snap: WidgetSnapshot }
  | { from: 'fhost'; t: 'result'; id: string; ok: true; value: unknown }
  | { from: 'fhost'; t: 'result'; id: string; ok: false; error: string }
  | { from: 'fhost'; t: 'bye' };

const isObject = (v: unknown): v is Record<string, unknown> => !!v && typeof v === 'object' && !Array.isArray(v);

export function isWidgetMessage(value: unknown): value is PopoutMessage {
  if (!isObject(value) || value.from !== 'fw' || !isWidgetKind(value.kind)) return false;
  if (value.t === 'hello' || value.t === 'closed') return true;
  if (value.t !== 'call') return false;
  return (
    typeof value.fn === 'string' &&
    (WIDGET_CALLS as readonly string[]).includes(value.fn) &&
    typeof value.id === 'string' &&
    value.id.length <= MAX_CALL_ID &&
    Array.isArray(value.args) &&
    value.args.length <= MAX_CALL_ARGS
  );
}

export function isHostMessage(value: unknown): value is HostMessage {
  if (!isObject(value) || value.from !== 'fhost') return false;
  if (value.t === 'bye') return true;
  if (value.t === 'state') return isObject(value.snap);
  return value.t === 'result' && typeof value.id === 'string' && typeof value.ok === 'boolean';
}

/** The label a pop-out's message must come from: the window of the kind it names. */
export function expectedPopoutSource(message: unknown): string | null {
  return isObject(message) && isWidgetKind(message.kind) ? widgetInfo(message.kind).label : null;
}
