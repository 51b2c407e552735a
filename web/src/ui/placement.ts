// Where a popover goes: its layer takes the box of the anchor's positioned container, then
// the popover box is mirrored or clamped so it stays inside the window.

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Distance kept from the window edges. */
export const EDGE = 6;

/**
 * The shift (dx, dy) that keeps a popover box inside a window of `winW` x `winH`, given the
 * box and its container in page coordinates.
 */
export function placementShift(box: Box, container: Box, winW: number, winH: number): { dx: number; dy: number } {
  const { left: l, top: t, width: w, height: h } = box;
  let top = t;
  if (t + h > winH - EDGE || t < EDGE) {
    const cTop = container.top;
    const cBottom = container.top + container.height;
    const below = t >= cTop + container.height / 2;
    const mirrored = below ? cTop - (t - cBottom) - h : cBottom + (cTop - (t + h));
    if (mirrored >= EDGE && mirrored + h <= winH - EDGE) top = mirrored;
    else top = clamp(t, EDGE, Math.max(EDGE, winH - EDGE - h));
  }
  let left = l;
  if (l + w > winW - EDGE || l < EDGE) left = clamp(l, EDGE, Math.max(EDGE, winW - EDGE - w));
  return { dx: left - l, dy: top - t };
}

export function clamp(v: number, lo: number, hi: number): number {
  return Math.min(Math.max(v, lo), hi);
}

/** The nearest positioned ancestor of `anchor` below the body, or null for the window. */
export function containerOf(anchor: Element): Element | null {
  const body = anchor.ownerDocument.body;
  for (let el = anchor.parentElement; el && el !== body && el !== anchor.ownerDocument.documentElement; el = el.parentElement) {
    if (getComputedStyle(el).position !== 'static') return el;
  }
  return null;
}

const INHERITED = ['fontFamily', 'fontSize', 'fontWeight', 'lineHeight', 'letterSpacing', 'color'] as const;

/** Lays out `layer` for `anchor` (see the file comment). */
export function placeLayer(anchor: Element, layer: HTMLElement): void {
  const win = anchor.ownerDocument.defaultView ?? window;
  const container = containerOf(anchor);
  const r = container ? container.getBoundingClientRect() : { left: 0, top: 0, width: win.innerWidth, height: win.innerHeight };
  const cBox: Box = { left: r.left, top: r.top, width: r.width, height: r.height };
  const s = layer.style;
  s.left = `${cBox.left}px`;
  s.top = `${cBox.top}px`;
  s.width = `${cBox.width}px`;
  s.height = `${cBox.height}px`;

  const parent = anchor.parentElement;
  if (parent) {
    const cs = getComputedStyle(parent);
    for (const key of INHERITED) s[key] = cs[key];
  }

  const box = layer.firstElementChild;
  if (!(box instanceof HTMLElement) || getComputedStyle(box).position !== 'absolute') return;
  // Layout offsets, not the painted box: an entrance animation's transform must not count.
  const page: Box = {
    left: cBox.left + box.offsetLeft,
    top: cBox.top + box.offsetTop,
    width: box.offsetWidth,
    height: box.offsetHeight,
  };
  const { dx, dy } = placementShift(page, cBox, win.innerWidth, win.innerHeight);
  if (dx !== 0) s.left = `${cBox.left + dx}px`;
  if (dy !== 0) s.top = `${cBox.top + dy}px`;
}
