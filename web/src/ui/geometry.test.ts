import { describe, expect, it } from 'vitest';
import { placementShift, type Box } from './placement';
import { centredFramePosition, clampFramePosition, resizedFrame } from './frameGeometry';
import { containsThroughPopovers, registerLayer, unregisterLayer } from './overlay';

const W = 1000;
const H = 640;
const box = (left: number, top: number, width: number, height: number): Box => ({ left, top, width, height });

describe('placementShift', () => {
  // A 200 x 30 button container at the given top; popover boxes open below it (top + 34).
  it.each([
    ['fits below: stays', box(100, 100, 200, 30), box(100, 134, 200, 150), { dx: 0, dy: 0 }],
    // Below would end at 634 + 150 > 634: mirrored above the button, same 4 px gap.
    ['near the bottom: mirrored upward', box(100, 600, 200, 30), box(100, 634, 200, 150), { dx: 0, dy: -188 }],
    // Opened above (ends above the container's middle), leaving the top: mirrored below.
    ['above and off the top: mirrored downward', box(100, 20, 200, 30), box(100, -134, 200, 150), { dx: 0, dy: 188 }],
    // Too tall for either side: clamped to the window, 6 px from the top.
    ['too tall for both sides: clamped', box(100, 300, 200, 30), box(100, 334, 200, 700), { dx: 0, dy: -328 }],
    ['off the right edge: clamped horizontally', box(900, 100, 90, 30), box(900, 134, 200, 100), { dx: -106, dy: 0 }],
    ['off the left edge: clamped to 6', box(-50, 100, 90, 30), box(-50, 134, 200, 100), { dx: 56, dy: 0 }],
    ['wider than the window: left at 6', box(10, 100, 90, 30), box(10, 134, 1200, 100), { dx: -4, dy: 0 }],
  ])('%s', (_name, container, popover, expected) => {
    expect(placementShift(popover, container, W, H)).toEqual(expected);
  });

  it('clamps instead of mirroring when the mirrored box would leave the window', () => {
    // Below ends at 644 (> 634); mirrored it would start at -14: clamped to 640 - 6 - 310.
    expect(placementShift(box(10, 334, 100, 310), box(10, 300, 100, 30), W, H)).toEqual({ dx: 0, dy: 324 - 334 });
  });
});

describe('clampFramePosition', () => {
  it.each([
    ['inside: unchanged', 100, 50, { x: 100, y: 50 }],
    ['far left: 80 px stay visible', -5000, 50, { x: 80 - 400, y: 50 }],
    ['far right: 80 px stay visible', 5000, 50, { x: W - 80, y: 50 }],
    ['above the top: pinned to 0', 100, -40, { x: 100, y: 0 }],
    ['far down: the 32 px title strip stays', 100, 5000, { x: 100, y: H - 32 }],
  ])('%s', (_name, x, y, expected) => {
    expect(clampFramePosition(x, y, 400, W, H)).toEqual(expected);
  });

  it('centres a frame without a position and never places it above the top', () => {
    expect(centredFramePosition(401, 301, W, H)).toEqual({ x: 300, y: 170 });
    expect(centredFramePosition(400, 900, W, H)).toEqual({ x: 300, y: 0 });
  });

  it('never resizes below the minimum', () => {
    expect(resizedFrame(400, 300, -500, -500, 200, 160)).toEqual({ width: 200, height: 160 });
    expect(resizedFrame(400, 300, 30, 40, 200, 160)).toEqual({ width: 430, height: 340 });
  });
});

describe('containsThroughPopovers', () => {
  it('follows popover layers back to their anchors, through nested popovers', () => {
    document.body.innerHTML = `
      <div id="menu"><span id="a1"></span></div>
      <div id="l1"><div id="list"><span id="a2"></span></div></div>
      <div id="l2"><div id="inner"></div></div>
      <div id="elsewhere"></div>
      <div id="l3"><div id="stray"></div></div>`;
    const $ = (id: string) => document.getElementById(id)!;
    registerLayer($('l1'), $('a1'));
    registerLayer($('l2'), $('a2'));
    registerLayer($('l3'), $('elsewhere'));
    expect(containsThroughPopovers($('menu'), $('list'))).toBe(true);
    expect(containsThroughPopovers($('menu'), $('inner'))).toBe(true);
    expect(containsThroughPopovers($('menu'), $('elsewhere'))).toBe(false);
    expect(containsThroughPopovers($('menu'), $('stray'))).toBe(false);
    unregisterLayer($('l2'));
    expect(containsThroughPopovers($('menu'), $('inner'))).toBe(false);
  });

  it('ends on a layer anchored inside itself', () => {
    document.body.innerHTML = `<div id="c"></div><div id="l"><span id="a"></span><i id="t"></i></div>`;
    const $ = (id: string) => document.getElementById(id)!;
    registerLayer($('l'), $('a'));
    expect(containsThroughPopovers($('c'), $('t'))).toBe(false);
  });
});
