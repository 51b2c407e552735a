import type { ReactElement } from 'react';
import type { WindowRole } from '../entry/roles';

/** The window's root element. Each role's code loads apart from the others'. */
export async function roleRoot(role: WindowRole): Promise<ReactElement> {
  if (role.kind === 'friendWidget') {
    const { FriendWidgetApp } = await import('../social/views/FriendWidgets');
    return <FriendWidgetApp kind={role.widget} />;
  }
  if (role.kind === 'chat') {
    const { ChatWindowApp } = await import('../chat/app/ChatWindowApp');
    return <ChatWindowApp />;
  }
  const { App } = await import('../entry/mainRole');
  return <App />;
}
