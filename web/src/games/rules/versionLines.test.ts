import { describe, expect, it } from 'vitest';
import type { GameInfo, VersionLine } from '../../api/records';
import { DEFAULT_GAME_PREFS, DEFAULT_PREFS } from '../../prefs/prefs';
import { availabilityText, gameLanguages, languageChoice, languageName } from './languages';
import { autoUpdateAllowed, hoursLength, inUpdateHours, newItems, playPausePlan, type DownloadItem } from './updatePolicy';
import {
  buildChannel,
  chosenLine,
  closedProgramsNotice,
  gameOfKey,
  lineChannel,
  splitInstallKey,
  unplayableText,
  versionLineLabel,
  visibleLines,
} from './versionLines';

const line = (over: Partial<VersionLine>): VersionLine => ({
  id: 'beta',
  name: 'Closed Beta',
  group: 'beta',
  channel: 'beta',
  allowed: true,
  version: '0.9.1',
  release: null,
  releasedOn: null,
  playable: false,
  kind: 'beta',
  buildString: null,
  ...over,
});

describe('version lines', () => {
  it('splits an install key at its first dot', () => {
    expect(splitInstallKey('cf1')).toEqual({ gameId: 'cf1', track: 'main' });
    expect(splitInstallKey('cf1.v1.0.4')).toEqual({ gameId: 'cf1', track: 'v1.0.4' });
  });

  it('labels a line by kind and build, and says when it cannot be played', () => {
    expect(versionLineLabel(line({ buildString: '0.9.1.31337' }))).toBe('Beta · 0.9.1.31337, not playable yet');
    expect(versionLineLabel(line({ kind: 'release', group: 'archive', version: null, playable: true }))).toBe('Release');
  });

  it('a stored track that is no longer allowed reads as the main line', () => {
    const lines = [line({ id: 'main', group: 'main', allowed: true }), line({ allowed: false })];
    expect(chosenLine(lines, 'beta')).toBe('main');
    expect(chosenLine(lines, undefined)).toBe('main');
    expect(chosenLine([lines[0], line({})], 'beta')).toBe('beta');
    expect(visibleLines(lines).map((l) => l.id)).toEqual(['main']);
  });

  it.each([
    ['beta', 'beta'],
    ['Beta', null],
    ['v1-0', 'v1-0'],
    ['v' + '1'.repeat(31), null],
  ])('a line on channel %j builds from %j', (channel, expected) => {
    expect(lineChannel('cf1.beta', [line({ channel })])).toBe(expected);
  });

  it('falls back to the stored channel choice when the line has no usable channel', () => {
    const prefs = { ...DEFAULT_PREFS, games: { 'cf1.beta': { ...DEFAULT_GAME_PREFS, channel: 'test' as const } } };
    expect(buildChannel('cf1.beta', { cf1: [line({ channel: 'Beta' })] }, prefs)).toBe('test');
    expect(buildChannel('cf1.beta', { cf1: [line({})] }, prefs)).toBe('beta');
    expect(buildChannel('cf1', {}, { ...prefs, games: { cf1: { ...DEFAULT_GAME_PREFS, channel: 'pre' } } })).toBe('live');
    // A track named like a prototype member is an ordinary track.
    expect(buildChannel('constructor', { constructor: [] }, DEFAULT_PREFS)).toBe('live');
  });

  it('a main key is always playable; a line key says why not', () => {
    expect(unplayableText('cf1', [])).toBeNull();
    expect(unplayableText('cf1.beta', [line({})])).toBe(
      'Closed Beta cannot be played yet: its game server is still to come. It installs and stays up to date.',
    );
    expect(unplayableText('cf1.gone', [])).toMatch(/^This version cannot be played yet/);
    expect(unplayableText('cf1.beta', [line({ playable: true })])).toBeNull();
  });

  it('a line key is a game of its own once its line is known', () => {
    const cf1 = { id: 'cf1', name: 'Cairnfall 1', version: '1.0.4', installSizeBytes: 9, news: [{}] } as unknown as GameInfo;
    const release = { game: 'cf1', channel: 'beta', version: '0.9.2', publishedAt: '', goLiveAt: null, totalBytes: 31 };
    const versions = { cf1: [line({ release })] };
    expect(gameOfKey([cf1], versions, 'cf1')).toBe(cf1);
    expect(gameOfKey([cf1], versions, 'cf1.beta')).toMatchObject({ id: 'cf1.beta', name: 'Closed Beta', version: '0.9.2', installSizeBytes: 31, news: [] });
    expect(gameOfKey([cf1], versions, 'cf1.launch')).toBeUndefined();
  });

  it.each([
    [['Cairnfall', 'Lanternhall', 'Cairnfall', 'Notepad'], 'Closed Cairnfall and Lanternhall before starting Cairnfall 1.'],
    [['Lanternhall'], 'Closed Lanternhall before starting Cairnfall 1.'],
    [[], null],
    ['Lanternhall', null],
  ])('closedProgramsNotice(%j)', (answer, notice) => {
    expect(closedProgramsNotice(answer)).toBe(notice);
  });
});

