// The chat's part of the main window's signed-in period: the store starts with the session and
// stops at sign-out, its host starts once, chat links open their conversation, and the social
// views read unread counts and conversations through their chat seam.
import { joinSession } from '../games/sessionHooks';
import { ChatSide, SocialStore } from '../social';
import { namePart } from './rules';
import { ChatStore, provideChatSocial, startMainChatHost } from '.';

let joined = false;

function mirrorToSocialViews(): void {
  const s = ChatStore.getState();
  ChatSide.setState({
    unreadByPeer: s.unreadByPeer,
    totalUnread: s.totalUnread,
    me: s.me || null,
    convos: Object.values(s.convos).map((c) => ({ key: c.key, peerId: c.peerId, unread: c.unread, messages: c.messages })),
  });
}

export function joinChatSession(): void {
  if (joined) return;
  joined = true;
  provideChatSocial({
    friends: () => SocialStore.getState().friends,
    playing: () => SocialStore.getState().playing !== null,
  });
  ChatSide.setState({
    openChat: (peer) => ChatStore.getState().openChat(peer),
    markRead: (key) => ChatStore.getState().markRead(key),
    nameOf: (userId) => ChatStore.getState().nameOf(userId),
  });
  ChatStore.subscribe((s, prev) => {
    if (s.convos !== prev.convos || s.unreadByPeer !== prev.unreadByPeer || s.totalUnread !== prev.totalUnread || s.me !== prev.me) {
      mirrorToSocialViews();
    }
  });
  joinSession({
    started(me) {
      ChatStore.getState().start(me.userId, namePart(me.playerTag));
      startMainChatHost((listener) => SocialStore.subscribe((s, prev) => s.friends !== prev.friends && listener()));
    },
    stopping() {
      ChatStore.getState().stop();
    },
    exiting() {
      ChatStore.getState().stop();
    },
    deepLink(target) {
      if (target.kind === 'chat') ChatStore.getState().openChat(target.peer);
    },
  });
}
