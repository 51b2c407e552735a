import type { ReactElement } from 'react';
import type { WindowRole } from '../entry/roles';

/**
 * What a role starts before its root's code has loaded. The chat window says "hello" at once, so
 * the main window's first snapshot travels while the window's own code loads and first renders,
 * and that render can already show the messages.
 */
export async function startRoleEarly(role: WindowRole): Promise<void> {
  if (role.kind !== 'chat') return;
  const { chatWindowEnv } = await import('../chat/app/instance');
  chatWindowEnv();
}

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
