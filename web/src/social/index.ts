// The social stores of this window, created once for the page, and their part of the signed-in
// period. In a pop-out window the same stores are mirrors that the main window feeds.
import { api } from '../api/shared';
import { openLink } from '../auth/linkPolicy';
import { roleFromQuery } from '../entry/roles';
import { hostIdleMs, setTaskbarBadge, toast } from '../bridge/nativeBridge';
import { LauncherStore } from '../games';
import { joinSession } from '../games/sessionHooks';
import { webLinks, type WebLinkKey } from '../links/webLinks';
import { prefsStore } from '../prefs/store';
import { inShell } from '../shell/env';
import { injectedShell } from '../shell/injected';
import { openWindowChannel } from '../shell/windowChannel';
import { BREAKPOINTS } from '../styles/breakpoints';
import { DialogStore } from '../ui/DialogStore';
import { ChatSide } from './chatSide';
import { createFloatingStore } from './floating/floatingStore';
import { createFriendNotesStore } from './friendNotes';
import { createRailStore } from './railStore';
import { createSocialStore } from './socialStore';
import { createPopoutOpener } from './widgets/popoutWindows';
import { WIDGET_CHANNEL } from './widgets/protocol';
import { startWidgetHost, stopWidgetHost, type WidgetHostDeps } from './widgets/widgetHost';
import { createFriendWidgetsStore, type WidgetHooks } from './widgets/widgetsStore';

export { ChatSide } from './chatSide';

const ACTIVITY_EVENTS = ['pointermove', 'keydown', 'pointerdown', 'wheel'] as const;

export const SocialStore = createSocialStore({
  api,
  prefs: prefsStore,
  inShell,
  toast: (title, body, link) => void toast(title, body, link),
  setBadge: (count) => void setTaskbarBadge(count),
  hostIdleMs,
  focused: () => document.hasFocus(),
  onActivity(listener) {
    for (const e of ACTIVITY_EVENTS) window.addEventListener(e, listener, { passive: true });
    return () => {
      for (const e of ACTIVITY_EVENTS) window.removeEventListener(e, listener);
    };
  },
  now: Date.now,
});

export const FriendNotesStore = createFriendNotesStore({
  social: SocialStore,
  api,
  userId: () => LauncherStore.getState().me?.userId ?? null,
  mainWindow: typeof location === 'undefined' || roleFromQuery(location.search).kind === 'main',
});

const widgetHooks: WidgetHooks = { open: null, close: null };

/** Opens one of the outside pages of `webLinks` in the system browser (main window only). */
export function openWebLink(key: string): Promise<void> {
  if (!Object.hasOwn(webLinks, key)) return Promise.resolve();
  return openLink(webLinks[key as WebLinkKey]);
}

export const FriendWidgetsStore = createFriendWidgetsStore({ inShell, hooks: widgetHooks, openWebLink });

export const FriendsRailStore = createRailStore(typeof window === 'undefined' ? 1600 : window.innerWidth, BREAKPOINTS.friendsRail);

/** The docked friends column's width now: 0 while undocked or signed out. */
function columnWidth(): number {
  if (FriendWidgetsStore.getState().undocked || LauncherStore.getState().auth !== 'signedIn') return 0;
  return FriendsRailStore.getState().collapsed ? 136 : 320;
}

export const FloatingWindowsStore = createFloatingStore({
  view: () => ({ width: window.innerWidth, height: window.innerHeight }),
  columnWidth,
});

export const openProfile = (userId: string) => FloatingWindowsStore.getState().open('profile', userId);
export const openFriendsOf = (userId: string) => FloatingWindowsStore.getState().open('friendsOf', userId);

/** Unminimises, shows and focuses the main window (each step's failure ignored). */
export async function revealMainWindow(): Promise<void> {
  const shell = injectedShell();
  if (!shell) {
    window.focus();
    return;
  }
  for (const op of ['window.unminimize', 'window.show', 'window.focus']) {
    await shell.op(op, { label: 'main' }).catch(() => {});
  }
}

const hostDeps: WidgetHostDeps = {
  inShell,
  channel: () => openWindowChannel(WIDGET_CHANNEL, injectedShell()),
  social: SocialStore,
  chat: ChatSide,
  launcher: LauncherStore,
  widgets: FriendWidgetsStore,
  hooks: widgetHooks,
  opener: (closed) => (inShell ? createPopoutOpener(closed) : null),
  showDialog: (id, target) => DialogStore.getState().show(id, target),
  openFloating: (kind, userId) => FloatingWindowsStore.getState().open(kind, userId),
  openWebLink,
  revealMain: revealMainWindow,
};

export const startFriendWidgetHost = () => startWidgetHost(hostDeps);
export const stopFriendWidgetHost = stopWidgetHost;

/** Preview mode: "?requests" stands for the requests deep link, once the first load is in. */
function previewRequestsLink(): void {
  if (inShell || !new URLSearchParams(location.search).has('requests')) return;
  const stop = SocialStore.subscribe((s) => {
    if (!s.loaded) return;
    stop();
    requestAnimationFrame(() => SocialStore.getState().focusRequests());
  });
}

joinSession({
  started() {
    SocialStore.getState().start();
    startFriendWidgetHost();
    previewRequestsLink();
  },
  stopping() {
    stopFriendWidgetHost();
    SocialStore.getState().stop();
    // A friend both accounts share would show the previous player's mutual friends and note.
    FloatingWindowsStore.setState({ wins: [] });
  },
  exiting() {
    SocialStore.getState().stop();
  },
  playing(key) {
    SocialStore.getState().setPlaying(key ? key.split('.')[0] : null);
  },
  deepLink(target) {
    if (target.kind === 'requests') SocialStore.getState().focusRequests();
  },
});
