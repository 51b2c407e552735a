// The friend pop-outs: as windows of their own in the shell (`FriendWidgetApp`, the root of a
// window opened with "?fw="), or drawn inside the main page outside it (`InPageWidgets`).
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { LauncherStore } from '../../games';
import { inShell } from '../../shell/env';
import { injectedShell } from '../../shell/injected';
import { openWindowChannel } from '../../shell/windowChannel';
import { currentWindow } from '../../shell/window';
import { DialogFrame } from '../../ui';
import { DialogStore } from '../../ui/DialogStore';
import { ChatSide } from '../chatSide';
import { FloatingWindowsStore, FriendWidgetsStore, SocialStore } from '../index';
import { connectWidget } from '../widgets/connectWidget';
import { WIDGET_CHANNEL, widgetInfo, type FriendWidgetKind } from '../widgets/protocol';
import { AddFriendView, SentRequestsView } from './AddFriendView';
import { FriendsPanel } from './FriendsPanel';
import './social.css';

function closeThisWindow(): void {
  if (inShell) void currentWindow().close().catch(() => {});
  else window.close();
}

function WidgetContent({ kind }: { kind: FriendWidgetKind }) {
  if (kind === 'addFriend') return <AddFriendView />;
  if (kind === 'sentRequests') return <SentRequestsView />;
  return <FriendsPanel undockedWindow />;
}

export function FriendWidgetApp({ kind }: { kind: FriendWidgetKind }) {
  const info = widgetInfo(kind);
  const [connected, setConnected] = useState(false);

  useEffect(() => {
    document.title = `${info.title} - Tarnwick`;
    const connection = connectWidget(
      {
        kind,
        channel: openWindowChannel(WIDGET_CHANNEL, injectedShell()),
        social: SocialStore,
        chat: ChatSide,
        launcher: LauncherStore as never,
        dialogs: DialogStore,
        floating: FloatingWindowsStore,
        widgets: FriendWidgetsStore,
        closeSelf: closeThisWindow,
        onUnload: (listener) => window.addEventListener('pagehide', listener),
      },
      () => setConnected(true),
    );
    return () => connection.stop();
  }, [kind, info.title]);

  const onClose = () => {
    if (kind === 'friends') FriendWidgetsStore.getState().dock();
    else closeThisWindow();
  };
  const win = () => (inShell ? currentWindow() : null);
  return (
    <DialogFrame
      native
      title={info.title}
      heading={kind !== 'friends'}
      width={info.width}
      height={info.height}
      minWidth={info.minWidth}
      minHeight={info.minHeight}
      resizable={info.resizable}
      maximizable={info.maximizable}
      className={`widget-frame widget-${kind}`}
      onClose={onClose}
      onMinimize={() => void win()?.minimize().catch(() => {})}
      onMaximize={() => void win()?.toggleMaximize().catch(() => {})}
    >
      {connected ? <WidgetContent kind={kind} /> : <p className="widget-connecting">Connecting to Tarnwick...</p>}
    </DialogFrame>
  );
}

/** Outside the shell the pop-outs are frames in the main page. */
export function InPageWidgets() {
  const { open, undocked } = useStore(FriendWidgetsStore, useShallow((s) => ({ open: s.open, undocked: s.undocked })));
  const [height, setHeight] = useState(() => window.innerHeight);
  useEffect(() => {
    const onResize = () => setHeight(window.innerHeight);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  if (inShell) return null;
  const widgets = () => FriendWidgetsStore.getState();
  const add = widgetInfo('addFriend');
  const sent = widgetInfo('sentRequests');
  const friendsHeight = Math.min(720, height - 40);
  return (
    <>
      {open.addFriend ? (
        <DialogFrame title={add.title} width={add.width} height={add.height} className="widget-frame widget-addFriend" onClose={() => widgets().hide('addFriend')} onMinimize={() => widgets().hide('addFriend')}>
          <AddFriendView />
        </DialogFrame>
      ) : null}
      {open.sentRequests ? (
        <DialogFrame
          title={sent.title}
          width={sent.width}
          height={sent.height}
          minWidth={sent.minWidth}
          minHeight={sent.minHeight}
          resizable
          maximizable
          className="widget-frame widget-sentRequests"
          onClose={() => widgets().hide('sentRequests')}
          onMinimize={() => widgets().hide('sentRequests')}
        >
          <SentRequestsView />
        </DialogFrame>
      ) : null}
      {undocked ? (
        <DialogFrame
          title="Friends"
          heading={false}
          width={320}
          height={friendsHeight}
          initial={{ x: window.innerWidth - 320 - 40, y: 20 }}
          minWidth={280}
          minHeight={420}
          resizable
          maximizable
          className="widget-frame widget-friends"
          onClose={() => widgets().dock()}
        >
          <FriendsPanel undockedWindow />
        </DialogFrame>
      ) : null}
    </>
  );
}
