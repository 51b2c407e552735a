// The main window's self-update, created once for the page over the host's commands.
import { onNative } from '../bridge/host';
import { launcherAppVersion, updateCheck, updateDownload, updateInstall } from '../bridge/selfUpdateBridge';
import { games } from '../games';
import { readPreviewFlags } from '../preview/flags';
import { inShell } from '../shell/env';
import { createSelfUpdate } from './selfUpdate';
import { createSelfUpdateStore } from './store';

const search = typeof location === 'undefined' ? '' : location.search;
// The preview shows the Restart pill with a made-up version.
const previewReady = !inShell && readPreviewFlags(search).updateready ? '0.2.3' : null;

export const SelfUpdateStore = createSelfUpdateStore(previewReady);

export const selfUpdate = createSelfUpdate({
  inShell,
  host: { check: updateCheck, download: updateDownload, install: updateInstall, version: launcherAppVersion },
  store: SelfUpdateStore,
  launcher: games.launcher,
  setInstallFolder: (key, dir) => games.ctx.installs.patch(key, { installPath: dir }),
  storage: () => localStorage,
  events: window,
  focused: () => document.hasFocus(),
  onGameExited: (listener) => void onNative('game-exited', listener),
  now: Date.now,
  log: (...parts) => console.log(...parts),
});
