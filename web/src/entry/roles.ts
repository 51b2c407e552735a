// What a window becomes, decided once from the query of its address.

export type FriendWidgetKind = 'addFriend' | 'sentRequests' | 'friends';
export type WindowRole = { kind: 'main' } | { kind: 'chat' } | { kind: 'friendWidget'; widget: FriendWidgetKind };

const WIDGET_KINDS: ReadonlySet<string> = new Set(['addFriend', 'sentRequests', 'friends']);

export function roleFromQuery(search: string): WindowRole {
  const query = new URLSearchParams(search);
  const fw = query.get('fw');
  if (fw !== null && WIDGET_KINDS.has(fw)) return { kind: 'friendWidget', widget: fw as FriendWidgetKind };
  if (query.has('chat')) return { kind: 'chat' };
  return { kind: 'main' };
}
