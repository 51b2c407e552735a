import { useRef, useState, type KeyboardEvent, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { DRAG_REGION_ATTR, NOT_A_DRAG_HANDLE } from '../styles/dragRegions';
import { Icon } from './Icon';
import { centredFramePosition, clampFramePosition, resizedFrame } from './frameGeometry';
import './ui.css';

export interface DialogFrameProps {
  title: string;
  width: number;
  height: number;
  initial?: { x: number; y: number };
  minWidth?: number;
  minHeight?: number;
  resizable?: boolean;
  maximizable?: boolean;
  /** The content of a frameless native window: fills it, and its top is the window's drag region. */
  native?: boolean;
  heading?: boolean;
  className?: string;
  onClose: () => void;
  onMinimize?: () => void;
  /** Native frames only: the window's own maximise. */
  onMaximize?: () => void;
  children?: ReactNode;
}

interface Geometry {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** A movable, resizable frame for a dialog in the page or for a frameless native window. */
export function DialogFrame({
  title,
  width,
  height,
  initial,
  minWidth = 200,
  minHeight = 160,
  resizable = false,
  maximizable = false,
  native = false,
  heading = true,
  className,
  onClose,
  onMinimize,
  onMaximize,
  children,
}: DialogFrameProps) {
  const [geo, setGeo] = useState<Geometry>(() => {
    const pos = initial ?? centredFramePosition(width, height, window.innerWidth, window.innerHeight);
    return { x: pos.x, y: pos.y, width, height };
  });
  const [maximized, setMaximized] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);

  const follow = (e: ReactPointerEvent, move: (dx: number, dy: number) => void) => {
    const startX = e.clientX;
    const startY = e.clientY;
    const target = e.currentTarget as HTMLElement;
    const id = e.pointerId;
    try {
      target.setPointerCapture(id);
    } catch {
      // A synthetic pointer cannot be captured; window listeners still follow it.
    }
    const onMove = (ev: PointerEvent) => {
      if (ev.pointerId === id) move(ev.clientX - startX, ev.clientY - startY);
    };
    const onUp = (ev: PointerEvent) => {
      if (ev.pointerId !== id) return;
      window.removeEventListener('pointermove', onMove);
      window.removeEventListener('pointerup', onUp);
      window.removeEventListener('pointercancel', onUp);
    };
    window.addEventListener('pointermove', onMove);
    window.addEventListener('pointerup', onUp);
    window.addEventListener('pointercancel', onUp);
  };

  const startMove = (e: ReactPointerEvent<HTMLElement>) => {
    if (native || maximized || e.button !== 0) return;
    if ((e.target as Element).closest(NOT_A_DRAG_HANDLE)) return;
    e.preventDefault();
    const start = geo;
    follow(e, (dx, dy) => {
      const p = clampFramePosition(start.x + dx, start.y + dy, start.width, window.innerWidth, window.innerHeight);
      setGeo((g) => ({ ...g, x: p.x, y: p.y }));
    });
  };

  const startResize = (e: ReactPointerEvent<HTMLElement>) => {
    if (e.button !== 0 || maximized) return;
    e.preventDefault();
    e.stopPropagation();
    const start = geo;
    follow(e, (dx, dy) => {
      const size = resizedFrame(start.width, start.height, dx, dy, minWidth, minHeight);
      setGeo((g) => ({ ...g, ...size }));
    });
  };

  const toggleMaximize = () => {
    if (native) onMaximize?.();
    setMaximized((m) => !m);
  };

  const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.key === 'Escape') onClose();
  };

  const drag = native ? { [DRAG_REGION_ATTR]: '' } : {};
  const style = native || maximized
    ? undefined
    : { left: geo.x, top: geo.y, width: geo.width, height: geo.height };
  let cls = 'dframe';
  if (native) cls += ' native';
  else if (maximized) cls += ' maximized';
  if (className) cls += ' ' + className;

  return (
    <div ref={rootRef} role="dialog" aria-label={title} className={cls} style={style} tabIndex={-1} onKeyDown={onKeyDown}>
      <div className="dframe-strip" {...drag} onPointerDown={startMove}>
        <div className="dframe-controls">
          {onMinimize ? <FrameButton label="Minimize" icon="minimize" onClick={onMinimize} /> : null}
          {maximizable ? (
            <FrameButton
              label={maximized ? 'Restore' : 'Maximize'}
              icon="maximize"
              onClick={toggleMaximize}
            />
          ) : null}
          <FrameButton label="Close" icon="close" onClick={onClose} className="dframe-close" />
        </div>
      </div>
      {heading ? (
        <div className="dframe-head" {...drag} onPointerDown={startMove}>
          <h2 className="dframe-title" {...drag}>
            {title}
          </h2>
        </div>
      ) : null}
      <div className="dframe-body">{children}</div>
      {resizable && !maximized && !native ? <div className="dframe-grip" aria-hidden="true" onPointerDown={startResize} /> : null}
    </div>
  );
}

function FrameButton({ label, icon, onClick, className }: { label: string; icon: string; onClick: () => void; className?: string }) {
  return (
    <button type="button" className={`dframe-btn${className ? ' ' + className : ''}`} aria-label={label} title={label} onClick={onClick}>
      <Icon name={icon} size={14} />
    </button>
  );
}
