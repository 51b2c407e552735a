// The version that is downloaded and waits to be installed; the Restart pill shows while it is set.
import { createStore } from 'zustand/vanilla';

export interface SelfUpdateState {
  ready: string | null;
  setReady(version: string): void;
}

export function createSelfUpdateStore(ready: string | null = null) {
  return createStore<SelfUpdateState>()((set) => ({
    ready,
    setReady: (version) => set({ ready: version }),
  }));
}
