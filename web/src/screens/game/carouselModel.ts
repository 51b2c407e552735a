// The news carousel's position. The strip holds the slides and, with more than one, a copy of the
// first after the last, so the loop can go on forwards; once the strip has moved onto the copy it
// jumps back to the first slide without a transition. That jump waits for the end of the strip's
// transition, which never comes when no transition ran (a hidden page): the next move then jumps
// back first, so the strip never sticks on the copy.

export interface CarouselState {
  /** 0..n, where n is the copy of the first slide. */
  index: number;
  transition: boolean;
  dragging: boolean;
  /** Pixels the strip follows the pointer by. */
  offset: number;
}

export type CarouselAction =
  | { type: 'advance' }
  | { type: 'goTo'; slide: number }
  | { type: 'wrapEnd' }
  | { type: 'settle' }
  | { type: 'dragStart' }
  | { type: 'dragMove'; dx: number }
  | { type: 'dragEnd'; width: number }
  | { type: 'dragCancel' };

export const CAROUSEL_START: CarouselState = { index: 0, transition: true, dragging: false, offset: 0 };

/** A drag further than this share of the strip's width turns the slide. */
export const DRAG_TURN = 0.15;

export function currentSlide(s: CarouselState, n: number): number {
  return n > 0 ? s.index % n : 0;
}

/**
 * The state after `action` for `n` slides. A move that starts on the copy answers two steps: the
 * jump to the first slide (no transition) and the move itself, which the view applies once the
 * jump has been drawn.
 */
export function carouselStep(s: CarouselState, action: CarouselAction, n: number): { now: CarouselState; then?: CarouselState } {
  const onCopy = n > 1 && s.index >= n;
  const fromStart = { ...s, index: 0, transition: false };
  switch (action.type) {
    case 'advance': {
      if (n < 2 || s.dragging) return { now: s };
      if (onCopy) return { now: fromStart, then: { ...fromStart, index: 1, transition: true } };
      return { now: { ...s, index: Math.min(s.index + 1, n), transition: true } };
    }
    case 'goTo': {
      const slide = Math.max(0, Math.min(action.slide, n - 1));
      if (onCopy && slide !== 0) return { now: fromStart, then: { ...fromStart, index: slide, transition: true } };
      return { now: { ...s, index: onCopy ? 0 : slide, transition: !onCopy } };
    }
    case 'wrapEnd':
      return { now: onCopy ? fromStart : s };
    case 'settle':
      return { now: s.transition ? s : { ...s, transition: true } };
    case 'dragStart':
      if (n < 2) return { now: s };
      return { now: { ...(onCopy ? fromStart : s), transition: false, dragging: true, offset: 0 } };
    case 'dragMove':
      return { now: s.dragging ? { ...s, offset: action.dx } : s };
    case 'dragEnd': {
      if (!s.dragging) return { now: s };
      const limit = action.width * DRAG_TURN;
      let index = s.index;
      if (s.offset < -limit) index = Math.min(s.index + 1, n);
      else if (s.offset > limit) index = Math.max(s.index - 1, 0);
      return { now: { index, transition: true, dragging: false, offset: 0 } };
    }
    case 'dragCancel':
      return { now: s.dragging ? { ...s, transition: true, dragging: false, offset: 0 } : s };
  }
}

export type CarouselLayout = 'wide' | 'card' | 'peek';

export function carouselLayout(width: number): { mode: CarouselLayout; slide: number; step: number } {
  if (width >= 768) return { mode: 'wide', slide: width, step: width };
  if (width >= 540) return { mode: 'card', slide: width, step: width };
  const slide = Math.max(0, width - 12 - 11);
  return { mode: 'peek', slide, step: slide + 12 };
}
