import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { Icon } from './Icon';
import { watchOutsidePress } from './overlay';
import { Popover } from './Popover';
import './ui.css';

export interface DropdownOption {
  id: string;
  label: string;
}

export interface DropdownProps {
  value: string;
  options: DropdownOption[];
  onChange: (id: string) => void;
  width?: number | string;
  /** Accessible name of the button and of its list. */
  label: string;
  listClassName?: string;
}

/** A select box whose list opens in a popover. */
export function Dropdown({ value, options, onChange, width, label, listClassName }: DropdownProps) {
  const [open, setOpen] = useState(false);
  const rootRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const found = options.findIndex((o) => o.id === value);
  const index = found >= 0 ? found : 0;
  const current = options[index];

  watchOutsidePress(rootRef, () => setOpen(false));

  useEffect(() => {
    if (!open) return;
    // Capture on the window runs before every other key handler, so a dialog around the
    // list never sees this Escape.
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopImmediatePropagation();
      setOpen(false);
    };
    window.addEventListener('keydown', onKey, true);
    const frame = requestAnimationFrame(() => {
      listRef.current?.querySelector('[aria-selected="true"]')?.scrollIntoView({ block: 'nearest' });
    });
    return () => {
      window.removeEventListener('keydown', onKey, true);
      cancelAnimationFrame(frame);
    };
  }, [open]);

  const onButtonKey = (e: KeyboardEvent<HTMLButtonElement>) => {
    if (open || (e.key !== 'ArrowDown' && e.key !== 'ArrowUp')) return;
    e.preventDefault();
    const next = Math.min(Math.max(index + (e.key === 'ArrowDown' ? 1 : -1), 0), options.length - 1);
    if (next !== index && options[next]) onChange(options[next].id);
  };

  const choose = (id: string) => {
    onChange(id);
    setOpen(false);
  };

  return (
    <div ref={rootRef} className={open ? 'dropdown open' : 'dropdown'} style={width !== undefined ? { width } : undefined}>
      <button
        type="button"
        className="dropdown-button"
        aria-label={label}
        aria-haspopup="listbox"
        aria-expanded={open}
        onClick={() => setOpen((o) => !o)}
        onKeyDown={onButtonKey}
      >
        <span className="dropdown-value">{current?.label ?? ''}</span>
        <Icon name="chevronDown" size={14} className="dropdown-chevron" />
      </button>
      <Popover show={open}>
        <div
          ref={listRef}
          role="listbox"
          aria-label={label}
          className={`menu dropdown-list${listClassName ? ' ' + listClassName : ''}`}
        >
          {options.map((o, i) => (
            <div
              key={o.id}
              role="option"
              aria-selected={i === index}
              className={i === index ? 'menu-item dropdown-option selected' : 'menu-item dropdown-option'}
              onClick={() => choose(o.id)}
            >
              <span className="dropdown-option-label">{o.label}</span>
              {i === index ? <Icon name="check" size={14} className="dropdown-check" /> : null}
            </div>
          ))}
        </div>
      </Popover>
    </div>
  );
}
