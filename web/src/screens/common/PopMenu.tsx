// A menu of actions in a popover, opened from a button beside it: the product menu, the link
// bar's More menu and the game's Options menu.
import { useRef, type ReactNode, type RefObject } from 'react';
import { Icon, Popover, watchOutsidePress } from '../../ui';
import { menuKeyHandler, useFocusOnOpen } from './menuKeys';

export interface PopMenuEntry {
  label: string;
  icon?: string;
  external?: boolean;
  disabled?: boolean;
  title?: string;
  /** Draws a chevron: the entry opens a submenu. */
  opens?: boolean;
  onSelect?: () => void;
  onHover?: () => void;
}

export type PopMenuItem = PopMenuEntry | 'separator';

export interface PopMenuProps {
  open: boolean;
  onClose: () => void;
  trigger: RefObject<HTMLElement | null>;
  /** The element whose presses count as inside (the menu's own area). */
  area: RefObject<HTMLElement | null>;
  label: string;
  items: PopMenuItem[];
  className?: string;
  /** Drawn after the entries, inside the popover (a submenu). */
  children?: ReactNode;
}

export function PopMenu({ open, onClose, trigger, area, label, items, className, children }: PopMenuProps) {
  const list = useRef<HTMLDivElement>(null);
  watchOutsidePress(area, () => {
    if (open) onClose();
  });
  useFocusOnOpen(open, list);
  return (
    <Popover show={open}>
      <div ref={list} role="menu" aria-label={label} className={`menu pop-menu${className ? ' ' + className : ''}`} onKeyDown={menuKeyHandler(list, trigger, onClose)}>
        {items.map((item, i) =>
          item === 'separator' ? (
            <div key={`sep${i}`} className="menu-sep" role="separator" />
          ) : (
            <button
              key={item.label}
              type="button"
              role="menuitem"
              className={`menu-item${item.disabled ? ' disabled' : ''}`}
              aria-disabled={item.disabled || undefined}
              aria-haspopup={item.opens || undefined}
              title={item.title}
              onMouseEnter={item.onHover}
              onClick={() => {
                if (item.disabled) return;
                if (!item.opens) onClose();
                item.onSelect?.();
              }}
            >
              {item.icon ? <Icon name={item.icon} size={15} /> : null}
              <span className="menu-label">{item.label}</span>
              {item.external ? <Icon name="external" size={12} className="menu-external" /> : null}
              {item.opens ? <Icon name="chevronRight" size={14} className="menu-chevron" /> : null}
            </button>
          ),
        )}
        {children}
      </div>
    </Popover>
  );
}
