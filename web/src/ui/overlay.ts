// The one overlay layer above everything, and the link from each popover layer back to the
// place in the tree it was opened from.
import { useEffect, useRef, type RefObject } from 'react';

export const OVERLAY_ID = 'overlay';
export const LAYER_CLASS = 'pop-layer';

const anchors = new WeakMap<Element, Element>();

/** The overlay root, created under the body on first use. */
export function overlayRoot(doc: Document = document): HTMLElement {
  let root = doc.getElementById(OVERLAY_ID);
  if (!root) {
    root = doc.createElement('div');
    root.id = OVERLAY_ID;
    doc.body.appendChild(root);
  }
  return root;
}

export function registerLayer(layer: Element, anchor: Element): void {
  anchors.set(layer, anchor);
}

export function unregisterLayer(layer: Element): void {
  anchors.delete(layer);
}

/** The registered popover layer that holds `node`, if any. */
function layerOf(node: Node): Element | null {
  for (let el: Node | null = node; el; el = el.parentNode) {
    if (el instanceof Element && anchors.has(el)) return el;
  }
  return null;
}

/**
 * Whether `target` lies in `container`, counting a popover's content as lying where the
 * popover was opened from (and so on through popovers opened from popovers).
 */
export function containsThroughPopovers(container: Node | null, target: Node | null): boolean {
  if (!container || !target) return false;
  const seen = new Set<Element>();
  let node: Node | null = target;
  while (node) {
    if (container.contains(node)) return true;
    const layer = layerOf(node);
    if (!layer || seen.has(layer)) return false;
    seen.add(layer);
    node = anchors.get(layer) ?? null;
  }
  return false;
}

/**
 * While the calling component lives, a mouse press anywhere in the document outside
 * `container` (through popovers) calls `handler`.
 */
export function watchOutsidePress(container: RefObject<Element | null>, handler: (e: MouseEvent) => void): void {
  const latest = useRef(handler);
  latest.current = handler;
  useEffect(() => {
    // Capture, so a handler that stops the event inside the page cannot hide the press.
    const onDown = (e: MouseEvent) => {
      if (!containsThroughPopovers(container.current, e.target as Node | null)) latest.current(e);
    };
    document.addEventListener('mousedown', onDown, true);
    return () => document.removeEventListener('mousedown', onDown, true);
  }, [container]);
}
