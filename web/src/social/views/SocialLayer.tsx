// What the signed-in main window shows of the social layer, for its root view to place: the
// docked friends column (unless undocked), the bell with its panel for the top bar, and the
// overlays (floating windows, and outside the shell the in-page pop-outs).
import { useRef, useState } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { Icon, Popover, watchOutsidePress } from '../../ui';
import { FriendWidgetsStore } from '../index';
import { FloatingWindows } from './FloatingWindows';
import { FriendsPanel, useRailFollowsWindow } from './FriendsPanel';
import { InPageWidgets } from './FriendWidgets';
import { NotificationsPanel, useBellCount } from './NotificationsPanel';
import { BELL_MOST, pillText } from '../friendRules';
import './social.css';

/** The docked friends column; nothing while the list is undocked. */
export function SocialColumn() {
  useRailFollowsWindow();
  const undocked = useStore(FriendWidgetsStore, (s) => s.undocked);
  return undocked ? null : <FriendsPanel />;
}

export function SocialOverlays() {
  const { open, undocked } = useStore(FriendWidgetsStore, useShallow((s) => ({ open: s.open, undocked: s.undocked })));
  const out = [open.addFriend ? 'addFriend' : '', open.sentRequests ? 'sentRequests' : ''].filter(Boolean).join(' ');
  // The pop-outs' flags are marked for the desktop tests, which see the windows but not the store.
  return (
    <div className="social-overlays" data-popouts={out} data-undocked={undocked ? 'true' : 'false'}>
      <InPageWidgets />
      <FloatingWindows />
    </div>
  );
}

/** The top bar's bell: its count, and the notifications panel under it. */
export function NotificationsBell() {
  const count = useBellCount();
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  watchOutsidePress(ref, () => setOpen(false));
  return (
    <div className="bell" ref={ref}>
      <button
        type="button"
        className="bell-button"
        aria-label={count > 0 ? `Notifications, ${count} unread` : 'Notifications'}
        title="Notifications"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
      >
        <Icon name="bell" size={20} />
        {count > 0 ? <span className="pill bell-count">{pillText(count, BELL_MOST)}</span> : null}
      </button>
      <Popover show={open}>
        <NotificationsPanel onClose={() => setOpen(false)} />
      </Popover>
    </div>
  );
}
