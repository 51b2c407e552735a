// On the page of one of the two games the friends list plays a "game look": every row's picture
// blends into the friend's picture in that game, on and off in a slow cycle.
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { LauncherStore } from '../../games';
import { prefersReducedMotion } from '../../styles/motion';
import { useFrameDrawn } from '../../ui/frameDrawn';
import { DEFAULT_GAME_PICTURE } from '../../ui/portraits';
import namecardDefault from '../art/namecard-default.svg';

export type LookId = 'bm' | 'cf1';

export const LOOK_FIRST_MS = 350;
export const LOOK_PERIOD_MS = 6300;
export const LOOK_FADE_MS = 1400;
export const LOOK_EASE = 'cubic-bezier(0.37, 0, 0.63, 1)';

export const LOOK_GAME: Record<LookId, string> = { bm: 'brackenmoor', cf1: 'cf1' };
export { DEFAULT_GAME_PICTURE, namecardDefault as DEFAULT_NAMECARD };

export function lookOf(tab: string, gameId: string | null): LookId | null {
  if (tab !== 'game') return null;
  if (gameId === 'brackenmoor') return 'bm';
  if (gameId === 'cf1') return 'cf1';
  return null;
}

/**
 * The look of the page shown, from the friends column's first drawn frame on. Until its first
 * switch the look shows nothing but its pictures, which are transparent; yet every picture asked
 * for is read and built (an SVG as a document of its own) on the page's main thread before that
 * thread draws its next frame, and the window's first frame needs none of them.
 */
export function useLook(): LookId | null {
  const look = useStore(LauncherStore, (s) => lookOf(s.tab, s.gameId));
  return useFrameDrawn() ? look : null;
}

/** Off, on after 350 ms, then switching every 6.3 s (twice that with reduced motion). */
export function useLookCycle(look: LookId | null): boolean {
  const [on, setOn] = useState(false);
  useEffect(() => {
    setOn(false);
    if (!look) return;
    const period = prefersReducedMotion() ? LOOK_PERIOD_MS * 2 : LOOK_PERIOD_MS;
    let interval: ReturnType<typeof setInterval> | null = null;
    const first = setTimeout(() => {
      setOn(true);
      interval = setInterval(() => setOn((v) => !v), period);
    }, LOOK_FIRST_MS);
    return () => {
      clearTimeout(first);
      if (interval) clearInterval(interval);
    };
  }, [look]);
  return on;
}

export interface RowArt {
  icon: string;
  namecard: string | null;
}

export function rowArt(look: LookId, games: Record<string, { iconUrl: string | null; namecardUrl: string | null } | undefined> | null | undefined): RowArt {
  const entry = games && Object.hasOwn(games, LOOK_GAME[look]) ? games[LOOK_GAME[look]] : undefined;
  return {
    icon: entry?.iconUrl || DEFAULT_GAME_PICTURE,
    namecard: look === 'bm' ? entry?.namecardUrl || namecardDefault : null,
  };
}

export function rowLookClass(look: LookId | null, on: boolean): string {
  if (!look) return '';
  return ` has-look look-${look}${on ? ' gl-on' : ''}`;
}

export function rowDelay(index: number): string {
  return `${Math.min(Math.max(0, index) * 45, 540)}ms`;
}
