import { App } from '../App';
import type { FriendWidgetKind, WindowRole } from '../entry/roles';
import { frame } from './look';

const WIDGET_TITLES: Record<FriendWidgetKind, string> = {
  addFriend: 'Add Friend',
  sentRequests: 'Sent Requests',
  friends: 'Friends',
};

export function ChatWindowApp() {
  return (
    <main style={frame} data-window="chat">
      <h1>Chat</h1>
    </main>
  );
}

export function FriendWidgetApp({ kind }: { kind: FriendWidgetKind }) {
  return (
    <main style={frame} data-window={kind}>
      <h1>{WIDGET_TITLES[kind]}</h1>
    </main>
  );
}

export function RoleRoot({ role }: { role: WindowRole }) {
  if (role.kind === 'friendWidget') return <FriendWidgetApp kind={role.widget} />;
  if (role.kind === 'chat') return <ChatWindowApp />;
  return <App />;
}
