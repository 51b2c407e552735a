import { afterEach, describe, expect, it } from 'vitest';
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { StrictMode } from 'react';
import { chooseBackend } from './api/shared';
import { App } from './App';
import { LauncherStore } from './games';

// Unmounted before the page goes, so the stores' later work reaches no view.
afterEach(cleanup);

describe('App outside the shell', () => {
  it('starts signed out, then signs in on the preview account once', async () => {
    await chooseBackend();
    render(
      <StrictMode>
        <App />
      </StrictMode>,
    );
    const button = await screen.findByRole('button', { name: 'Log in with Tarnwick' }, { timeout: 15000 });
    fireEvent.click(button);
    expect(screen.getByRole('button', { name: 'Waiting for your browser...' })).toHaveProperty('disabled', true);
    // The signed-in window: the game page of the first game, and the account's name at home.
    expect(await screen.findAllByRole('img', { name: 'Brackenmoor' }, { timeout: 15000 })).toHaveLength(2);
    fireEvent.click(screen.getByRole('button', { name: 'HOME' }));
    expect((await screen.findByRole('heading', { level: 1 })).textContent).toMatch(/^Welcome back, \S+$/);
    expect(screen.queryByRole('button', { name: 'Log in with Tarnwick' })).toBeNull();
  }, 30_000);

  it("draws the sign-in card as it is when it is the window's first screen, and lets it rise in after a sign-out", async () => {
    // Runs after the test above: the page's start is done and its preview account is signed in.
    LauncherStore.getState().signOut();
    render(<App />);
    const card = () => document.querySelector('.login-card')!;
    expect(card().classList.contains('rise-in')).toBe(false);
    fireEvent.click(screen.getByRole('button', { name: 'Log in with Tarnwick' }));
    expect(await screen.findAllByRole('img', { name: 'Brackenmoor' }, { timeout: 15000 })).toHaveLength(2);
    LauncherStore.getState().signOut();
    expect((await screen.findByRole('heading', { name: 'Tarnwick Games' })).closest('.login-card')!.classList.contains('rise-in')).toBe(true);
  }, 30_000);
});
