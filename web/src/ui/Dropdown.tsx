import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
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
  // The option the keys are on while the list is open; Enter or Space chooses it.
  const [active, setActive] = useState(0);
  const idBase = useId();
  const rootRef = useRef<HTMLDivElement>(null);
  const listRef = useRef<HTMLDivElement>(null);
  const found = options.findIndex((o) => o.id === value);
  const index = found >= 0 ? found : 0;
  const current = options[index];

  watchOutsidePress(rootRef, () => setOpen(false));

  const activeRef = useRef(active);
  activeRef.current = active;
  const latest = useRef({ options, onChange });
  latest.current = { options, onChange };

  useEffect(() => {
    if (!open) return;
    setActive(index);
    // Capture on the window runs before every other key handler, so a dialog around the
    // list never sees this Escape.
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopImmediatePropagation();
        setOpen(false);
        return;
      }
      if (!rootRef.current?.contains(document.activeElement)) return;
      const count = latest.current.options.length;
      const move = (to: number) => {
        e.preventDefault();
        e.stopImmediatePropagation();
        setActive(Math.min(Math.max(to, 0), count - 1));
      };
      if (e.key === 'ArrowDown') move(activeRef.current + 1);
      else if (e.key === 'ArrowUp') move(activeRef.current - 1);
      else if (e.key === 'Home') move(0);
      else if (e.key === 'End') move(count - 1);
      else if (e.key === 'Enter' || e.key === ' ') {
        e.preventDefault();
        e.stopImmediatePropagation();
        const chosen = latest.current.options[activeRef.current];
        if (chosen) latest.current.onChange(chosen.id);
        setOpen(false);
      } else if (e.key === 'Tab') setOpen(false);
    };
    window.addEventListener('keydown', onKey, true);
    const frame = requestAnimationFrame(() => {
      listRef.current?.querySelector('[aria-selected="true"]')?.scrollIntoView({ block: 'nearest' });
    });
    return () => {
      window.removeEventListener('keydown', onKey, true);
      cancelAnimationFrame(frame);
    };
    // The list opens on the current value; later value changes do not move the keys.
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
        aria-activedescendant={open ? `${idBase}-${active}` : undefined}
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
              id={`${idBase}-${i}`}
              role="option"
              aria-selected={i === index}
              className={`menu-item dropdown-option${i === index ? ' selected' : ''}${open && i === active ? ' active' : ''}`}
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
