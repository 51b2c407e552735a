// The three regions; only Europe is open for now, and choosing changes nothing: the region shown
// comes from the game's presentation.
import { forwardRef, type KeyboardEventHandler } from 'react';
import { Icon } from '../../ui';

const REGIONS = ['Americas', 'Europe', 'Asia'] as const;

export const RegionList = forwardRef<HTMLDivElement, { region: string; className?: string; onKeyDown?: KeyboardEventHandler<HTMLDivElement> }>(
  function RegionList({ region, className, onKeyDown }, ref) {
    return (
      <div ref={ref} role="listbox" aria-label="Region" className={`menu region-list${className ? ' ' + className : ''}`} onKeyDown={onKeyDown}>
        {REGIONS.map((r) => {
          const open = r === 'Europe';
          return (
            <button
              key={r}
              type="button"
              role="option"
              aria-selected={r === region}
              aria-disabled={!open || undefined}
              title={open ? undefined : 'Only Europe for now'}
              className={`menu-item${open ? '' : ' disabled'}${r === region ? ' selected' : ''}`}
            >
              <Icon name="globe" size={15} />
              <span className="menu-label">{r}</span>
              {r === region ? <Icon name="check" size={14} className="dropdown-check" /> : null}
            </button>
          );
        })}
      </div>
    );
  },
);
