import type { CSSProperties } from 'react';

// The start views' frame, on the shared design tokens.
export const frame: CSSProperties = {
  minHeight: '100vh',
  margin: 0,
  padding: 32,
  boxSizing: 'border-box',
  background: 'var(--tw-page)',
  color: 'var(--tw-text)',
  fontFamily: 'var(--tw-font-body)',
  display: 'flex',
  flexDirection: 'column',
  alignItems: 'center',
  justifyContent: 'center',
  gap: 12,
  textAlign: 'center',
};

export const wide: CSSProperties = { minWidth: 280 };

export const muted: CSSProperties = { color: 'var(--tw-text-2)', fontSize: 14, maxWidth: 360 };

export const linkButton: CSSProperties = {
  background: 'none',
  border: 'none',
  color: 'var(--tw-link)',
  cursor: 'pointer',
  fontSize: 14,
  padding: 0,
  margin: '0 8px',
};

/** The sign-in card: a narrow centred column. */
export const card: CSSProperties = {
  width: 360,
  display: 'flex',
  flexDirection: 'column',
  alignItems: 'stretch',
  gap: 12,
};
