// The launcher's own update as the screens use it: the top bar's "Update ready" pill, the updates
// dialog and the start sequence's three steps.
import { useStore } from 'zustand';
import type { SelfUpdateSteps } from '../games/games';
import { selfUpdate as pageSelfUpdate, SelfUpdateStore } from '../selfUpdate';
import type { ManualCheckResult } from '../selfUpdate/selfUpdate';

export type ManualCheck = ManualCheckResult;

export interface SelfUpdateAccess {
  /** The downloaded version waiting to be installed, or null. */
  useReady(): string | null;
  manualCheck(): Promise<ManualCheck>;
  install(trigger: 'click'): Promise<void>;
  /** The launcher's version; empty until known. */
  version(): Promise<string>;
  /** The start sequence's steps, or undefined for a start without them. */
  steps?: SelfUpdateSteps;
}

const connected: SelfUpdateAccess = {
  useReady: () => useStore(SelfUpdateStore, (s) => s.ready),
  manualCheck: () => pageSelfUpdate.manualUpdateCheck(),
  install: (trigger) => pageSelfUpdate.installSelfUpdate(trigger),
  version: () => pageSelfUpdate.launcherVersion(),
  steps: {
    startupSelfUpdate: (showSplash) => pageSelfUpdate.startupSelfUpdate(showSplash),
    restoreAfterUpdate: () => pageSelfUpdate.restoreAfterUpdate(),
    startSelfUpdateLoop: () => pageSelfUpdate.startSelfUpdateLoop(),
  },
};

let access: SelfUpdateAccess = connected;

export function selfUpdate(): SelfUpdateAccess {
  return access;
}

/** For the development gallery's fixed states and for tests; null goes back to the page's own. */
export function setSelfUpdateAccess(next: SelfUpdateAccess | null): void {
  access = next ?? connected;
}
