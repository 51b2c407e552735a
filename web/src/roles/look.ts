import type { CSSProperties } from 'react';

// Plain looks for the start views until the shared styles arrive.
export const frame: CSSProperties = {
  minHeight: '100vh',
  margin: 0,
  padding: 32,
  boxSizing: 'border-box',
  background: '#15171c',
  color: '#e8e9ee',
  fontFamily: "'Noto Sans', system-ui, sans-serif",
  display: 'flex',
  flexDirection: 'column',
  alignItems: 'center',
  justifyContent: 'center',
  gap: 12,
  textAlign: 'center',
};

export const button: CSSProperties = {
  padding: '10px 24px',
  border: 'none',
  borderRadius: 6,
  background: '#f07e0f',
  color: '#fff',
  fontSize: 15,
  fontWeight: 600,
  cursor: 'pointer',
  minWidth: 240,
};

export const muted: CSSProperties = { color: '#9aa0ad', fontSize: 14, maxWidth: 360 };

export const linkButton: CSSProperties = {
  background: 'none',
  border: 'none',
  color: '#f3a35a',
  cursor: 'pointer',
  fontSize: 14,
  padding: 0,
  margin: '0 8px',
};
