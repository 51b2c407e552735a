// Frameless windows move when the user drags on their marked regions. The mark is an
// attribute so that a component only declares the region; one document listener asks the
// shell to start the move. Controls inside a region keep working as controls.

export const DRAG_REGION_ATTR = 'data-drag-region';

/** Presses on these (and inside them) are the control's own, never the start of a move. */
export const NOT_A_DRAG_HANDLE = 'button, input, textarea, select, a, label, [data-no-drag]';

/** Whether a press on `target` with `button` should start moving the window. */
export function isDragStart(target: EventTarget | null, button: number): boolean {
  if (button !== 0 || !(target instanceof Element)) return false;
  const region = target.closest(`[${DRAG_REGION_ATTR}]`);
  if (!region) return false;
  const control = target.closest(NOT_A_DRAG_HANDLE);
  return !control || !region.contains(control);
}

/**
 * Listens for presses on drag regions and calls `startDragging` (the shell's window move).
 * Answers the function that stops listening.
 */
export function installDragRegions(startDragging: () => void, doc: Document = document): () => void {
  const onDown = (e: MouseEvent) => {
    // A double press is left to the region's own handlers (e.g. maximise).
    if (e.detail > 1 || !isDragStart(e.target, e.button)) return;
    e.preventDefault();
    startDragging();
  };
  doc.addEventListener('mousedown', onDown);
  return () => doc.removeEventListener('mousedown', onDown);
}
