// The friend context menu: the entries of the friend rules, each with what it does here.
import type { Friend } from '../../api/records';
import { ContextMenuStore, type MenuAnchor } from '../../ui/ContextMenuStore';
import { DialogStore } from '../../ui/DialogStore';
import type { MenuItem } from '../../ui/menuItem';
import { ChatSide } from '../chatSide';
import { friendMenuItems, realIdRequestsOf, type FriendMenuEntry, type FriendMenuKey } from '../friendRules';
import { FloatingWindowsStore, SocialStore } from '../index';

function act(key: FriendMenuKey, friend: Friend): void {
  const id = friend.userId;
  const dialogs = DialogStore.getState();
  switch (key) {
    case 'chat':
      return ChatSide.getState().openChat(id);
    case 'note':
      return dialogs.show('friendNote', id);
    case 'favorite':
    case 'unfavorite':
      void SocialStore.getState().setFavorite(id, key === 'favorite');
      return;
    case 'viewProfile':
      return FloatingWindowsStore.getState().open('profile', id);
    case 'viewFriends':
      return FloatingWindowsStore.getState().open('friendsOf', id);
    case 'realIdUpgrade':
    case 'realIdAccept':
      return dialogs.show('realIdUpgrade', id);
    case 'realIdRemove':
      return dialogs.show('realIdRemove', id);
    case 'remove':
      return dialogs.show('friendRemove', id);
    case 'block':
      return dialogs.show('friendBlock', id);
    default:
  }
}

function toMenuItem(entry: FriendMenuEntry, friend: Friend): MenuItem {
  if (entry.sep) return { sep: true };
  return {
    label: entry.label,
    disabled: entry.disabled,
    danger: entry.danger,
    sub: entry.sub?.map((e) => toMenuItem(e, friend)),
    onClick: entry.key && !entry.sub ? () => act(entry.key!, friend) : undefined,
  };
}

export function friendMenu(friend: Friend): MenuItem[] {
  const r = realIdRequestsOf(friend.userId, SocialStore.getState().requests);
  return friendMenuItems(friend, { incoming: !!r.incoming, outgoing: !!r.outgoing }).map((e) => toMenuItem(e, friend));
}

/** Opens the friend menu under an element, or at a point. */
export function openFriendMenu(friend: Friend, anchor: MenuAnchor): void {
  ContextMenuStore.getState().show(anchor, friendMenu(friend));
}
