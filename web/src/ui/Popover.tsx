import { useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { prefersReducedMotion } from '../styles/motion';
import { LAYER_CLASS, overlayRoot, registerLayer, unregisterLayer } from './overlay';
import { placeLayer } from './placement';
import './ui.css';

/** How long a closed popover stays mounted for its exit animation. */
export const POPOVER_EXIT_MS = 120;

export interface PopoverProps {
  show: boolean;
  /** False: the closing popover is hidden at once instead of animated out. Every frame of the
   * animation repaints what lies under the box, on the thread that also starts any window the
   * closing action opens. */
  exitAnimation?: boolean;
  children?: ReactNode;
}

/**
 * Lifts its content into the overlay layer, anchored where the popover sits in the tree and
 * kept inside the window.
 */
export function Popover({ show, exitAnimation = true, children }: PopoverProps) {
  const [mounted, setMounted] = useState(show);
  const [closing, setClosing] = useState(false);
  if (show && !mounted) setMounted(true);
  if (show && closing) setClosing(false);

  // A layout effect, so that under reduced motion the layer is gone before the next paint.
  useLayoutEffect(() => {
    if (show || !mounted) return;
    if (prefersReducedMotion()) {
      setMounted(false);
      return;
    }
    setClosing(true);
    const timer = setTimeout(() => {
      setMounted(false);
      setClosing(false);
    }, POPOVER_EXIT_MS);
    return () => clearTimeout(timer);
  }, [show, mounted]);

  if (!mounted) return null;
  const exit = closing && !show ? (exitAnimation ? 'animated' : 'hidden') : null;
  return <PopoverLayer exit={exit}>{children}</PopoverLayer>;
}

function PopoverLayer({ exit, children }: { exit: 'animated' | 'hidden' | null; children?: ReactNode }) {
  const anchorRef = useRef<HTMLSpanElement>(null);
  const layerRef = useRef<HTMLDivElement>(null);
  const frame = useRef(0);

  // Registration, placement on show, and re-placement (once per frame at most) when the box
  // changes size, the window is resized or anything in the document scrolls.
  useLayoutEffect(() => {
    const anchor = anchorRef.current;
    const layer = layerRef.current;
    if (!anchor || !layer) return;
    registerLayer(layer, anchor);
    placeLayer(anchor, layer);

    const schedule = () => {
      if (frame.current) return;
      frame.current = requestAnimationFrame(() => {
        frame.current = 0;
        if (anchor.isConnected && layer.isConnected) placeLayer(anchor, layer);
      });
    };
    const resizeObserver = typeof ResizeObserver === 'function' ? new ResizeObserver(schedule) : null;
    const observeFirst = () => {
      resizeObserver?.disconnect();
      const first = layer.firstElementChild;
      if (first) resizeObserver?.observe(first);
    };
    observeFirst();
    // The content may swap its box; follow the new first child.
    const childWatch = typeof MutationObserver === 'function' ? new MutationObserver(() => {
      observeFirst();
      schedule();
    }) : null;
    childWatch?.observe(layer, { childList: true });
    window.addEventListener('resize', schedule);
    document.addEventListener('scroll', schedule, true);
    return () => {
      resizeObserver?.disconnect();
      childWatch?.disconnect();
      window.removeEventListener('resize', schedule);
      document.removeEventListener('scroll', schedule, true);
      if (frame.current) cancelAnimationFrame(frame.current);
      frame.current = 0;
      unregisterLayer(layer);
    };
  }, []);

  // The owner re-rendered (new content or position): lay out again before paint.
  useLayoutEffect(() => {
    const anchor = anchorRef.current;
    const layer = layerRef.current;
    if (anchor && layer) placeLayer(anchor, layer);
  });

  return (
    <>
      <span ref={anchorRef} className="pop-anchor" hidden />
      {createPortal(
        <div ref={layerRef} className={exit === null ? LAYER_CLASS : exit === 'animated' ? `${LAYER_CLASS} closing` : `${LAYER_CLASS} closing at-once`}>
          {children}
        </div>,
        overlayRoot(),
      )}
    </>
  );
}
