import { App } from '../App';
import { ChatWindowApp } from '../chat/app/ChatWindowApp';
import type { WindowRole } from '../entry/roles';
import { FriendWidgetApp } from '../social/views/FriendWidgets';

export function RoleRoot({ role }: { role: WindowRole }) {
  if (role.kind === 'friendWidget') return <FriendWidgetApp kind={role.widget} />;
  if (role.kind === 'chat') return <ChatWindowApp />;
  return <App />;
}
