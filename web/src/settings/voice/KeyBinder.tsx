import { useEffect, useState } from 'react';
import { Icon } from '../../ui/Icon';
import { isBindableKey, keyLabel } from './keys';

export interface KeyBinderProps {
  label: string;
  value: string;
  onChange: (code: string) => void;
  off?: boolean;
}

/** A button that takes the next key pressed as the binding. */
export function KeyBinder({ label, value, onChange, off }: KeyBinderProps) {
  const [capturing, setCapturing] = useState(false);
  const taking = capturing && !off;

  useEffect(() => {
    if (!taking) return;
    // Capture on the window runs before every other handler, and the key goes no further: an
    // Escape here ends the capture and never closes the dialog around it.
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopImmediatePropagation();
      if (e.code === 'Escape' || e.key === 'Escape') {
        setCapturing(false);
      } else if (e.code === 'Delete' || e.code === 'Backspace') {
        onChange('');
        setCapturing(false);
      } else if (isBindableKey(e.code)) {
        onChange(e.code);
        setCapturing(false);
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [taking, onChange]);

  return (
    <div className={off ? 'set-field set-key off' : 'set-field set-key'}>
      <div className="set-field-label">{label}</div>
      <div className="set-inline">
        <button
          type="button"
          className={taking ? 'set-key-button capturing' : 'set-key-button'}
          aria-label={label}
          disabled={off}
          onClick={() => setCapturing(true)}
        >
          <Icon name="keyboard" size={16} />
          <span>{taking ? 'Press a key...' : value ? keyLabel(value) : 'Click to set'}</span>
        </button>
        {value && !taking ? (
          <button type="button" className="set-link" disabled={off} onClick={() => onChange('')}>
            Clear
          </button>
        ) : null}
      </div>
    </div>
  );
}
