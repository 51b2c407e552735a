// Places in the signed-in window that other features fill: the friends column, the in-page friend
// frames, the floating profile windows and the bell (the social feature), and the settings dialog.
// Each feature calls `fillShellSlot` once when its module loads; an empty slot draws nothing.
import type { ComponentType } from 'react';

export type ShellSlot = 'friendsPanel' | 'inPageWidgets' | 'floatingWindows' | 'settingsDialog' | 'notificationsBell';

const slots = new Map<ShellSlot, ComponentType>();
const beforeExit: Array<() => void | Promise<void>> = [];

export function fillShellSlot(slot: ShellSlot, component: ComponentType): void {
  slots.set(slot, component);
}

export function shellSlot(slot: ShellSlot): ComponentType | null {
  return slots.get(slot) ?? null;
}

/** Work that must end before the program exits from the product menu (the social store's stop). */
export function runBeforeExit(step: () => void | Promise<void>): void {
  beforeExit.push(step);
}

export async function beforeExitSteps(): Promise<void> {
  for (const step of beforeExit) {
    try {
      await step();
    } catch (error) {
      console.warn('exit step failed:', error);
    }
  }
}