describe('update policy', () => {
  const at = (hh: number, mm: number) => new Date(2025, 0, 1, hh, mm);

  it.each([
    ['22:00', '02:00', at(23, 30), true],
    ['22:00', '02:00', at(1, 59), true],
    ['22:00', '02:00', at(2, 0), false],
    ['22:00', '02:00', at(21, 59), false],
    ['05:00', '05:00', at(12, 0), true],
    ['02:00', '05:00', at(5, 0), false],
    ['x', '05:00', at(0, 0), true],
  ])('from %s to %s at %s', (from, to, now, inside) => {
    expect(inUpdateHours(true, from, to, now)).toBe(inside);
  });

  it('the hours are ignored when switched off; their length wraps midnight', () => {
    expect(inUpdateHours(false, '02:00', '05:00', at(12, 0))).toBe(true);
    expect([hoursLength('02:00', '05:00'), hoursLength('05:00', '05:00'), hoursLength('22:00', '02:30')]).toEqual([3, 24, 4.5]);
  });

  const facts = { policy: 'recent', gamePolicyOn: true, playedRecently: true, windowOk: true, gameRunning: false, pauseOnLaunch: true };
  it.each([
    [{}, true],
    [{ policy: 'never' }, false],
    [{ policy: 'perGame', playedRecently: false }, true],
    [{ policy: 'recent', playedRecently: false }, false],
    [{ policy: 'recentPre', playedRecently: false }, false],
    [{ gameRunning: true }, false],
    [{ gameRunning: true, pauseOnLaunch: false }, true],
    [{ windowOk: false }, false],
    [{ gamePolicyOn: false, policy: 'perGame' }, false],
  ])('autoUpdateAllowed with %j', (over, allowed) => {
    expect(autoUpdateAllowed({ ...facts, ...over })).toBe(allowed);
  });

  it('the first load counts nothing as new', () => {
    expect(newItems(null, [{ id: 'a' }])).toEqual([]);
    expect(newItems(['a'], [{ id: 'a' }, { id: 'b' }])).toEqual([{ id: 'b' }]);
  });

  const items: DownloadItem[] = [
    { game: 'bm', kind: 'stage', phase: 'downloading' },
    { game: 'cf1', kind: 'install', phase: 'updating' },
    { game: 'x', kind: 'install', phase: 'paused', pausedBy: 'user' },
    { game: 'y', kind: 'install', phase: 'paused', pausedBy: 'game' },
    { game: 'bm', kind: 'stage', phase: 'paused', pausedBy: 'game' },
  ];

  it('pre-release downloads pause for play even without pauseOnLaunch; only what the game paused resumes', () => {
    expect(playPausePlan(true, items, false).pause.map((i) => i.kind + ':' + i.game)).toEqual(['stage:bm']);
    expect(playPausePlan(true, items, true).pause.map((i) => i.kind + ':' + i.game)).toEqual(['stage:bm', 'install:cf1']);
    expect(playPausePlan(false, items, true)).toEqual({ pause: [], resume: [items[3], items[4]] });
  });
});

describe('languages', () => {
  it.each([
    ['cf1', 'es-419', 'esMX'],
    ['cf1', 'es', 'esES'],
    ['cf1', 'zh-Hant-HK', 'zhTW'],
    ['cf1', 'zh-CN', 'zhCN'],
    ['cf1', 'nl-NL', 'enUS'],
    ['brackenmoor', 'fr-FR', 'en'],
  ])('%s with the system language %s speaks %s', (key, system, code) => {
    expect(languageChoice(key, null, system)).toEqual({ text: code, voice: code });
  });

  it.each([
    ['cf1', 'pt-PT', 'ptBR'],
    ['cf1', 'es_ES', 'esES'],
    ['cf1', 'ES-MX', 'esMX'],
    ['cf1', 'zh-TW', 'zhTW'],
    ['cf1', 'zh-Hans-MO', 'zhTW'],
    ['cf1', 'zh-SG', 'zhCN'],
    ['cf1', '', 'enUS'],
    ['cf1.beta', 'de-DE', 'en'],
    ['cf1.v1-28', 'ja', 'en'],
  ])('%s maps the system language %j to %s', (key, system, code) => {
    expect(languageChoice(key, null, system)).toEqual({ text: code, voice: code });
  });

  it('a stored choice the key does not offer gives way to the system language', () => {
    expect(languageChoice('cf1', { ...DEFAULT_GAME_PREFS, textLang: 'en', spokenLang: 'deDE' }, 'fr')).toEqual({ text: 'frFR', voice: 'deDE' });
  });

  it('names a code by its own words, an unknown code by itself, and never by an inherited member', () => {
    expect(['en', 'esMX', 'jaJP', 'zhTW', 'xxYY', 'constructor'].map(languageName)).toEqual([
      'English',
      'Español (AL)',
      '日本語',
      '繁體中文',
      'xxYY',
      'constructor',
    ]);
    expect(gameLanguages('toString')).toEqual({ text: ['en'], speech: ['en'] });
  });

  it.each([
    ['brackenmoor', 'Brackenmoor', 'Brackenmoor is available in English for text and voice.'],
    ['cf1', 'Cairnfall 1', 'Cairnfall 1 is available in 13 languages for text and voice, all in the game files.'],
    ['cf1.beta', 'Closed Beta', 'Closed Beta is available in English for text and voice.'],
  ])('the availability sentence of %s', (key, name, sentence) => {
    expect(availabilityText(key, name)).toBe(sentence);
  });
});
