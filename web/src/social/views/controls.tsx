// Small controls the social views share.
import type { MouseEvent, ReactNode } from 'react';
import { Icon } from '../../ui';

/** A button shown as an icon: its label is both its accessible name and its tooltip. */
export function IconButton({
  label,
  icon,
  size = 16,
  className,
  disabled,
  title,
  onClick,
  children,
}: {
  label: string;
  icon?: string;
  size?: number;
  className?: string;
  disabled?: boolean;
  /** A tooltip other than the label. */
  title?: string;
  onClick?: (e: MouseEvent<HTMLButtonElement>) => void;
  children?: ReactNode;
}) {
  return (
    <button type="button" className={className} aria-label={label} title={title ?? label} disabled={disabled} onClick={onClick}>
      {icon ? <Icon name={icon} size={size} /> : null}
      {children}
    </button>
  );
}

/** A failure's text under a form; nothing without one. */
export function ErrorLine({ text }: { text: string | null }) {
  if (!text) return null;
  return (
    <p className="error-line" role="alert">
      {text}
    </p>
  );
}
