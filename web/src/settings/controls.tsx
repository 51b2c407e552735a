// The rows every settings section is built from. A control without a change handler is shown
// disabled, so a row that cannot act never looks as if it could.
import { useId, type ReactNode } from 'react';
import { Icon } from '../ui/Icon';

export function InfoDot({ text }: { text: string }) {
  return (
    <span className="set-info" tabIndex={0} role="img" aria-label={text} title={text}>
      <Icon name="info" size={14} />
      <span className="set-tip" role="tooltip">
        {text}
      </span>
    </span>
  );
}

export function SectionHeading({ children }: { children: ReactNode }) {
  return <h3 className="set-heading">{children}</h3>;
}

export interface SettingCheckProps {
  label: string;
  checked: boolean;
  onChange?: (checked: boolean) => void;
  info?: string;
  sub?: boolean;
  off?: boolean;
}

export function SettingCheck({ label, checked, onChange, info, sub, off }: SettingCheckProps) {
  const disabled = !!off || !onChange;
  let cls = 'set-row set-check';
  if (sub) cls += ' sub';
  if (off) cls += ' off';
  return (
    <div className={cls}>
      <label>
        <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange?.(e.target.checked)} />
        <span>{label}</span>
      </label>
      {info ? <InfoDot text={info} /> : null}
    </div>
  );
}

export function SettingField({ label, children, info }: { label: string; children: ReactNode; info?: string }) {
  const id = useId();
  return (
    <div className="set-field" role="group" aria-labelledby={id}>
      <div className="set-field-label" id={id}>
        {label}
        {info ? <InfoDot text={info} /> : null}
      </div>
      {children}
    </div>
  );
}

export type SelectOption = string | { id: string; label: string };

export interface SettingSelectProps {
  label: string;
  value: string;
  options: readonly SelectOption[];
  onChange?: (value: string) => void;
}

const optionId = (o: SelectOption) => (typeof o === 'string' ? o : o.id);
const optionLabel = (o: SelectOption) => (typeof o === 'string' ? o : o.label);

export function SettingSelect({ label, value, options, onChange }: SettingSelectProps) {
  return (
    <SettingField label={label}>
      {/* Drawn by the page, not the toolkit: a themed box would keep the system's text colours. */}
      <div className="set-select-box">
        <select className="set-select" aria-label={label} value={value} disabled={!onChange} onChange={(e) => onChange?.(e.target.value)}>
          {options.map((o) => (
            <option key={optionId(o)} value={optionId(o)}>
              {optionLabel(o)}
            </option>
          ))}
        </select>
        <Icon name="chevronDown" size={14} className="set-select-chevron" />
      </div>
    </SettingField>
  );
}

export interface SettingRadioProps {
  name: string;
  label: string;
  checked: boolean;
  onChange?: () => void;
  hint?: string;
  disabled?: boolean;
}

export function SettingRadio({ name, label, checked, onChange, hint, disabled }: SettingRadioProps) {
  const id = useId();
  const off = !!disabled || !onChange;
  return (
    <div className={off ? 'set-row set-radio off' : 'set-row set-radio'}>
      <input
        id={id}
        type="radio"
        name={name}
        checked={checked}
        disabled={off}
        aria-describedby={hint ? `${id}-hint` : undefined}
        onChange={() => onChange?.()}
      />
      <span className="set-radio-text">
        <label htmlFor={id}>{label}</label>
        {hint ? (
          <small className="set-hint" id={`${id}-hint`}>
            {hint}
          </small>
        ) : null}
      </span>
    </div>
  );
}

export function SettingRange({ label, value, onChange }: { label: string; value: number; onChange?: (value: number) => void }) {
  return (
    <input
      type="range"
      className="set-range"
      min={0}
      max={100}
      step={1}
      aria-label={label}
      value={value}
      disabled={!onChange}
      onChange={(e) => onChange?.(Number(e.target.value))}
    />
  );
}

/** A short line under a control, read out when it changes. */
export function SettingNote({ text, className }: { text: string; className?: string }) {
  if (!text) return null;
  return (
    <p className={className ? `set-note ${className}` : 'set-note'} role="status">
      {text}
    </p>
  );
}
