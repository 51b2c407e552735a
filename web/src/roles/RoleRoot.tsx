import type { ReactElement } from 'react';
import { App } from '../App';
import type { WindowRole } from '../entry/roles';

/** The window's root element. The pop-outs' code loads apart from the main window's. */
export async function roleRoot(role: WindowRole): Promise<ReactElement> {
  if (role.kind === 'friendWidget') {
    const { FriendWidgetApp } = await import('../social/views/FriendWidgets');
    return <FriendWidgetApp kind={role.widget} />;
  }
  if (role.kind === 'chat') {
    const { ChatWindowApp } = await import('../chat/app/ChatWindowApp');
    return <ChatWindowApp />;
  }
  return <App />;
}
