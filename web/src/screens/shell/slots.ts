// The place in the signed-in window that the settings feature fills: its dialog. The feature calls
// `fillShellSlot` once when its module loads; while it is empty nothing is drawn there.
import type { ComponentType } from 'react';

export type ShellSlot = 'settingsDialog';

const slots = new Map<ShellSlot, ComponentType>();

export function fillShellSlot(slot: ShellSlot, component: ComponentType): void {
  slots.set(slot, component);
}

export function shellSlot(slot: ShellSlot): ComponentType | null {
  return slots.get(slot) ?? null;
}
