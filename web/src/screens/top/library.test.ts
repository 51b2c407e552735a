import { describe, expect, it } from 'vitest';
import type { GameInfo } from '../../api/records';
import type { InstallState } from '../../games/types';
import { countdownText, checkWaitMs } from '../action/checkCountdown';
import { filterGames, hiddenGames, libraryLabel, searchGames, sortGames, type LibraryFilter } from './library';

const st = (phase: InstallState['phase'], progress = 0): InstallState => ({ phase, progress, speed: 0, totalBytes: 1 });

describe('libraryLabel', () => {
  it.each([
    [undefined, ''],
    [st('not_installed'), 'Not installed'],
    [st('downloading', 0.424), 'Installing 42%'],
    [st('downloading', 0.425), 'Installing 43%'],
    [st('paused', 0.999), 'Paused 100%'],
    [st('updating', 0.1), 'Updating 10%'],
    [st('update_available'), 'Update available'],
    [st('verifying', 0.5), 'Checking files 50%'],
    [st('launching'), 'Launching'],
    [st('playing'), 'Playing'],
    [st('uninstalling'), 'Uninstalling'],
    [st('installed'), 'Installed'],
    [st('moving', 0.3), 'Installed'],
    [st('downloading', Number.NaN), 'Installing 0%'],
  ])('%j reads %j', (state, text) => {
    expect(libraryLabel(state)).toBe(text);
  });
});

const game = (id: string, name: string, extra: Partial<GameInfo> = {}): GameInfo => ({
  id,
  name,
  access: true,
  status: 'live',
  version: '1',
  installSizeBytes: 1,
  art: {},
  news: [],
  ...extra,
});

describe('library filters, search and sort', () => {
  const bm = game('brackenmoor', 'Brackenmoor');
  const cf = game('cf1', 'Cairnfall 1');
  const locked = [game('ashfall', 'Ashfall Depths', { access: false, art: { hero: '/a.svg' } }), game('bare', 'Bare', { access: false })];
  const facts = (showHidden: boolean) => ({
    games: [bm, cf],
    hidden: hiddenGames(locked, showHidden),
    install: { brackenmoor: st('installed'), cf1: st('paused') },
    favorites: ['cf1'],
  });

  it.each([
    ['mine', true, ['brackenmoor', 'cf1']],
    ['installed', true, ['brackenmoor']],
    ['favorites', true, ['cf1']],
    ['all', true, ['brackenmoor', 'cf1', 'ashfall']],
    ['all', false, ['brackenmoor', 'cf1']],
    ['Shooters', true, ['brackenmoor', 'cf1']],
    ['invite', true, ['ashfall']],
    ['invite', false, []],
  ] as Array<[LibraryFilter, boolean, string[]]>)('%s (hidden shown: %s) lists %j', (filter, show, ids) => {
    expect(filterGames(filter, facts(show)).map((g) => g.id)).toEqual(ids);
  });

  it('searches the trimmed, lower-cased text in the name', () => {
    expect(searchGames([bm, cf], '  FALL ').map((g) => g.id)).toEqual(['cf1']);
    expect(searchGames([bm, cf], 'zzz')).toEqual([]);
  });

  it('sorts by last played, never played last and by name among themselves', () => {
    const list = [game('c', 'Cinder'), game('a', 'Alder'), game('b', 'Bramble'), game('d', 'Dusk')];
    expect(sortGames(list, 'played', { d: 5, b: 9 }).map((g) => g.id)).toEqual(['b', 'd', 'a', 'c']);
    expect(sortGames(list, 'name', { d: 5 }).map((g) => g.id)).toEqual(['a', 'b', 'c', 'd']);
  });
});

describe('check countdown', () => {
  it.each([
    [null, 5000, 0, ''],
    [0, 0, 60_000, ' (1:00)'],
    [0, 1, 59_999, ' (1:00)'],
    [0, 1000, 59_000, ' (0:59)'],
    [0, 50_500, 9500, ' (0:10)'],
    [0, 59_001, 999, ' (0:01)'],
    [0, 60_000, 0, ''],
    [0, 120_000, 0, ''],
  ])('a status at %s seen at %s waits %s ms: %j', (at, clock, wait, text) => {
    expect(checkWaitMs(at, clock)).toBe(wait);
    expect(countdownText(checkWaitMs(at, clock))).toBe(text);
  });
});
