import { describe, expect, it } from 'vitest';
import { CAROUSEL_START, carouselLayout, carouselStep, currentSlide, type CarouselAction, type CarouselState } from './carouselModel';

function run(n: number, actions: CarouselAction[], from: CarouselState = CAROUSEL_START): CarouselState {
  let s = from;
  for (const a of actions) {
    const step = carouselStep(s, a, n);
    s = step.then ?? step.now;
  }
  return s;
}

describe('news carousel', () => {
  it('moves onto the copy of the first slide and wraps back without a transition', () => {
    const onCopy = run(3, [{ type: 'advance' }, { type: 'advance' }, { type: 'advance' }]);
    expect(onCopy).toMatchObject({ index: 3, transition: true });
    expect(currentSlide(onCopy, 3)).toBe(0);
    expect(carouselStep(onCopy, { type: 'wrapEnd' }, 3).now).toMatchObject({ index: 0, transition: false });
    expect(run(3, [{ type: 'wrapEnd' }, { type: 'settle' }], onCopy)).toMatchObject({ index: 0, transition: true });
  });

  it.each([
    ['an advance', { type: 'advance' } as CarouselAction, 1],
    ['a dot', { type: 'goTo', slide: 2 } as CarouselAction, 2],
  ])('with no transition end, %s first jumps back to the first slide', (_what, action, to) => {
    const stuck: CarouselState = { index: 3, transition: true, dragging: false, offset: 0 };
    const step = carouselStep(stuck, action, 3);
    expect(step.now).toMatchObject({ index: 0, transition: false });
    expect(step.then).toMatchObject({ index: to, transition: true });
  });

  it('a drag that starts on the copy starts from the first slide', () => {
    const stuck: CarouselState = { index: 3, transition: true, dragging: false, offset: 0 };
    expect(carouselStep(stuck, { type: 'dragStart' }, 3).now).toMatchObject({ index: 0, dragging: true, transition: false });
  });

  it.each([
    [-0.1, 1],
    [-0.16, 2],
    [0.16, 0],
    [0.1, 1],
  ])('a drag of %s of the width ends on slide %s', (share, slide) => {
    const s = run(3, [{ type: 'goTo', slide: 1 }, { type: 'dragStart' }, { type: 'dragMove', dx: share * 800 }, { type: 'dragEnd', width: 800 }]);
    expect(s).toMatchObject({ index: slide, offset: 0, dragging: false, transition: true });
  });

  it('never drags before the first slide; a cancelled drag snaps back', () => {
    expect(run(3, [{ type: 'dragStart' }, { type: 'dragMove', dx: 500 }, { type: 'dragEnd', width: 800 }]).index).toBe(0);
    expect(run(3, [{ type: 'dragStart' }, { type: 'dragMove', dx: -500 }, { type: 'dragCancel' }])).toMatchObject({ index: 0, offset: 0 });
  });

  it('one slide never advances and cannot be dragged', () => {
    expect(run(1, [{ type: 'advance' }, { type: 'dragStart' }, { type: 'dragMove', dx: -500 }, { type: 'dragEnd', width: 800 }])).toEqual(CAROUSEL_START);
  });

  it.each([
    [900, 'wide', 900, 900],
    [768, 'wide', 768, 768],
    [767, 'card', 767, 767],
    [540, 'card', 540, 540],
    [539, 'peek', 516, 528],
    [10, 'peek', 0, 12],
  ])('a width of %s lays out as %s (slide %s, step %s)', (width, mode, slide, step) => {
    expect(carouselLayout(width)).toEqual({ mode, slide, step });
  });
});
