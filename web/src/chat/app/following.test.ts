import { describe, expect, it } from 'vitest';
import { stillFollowing } from './following';

// A view of 400 px; where the list was at the last scroll is 1000 unless a case says otherwise.
describe('stillFollowing', () => {
  const cases: Array<[string, boolean, number, { scrollTop: number; scrollHeight: number }, boolean]> = [
    ['at the bottom', true, 1000, { scrollTop: 1000, scrollHeight: 1400 }, true],
    ['a picture grew the list after its own scroll down', true, 1000, { scrollTop: 1000, scrollHeight: 1600 }, true],
    ['the reader moved up a little, still near the bottom', true, 1000, { scrollTop: 970, scrollHeight: 1400 }, true],
    ['the reader moved up', true, 1000, { scrollTop: 600, scrollHeight: 1400 }, false],
    ['the reader moved up while a picture grew the list', true, 1000, { scrollTop: 990, scrollHeight: 1600 }, false],
    ['a reader above the bottom moved down, not to it', false, 300, { scrollTop: 600, scrollHeight: 1400 }, false],
    ['older messages came in above a reader who was up', false, 300, { scrollTop: 900, scrollHeight: 2000 }, false],
    ['a reader above the bottom went back down to it', false, 300, { scrollTop: 990, scrollHeight: 1400 }, true],
    ['the list got shorter under a following reader', true, 1000, { scrollTop: 200, scrollHeight: 600 }, true],
  ];
  it.each(cases)('%s', (_, following, lastTop, place, expected) => {
    expect(stillFollowing(following, lastTop, { ...place, clientHeight: 400 })).toBe(expected);
  });
});
