// Geometry rules of the in-page dialog frame.

/** How much of a frame's width must stay inside the window while it is dragged. */
export const FRAME_KEEP = 80;
/** The title strip that must stay inside the window. */
export const FRAME_TITLE_STRIP = 32;

/** Keeps `keep` px of the frame and its title strip inside a view of viewW x viewH. */
export function clampFramePosition(
  x: number,
  y: number,
  width: number,
  viewW: number,
  viewH: number,
  keep = FRAME_KEEP,
): { x: number; y: number } {
  return {
    x: Math.min(Math.max(x, keep - width), viewW - keep),
    y: Math.min(Math.max(y, 0), viewH - FRAME_TITLE_STRIP),
  };
}

/** The starting place of a frame without a given position: centred, never above the top. */
export function centredFramePosition(width: number, height: number, viewW: number, viewH: number) {
  return { x: Math.round((viewW - width) / 2), y: Math.max(0, Math.round((viewH - height) / 2)) };
}

/** A size after a resize drag, never below the minimums. */
export function resizedFrame(
  startW: number,
  startH: number,
  dx: number,
  dy: number,
  minW: number,
  minH: number,
): { width: number; height: number } {
  return { width: Math.max(minW, startW + dx), height: Math.max(minH, startH + dy) };
}
