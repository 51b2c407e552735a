import type { CSSProperties } from 'react';

// The frame of the windows whose screens are still to come, on the shared design tokens.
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
