import { describe, expect, it } from 'vitest';
import { render } from '@testing-library/react';
import { App } from './App';

describe('App', () => {
  it('renders the product name', () => {
    const { getByRole } = render(<App />);
    expect(getByRole('heading').textContent).toBe('Tarnwick');
  });
});
