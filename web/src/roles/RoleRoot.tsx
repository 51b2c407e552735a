import { App } from '../App';
import type { WindowRole } from '../entry/roles';
import { FriendWidgetApp } from '../social/views/FriendWidgets';
import { frame } from './look';

export function ChatWindowApp() {
  return (
    <main style={frame} data-window="chat">
      <h1>Chat</h1>
    </main>
  );
}

export function RoleRoot({ role }: { role: WindowRole }) {
  if (role.kind === 'friendWidget') return <FriendWidgetApp kind={role.widget} />;
  if (role.kind === 'chat') return <ChatWindowApp />;
  return <App />;
}
