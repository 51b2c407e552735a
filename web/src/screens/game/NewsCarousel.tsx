// The slide show at the top of the news: one slide at a time, on its own every 7 s, by its dots
// or by a drag.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type PointerEvent, type RefObject, type TransitionEvent } from 'react';
import { flushSync } from 'react-dom';
import { openLink } from '../../auth/linkPolicy';
import { Icon } from '../../ui';
import { CAROUSEL_START, carouselLayout, carouselStep, currentSlide, type CarouselAction, type CarouselState } from './carouselModel';
import { cssBackground } from './cssPicture';
import { newsDateText, usableLink, type ShownNews } from './news';

export const ADVANCE_MS = 7000;

function useDocumentHidden(): boolean {
  const [hidden, setHidden] = useState(() => typeof document !== 'undefined' && document.hidden);
  useEffect(() => {
    const onChange = () => setHidden(document.hidden);
    document.addEventListener('visibilitychange', onChange);
    return () => document.removeEventListener('visibilitychange', onChange);
  }, []);
  return hidden;
}

/**
 * The width of the scroll column's content, in whole device pixels; null before the first
 * measurement. The observer's first report comes after the frame's own layout and before its paint,
 * where the width is read without laying out anything; applied there at once, the frame that
 * paints the carousel first already has its slides' widths. Read in the effect instead, the width
 * would lay out the whole signed-in window there, ahead of the frame, which then lays it out again.
 * The wide layout needs no render in that frame: before any width, the slides' own rule draws it
 * (each slide a full width, the first in place), so its first width is applied after the frame.
 */
