// The main window's games stores, created once for the page.
import { api } from '../api/shared';
import { auth, setSignOutHook } from '../auth/session';
import * as bridge from '../bridge/nativeBridge';
import { prefsStore } from '../prefs/store';
import { configureReports, reportError } from '../reports/reportError';
import { SettingsDialogStore } from '../settings/settingsDialogStore';
import { inShell } from '../shell/env';
import type { GameRecords, PageWindow } from './context';
import { createGames } from './games';
import { memoryRecords } from './memoryRecords';
import { sessionHooks } from './sessionHooks';

const shellRecords: GameRecords = {
  readInstalls: bridge.readInstalls,
  writeInstall: bridge.writeInstall,
  readStaged: bridge.readStaged,
  writeStaged: bridge.writeStaged,
  readPreRequested: bridge.readPreRequested,
  writePreRequested: bridge.writePreRequested,
};

const browserPage: PageWindow = {
  focused: () => document.hasFocus(),
  visible: () => document.visibilityState === 'visible',
  onFocus(listener) {
    window.addEventListener('focus', listener);
    return () => window.removeEventListener('focus', listener);
  },
};

export const games = createGames({
  inShell,
  api,
  prefs: prefsStore,
  settingsDialog: SettingsDialogStore,
  auth,
  setSignOutHook,
  reportError,
  configureReports,
  records: inShell ? shellRecords : memoryRecords(),
  search: typeof location === 'undefined' ? '' : location.search,
  page: browserPage,
  now: Date.now,
  random: Math.random,
  session: sessionHooks,
});

export const LauncherStore = games.launcher;
export const StageStore = games.stage;
