// The launcher's own update as the screens use it: the top bar's "Update ready" pill, the updates
// dialog and the start sequence's three steps.
//
// SELF-UPDATE: the self-update module (SelfUpdateStore, manualUpdateCheck, installSelfUpdate,
// launcherVersion, startupSelfUpdate, restoreAfterUpdate, startSelfUpdateLoop) is not in the tree
// yet. Until it is, `selfUpdate` below reports nothing downloaded and no version, a check answers
// that checking needs the installed app, and the start sequence runs without its steps. Wire the
// module in here, in this one place, when it lands.
import { useSyncExternalStore } from 'react';
import type { SelfUpdateSteps } from '../games/games';

export type ManualCheck = { kind: 'unavailable' } | { kind: 'ready'; version: string } | { kind: 'uptodate' } | { kind: 'error' };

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

const subscribeNothing = () => () => {};

// SELF-UPDATE: replace with SelfUpdateStore, manualUpdateCheck, installSelfUpdate and launcherVersion.
const unconnected: SelfUpdateAccess = {
  useReady: () => useSyncExternalStore(subscribeNothing, () => null),
  manualCheck: async () => ({ kind: 'unavailable' }),
  install: async () => {},
  version: async () => '',
};

let access: SelfUpdateAccess = unconnected;

export function selfUpdate(): SelfUpdateAccess {
  return access;
}

/** For the development gallery's fixed states and for tests; null goes back to the page's own. */
export function setSelfUpdateAccess(next: SelfUpdateAccess | null): void {
  access = next ?? unconnected;
}