function useContentWidth(viewport: RefObject<HTMLDivElement | null>): number | null {
  const [width, setWidth] = useState<number | null>(null);
  useLayoutEffect(() => {
    const content = viewport.current?.parentElement?.parentElement;
    if (!content) return;
    const read = () => {
      const dpr = window.devicePixelRatio || 1;
      return Math.floor(content.clientWidth * dpr) / dpr;
    };
    const measure = () => setWidth(read());
    let reported = false;
    const onReport = () => {
      const next = read();
      if (!reported && carouselLayout(next).mode === 'wide') setWidth(next);
      else flushSync(() => setWidth(next));
      reported = true;
    };
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(onReport) : null;
    if (observer) observer.observe(content);
    else measure();
    window.addEventListener('resize', measure);
    return () => {
      observer?.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, [viewport]);
  return width;
}

function Slide({ item }: { item: ShownNews }) {
  const link = usableLink(item.url);
  const date = newsDateText(item.date);
  return (
    <div className="slide">
      {item.image ? <div className="slide-art" style={{ backgroundImage: cssBackground(item.image) }} /> : null}
      <div className="slide-text">
        {item.category ? <span className="news-category">{item.category.toUpperCase()}</span> : null}
        <h3 className="slide-title">{item.title}</h3>
        {item.summary ? <p className="slide-summary">{item.summary}</p> : null}
        {date ? <span className="news-date">{date}</span> : null}
        {link ? (
          <button type="button" className="btn-orange slide-more" onClick={() => void openLink(link)}>
            Read More
          </button>
        ) : null}
      </div>
    </div>
  );
}

export function NewsCarousel({ slides }: { slides: readonly ShownNews[] }) {
  const n = slides.length;
  const viewport = useRef<HTMLDivElement>(null);
  const width = useContentWidth(viewport);
  const hidden = useDocumentHidden();
  const [pausedByUser, setPausedByUser] = useState(false);
  const [state, setState] = useState<CarouselState>(CAROUSEL_START);
  const latest = useRef(state);
  latest.current = state;
  const frames = useRef<number[]>([]);
  const dragFrom = useRef<number | null>(null);
  const lastSlide = useRef(0);
  const [direction, setDirection] = useState<'fwd' | 'back'>('fwd');

  const later = (fn: () => void) => {
    // Two frames: the jump without a transition must be drawn before the move starts.
    const a = requestAnimationFrame(() => {
      const b = requestAnimationFrame(fn);
      frames.current.push(b);
    });
    frames.current.push(a);
  };
  useEffect(() => () => frames.current.forEach((f) => cancelAnimationFrame(f)), []);

  const act = useCallback(
    (action: CarouselAction) => {
      const step = carouselStep(latest.current, action, n);
      latest.current = step.now;
      setState(step.now);
      const then = step.then;
      if (then) {
        later(() => {
          latest.current = then;
          setState(then);
        });
      }
    },
    [n],
  );

  const current = currentSlide(state, n);
  useEffect(() => {
    if (current === lastSlide.current) return;
    setDirection(current > lastSlide.current ? 'fwd' : 'back');
    lastSlide.current = current;
  }, [current]);

  useEffect(() => {
    if (pausedByUser || hidden || n < 2 || state.dragging) return;
    const timer = setTimeout(() => act({ type: 'advance' }), ADVANCE_MS);
    return () => clearTimeout(timer);
  }, [current, pausedByUser, hidden, n, state.dragging, act]);

  const layout = width !== null ? carouselLayout(width) : null;
  const step = layout ? layout.step : 0;
  const items = n > 1 ? [...slides, slides[0]] : [...slides];

  const onTransitionEnd = (e: TransitionEvent<HTMLDivElement>) => {
    if (e.target !== e.currentTarget || latest.current.index < n || n < 2) return;
    act({ type: 'wrapEnd' });
    later(() => act({ type: 'settle' }));
  };
  const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
    if (n < 2 || e.button !== 0 || (e.target as Element).closest('button')) return;
    dragFrom.current = e.clientX;
    act({ type: 'dragStart' });
  };
  const onPointerMove = (e: PointerEvent<HTMLDivElement>) => {
    if (dragFrom.current !== null) act({ type: 'dragMove', dx: e.clientX - dragFrom.current });
  };
  const onPointerUp = (e: PointerEvent<HTMLDivElement>) => {
    if (dragFrom.current === null) return;
    dragFrom.current = null;
    act({ type: 'dragEnd', width: e.currentTarget.clientWidth });
  };
  const onPointerLeave = () => {
    if (dragFrom.current === null) return;
    dragFrom.current = null;
    act({ type: 'dragCancel' });
  };

  const translate = -state.index * step + state.offset;
  return (
    <div className={`carousel mode-${layout?.mode ?? 'wide'}`} aria-roledescription="carousel" aria-label="News">
      <div ref={viewport} className="carousel-viewport">
        <div
          className="carousel-strip"
          style={{ transform: `translateX(${translate}px)`, transition: state.transition ? 'transform 0.5s ease-in-out' : 'none' }}
          onTransitionEnd={onTransitionEnd}
          onPointerDown={onPointerDown}
          onPointerMove={onPointerMove}
          onPointerUp={onPointerUp}
          onPointerLeave={onPointerLeave}
        >
          {items.map((item, i) => {
            const isCurrent = i === state.index;
            return (
              <div
                key={i}
                className={isCurrent ? 'slide-box current' : 'slide-box'}
                style={layout ? { width: layout.slide, marginRight: layout.step - layout.slide } : undefined}
                aria-hidden={isCurrent ? undefined : true}
                inert={!isCurrent}
              >
                <Slide item={item} />
              </div>
            );
          })}
        </div>
      </div>
      <div className="carousel-controls">
        <button type="button" className="carousel-play" aria-label={pausedByUser ? 'Play' : 'Pause'} onClick={() => setPausedByUser((p) => !p)}>
          <Icon name={pausedByUser ? 'play' : 'pause'} size={12} />
        </button>
        <div className="carousel-dots">
          {slides.map((s, i) => (
            <button
              key={`${s.title}|${s.date}`}
              type="button"
              className={i === current ? 'dot current' : 'dot'}
              aria-label={`Slide ${i + 1}`}
              aria-current={i === current ? 'true' : undefined}
              onClick={() => act({ type: 'goTo', slide: i })}
            />
          ))}
          <span className={`dot-indicator ${direction}`} style={{ transform: `translateX(${current * 18}px)` }} aria-hidden="true" />
        </div>
      </div>
    </div>
  );
}
