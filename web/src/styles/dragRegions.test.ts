import { afterEach, describe, expect, it, vi } from 'vitest';
import { installDragRegions, isDragStart } from './dragRegions';

afterEach(() => {
  document.body.innerHTML = '';
});

describe('drag regions', () => {
  it.each([
    ['the region itself', '#bar', 0, true],
    ['a title inside it', '#title', 0, true],
    ['a button inside it', '#btn-icon', 0, false],
    ['a field inside it', '#field', 0, false],
    ['an element marked data-no-drag', '#nodrag', 0, false],
    ['the secondary button', '#bar', 2, false],
    ['outside any region', '#outside', 0, false],
  ])('a press on %s', (_name, selector, button, expected) => {
    document.body.innerHTML = `
      <header id="bar" data-drag-region>
        <h1 id="title">Tarnwick</h1>
        <button><svg id="btn-icon"></svg></button>
        <input id="field">
        <div data-no-drag><span id="nodrag"></span></div>
      </header>
      <main id="outside"></main>`;
    expect(isDragStart(document.querySelector(selector), button)).toBe(expected);
  });

  it('asks the shell to move the window on a single press only, until stopped', () => {
    document.body.innerHTML = '<header id="bar" data-drag-region></header>';
    const start = vi.fn();
    const stop = installDragRegions(start);
    const bar = document.getElementById('bar')!;
    bar.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 1 }));
    bar.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 2 }));
    expect(start).toHaveBeenCalledTimes(1);
    stop();
    bar.dispatchEvent(new MouseEvent('mousedown', { bubbles: true, button: 0, detail: 1 }));
    expect(start).toHaveBeenCalledTimes(1);
  });
});
