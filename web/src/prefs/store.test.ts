import { describe, expect, it } from 'vitest';
import { DEFAULT_GAME_PREFS, DEFAULT_PREFS } from './prefs';
import { createPrefsStore, followPrefsOfOtherWindows, loadPrefs, PREFS_KEY, type PrefsStorage } from './store';

function memory(initial?: string): PrefsStorage & { writes: number; value: string | null } {
  return {
    value: initial ?? null,
    writes: 0,
    getItem() {
      return this.value;
    },
    setItem(_k, v) {
      this.writes++;
      this.value = v;
    },
  };
}

describe('loading', () => {
  it('no stored record gives the defaults and writes nothing', () => {
    const s = memory();
    const store = createPrefsStore(() => s);
    expect(store.getState().p).toEqual(DEFAULT_PREFS);
    expect(s.writes).toBe(0);
  });

  it.each([
    ['without v, start switches off', { startWithWindows: false, startMinimized: false }, true],
    ['v 1', { v: 1, startWithWindows: false, startMinimized: false }, true],
    ['v 2', { v: 2, startWithWindows: false, startMinimized: false }, false],
    ['v as a text', { v: '2', startWithWindows: false, startMinimized: false }, true],
  ])('a record %s loads the start switches as %s', (_what, stored, on) => {
    const p = loadPrefs(memory(JSON.stringify(stored)));
    expect(p.startWithWindows).toBe(on);
    expect(p.startMinimized).toBe(on);
    expect(p.v).toBe(2);
  });

  it.each([['{broken'], ['[1,2]'], ['"text"'], ['null']])('a stored %s reads as the defaults', (text) => {
    expect(loadPrefs(memory(text))).toEqual(DEFAULT_PREFS);
  });

  it('stored keys replace the defaults shallowly and unknown keys stay', () => {
    const p = loadPrefs(memory(JSON.stringify({ v: 2, games: { cf1: { channel: 'pre' } }, later: 1 })));
    expect(p.games).toEqual({ cf1: { ...DEFAULT_GAME_PREFS, channel: 'pre' } });
    expect((p as unknown as { later: number }).later).toBe(1);
    expect(p.soundVol).toBe(60);
  });

  it.each([
    ['a text where a switch belongs', { crashReports: 'false' }, { crashReports: true }],
    ['a choice outside its list', { autoUpdate: 'sometimes', onClose: 'minimise' }, { autoUpdate: 'recent', onClose: 'tray' }],
    ['a number where a text belongs', { hoursFrom: 2, installDir: 7 }, { hoursFrom: '02:00', installDir: '' }],
    ['a volume as text or out of range', { soundVol: '60', voiceOutVol: 150, voiceInVol: -1 }, { soundVol: 60, voiceOutVol: 80, voiceInVol: 80 }],
    ['null members', { startView: null, games: null, dismissed: null }, { startView: 'last', games: {}, dismissed: [] }],
    ['dismissed not a list of texts', { dismissed: ['repair', 3, null] }, { dismissed: ['repair'] }],
    ['games as a list', { games: [1] }, { games: {} }],
  ])('%s reads as the default', (_what, stored, expected) => {
    const p = loadPrefs(memory(JSON.stringify({ v: 2, ...stored })));
    expect(p).toMatchObject(expected);
  });

  it('reads each game entry member by member and drops entries that are no record', () => {
    const stored = { v: 2, games: { cf1: null, bm: 5, x: { channel: 'beta', args: 3, autoUpdate: 'no', textLang: 'deDE' } } };
    const p = loadPrefs(memory(JSON.stringify(stored)));
    expect(p.games).toEqual({ x: { ...DEFAULT_GAME_PREFS, textLang: 'deDE' } });
  });

  it('a storage that throws gives the defaults', () => {
    const p = loadPrefs({
      getItem: () => {
        throw new Error('denied');
      },
      setItem: () => {},
    });
    expect(p).toEqual(DEFAULT_PREFS);
  });
});

describe('changes', () => {
  it('set saves the whole record; resetTab restores one section only', () => {
    const s = memory(JSON.stringify({ v: 2 }));
    const store = createPrefsStore(() => s);
    store.getState().set({ chatMedia: false, hideOffline: 'all', voiceOutVol: 10, dismissed: ['repair'] });
    expect(JSON.parse(s.value!).chatMedia).toBe(false);
    store.getState().resetTab('friends');
    const p = store.getState().p;
    expect([p.chatMedia, p.hideOffline, p.voiceOutVol, p.dismissed]).toEqual([true, 'off', 10, ['repair']]);
  });

  it.each([['nonsense'], ['constructor'], ['toString']])('an unknown section %j changes nothing but still saves', (group) => {
    const s = memory();
    const store = createPrefsStore(() => s);
    const before = store.getState().p;
    store.getState().resetTab(group);
    expect(store.getState().p).toEqual(before);
    expect(s.writes).toBe(1);
  });

  it('setGame starts from the six defaults for a game without settings', () => {
    const store = createPrefsStore(() => memory());
    store.getState().setGame('cf1', { channel: 'pre' });
    store.getState().setGame('cf1', { args: '-x' });
    expect(store.getState().p.games).toEqual({ cf1: { ...DEFAULT_GAME_PREFS, channel: 'pre', args: '-x' } });
  });

  it.each([['constructor'], ['__proto__'], ['toString']])('setGame for the id %j keeps an ordinary entry', (game) => {
    const s = memory('{"v":2,"games":{"__proto__":{"channel":"pre"}}}');
    const store = createPrefsStore(() => s);
    store.getState().setGame(game, { args: '-x' });
    const games = store.getState().p.games;
    const before = game === '__proto__' ? { channel: 'pre' as const } : {};
    expect(Object.getOwnPropertyDescriptor(games, game)?.value).toEqual({ ...DEFAULT_GAME_PREFS, ...before, args: '-x' });
    expect(Object.getPrototypeOf(games)).toBe(Object.prototype);
    const reloaded = loadPrefs(s);
    expect(Object.getOwnPropertyDescriptor(reloaded.games, game)?.value).toMatchObject({ args: '-x' });
  });

  it('a change another window saved reaches this window through the storage event', () => {
    localStorage.clear();
    const store = createPrefsStore();
    const stop = followPrefsOfOtherWindows(store);
    const other = createPrefsStore();
    other.getState().set({ chatMedia: false });
    window.dispatchEvent(new StorageEvent('storage', { key: PREFS_KEY }));
    expect(store.getState().p.chatMedia).toBe(false);
    stop();
  });
});
