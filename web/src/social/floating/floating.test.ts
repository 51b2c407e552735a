import { describe, expect, it } from 'vitest';
import { createRailStore } from '../railStore';
import { clampFloatPosition, createFloatingStore, floatHeight } from './floatingStore';

function floating(view = { width: 1600, height: 900 }, column = 320) {
  return createFloatingStore({ view: () => view, columnWidth: () => column });
}

describe('floating windows', () => {
  it('three profiles cascade 24 px apart; opening the first again raises and restores it', () => {
    const f = floating();
    for (const id of ['a', 'b', 'c']) f.getState().open('profile', id);
    expect(f.getState().wins.map((w) => [w.x, w.y, w.z])).toEqual([
      [640, 72, 2],
      [664, 96, 3],
      [688, 120, 4],
    ]);
    f.getState().minimise('profile:a', true);
    f.getState().open('profile', 'a');
    expect(f.getState().wins[0]).toMatchObject({ min: false, z: 5 });
    expect(f.getState().wins).toHaveLength(3);
  });

  it('a friends-of window centres beside the docked column', () => {
    const f = floating({ width: 1600, height: 900 }, 320);
    f.getState().open('friendsOf', 'a');
    expect(f.getState().wins[0]).toMatchObject({ x: 400, y: 141 });
  });

  it('on a 1000 x 640 window a profile is 624 high at y 8; moves stay 8 px inside', () => {
    expect(floatHeight(700, 640)).toBe(624);
    const f = floating({ width: 1000, height: 640 });
    f.getState().open('profile', 'a');
    expect(f.getState().wins[0].y).toBe(8);
    f.getState().move('profile:a', 5000, -50);
    expect(f.getState().wins[0]).toMatchObject({ x: 1000 - 320 - 8, y: 8 });
    expect(clampFloatPosition(10.6, 20.4, 320, 700, 1600, 900)).toEqual({ x: 11, y: 20 });
    expect(clampFloatPosition(-40, 600, 320, 700, 300, 640)).toEqual({ x: 8, y: 8 });
  });
});

describe('the friends rail', () => {
  it('follows the 1408 px breakpoint unless the player collapsed it', () => {
    const r = createRailStore(1500, 1408);
    r.getState().resized(1300);
    expect(r.getState().collapsed).toBe(true);
    r.getState().toggle();
    expect(r.getState()).toMatchObject({ collapsed: false, stay: false });
    r.getState().resized(1500);
    r.getState().resized(1300);
    expect(r.getState().collapsed).toBe(true);
    const kept = createRailStore(1500, 1408);
    kept.getState().toggle();
    kept.getState().resized(1300);
    kept.getState().resized(1500);
    expect(kept.getState().collapsed).toBe(true);
    expect(createRailStore(1408, 1408).getState().collapsed).toBe(false);
  });
});
