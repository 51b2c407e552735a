import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../api/errors';
import { createFriendNotesStore, NOTES_KEY, readStoredNotes } from './friendNotes';
import { friendRecord, memoryStorage, socialFixture } from '../testing/socialServer';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function notesFixture(stored: Record<string, string> = {}, user: { id: string | null } = { id: 'u-me' }, mainWindow = true) {
  const f = socialFixture();
  const storage = memoryStorage(stored);
  const notes = createFriendNotesStore({ social: f.store, api: () => f.server.asBackend(), userId: () => user.id, storage: () => storage, mainWindow });
  const friends = (list: ReturnType<typeof friendRecord>[]) => f.store.setState({ friends: list, loaded: true });
  return { ...f, storage, notes, friends, user };
}

const MISSING = new ApiError(404, 'http_404', 'Request failed (404).');

describe('reading the stored notes', () => {
  it.each([
    ['an array', '[1,2]', {}, null],
    ['malformed JSON', '{"a":', {}, null],
    ['the flat shape', '{"u-a":"  hi  ","u-b":"   ","u-c":3}', {}, { 'u-a': 'hi' }],
    ['the per-player shape', '{"byUser":{"u-me":{"u-a":"x"},"u-other":{"u-b":"y"}}}', { 'u-me': { 'u-a': 'x' }, 'u-other': { 'u-b': 'y' } }, null],
  ])('%s', (_what, text, byUser, unowned) => {
    expect(readStoredNotes(text)).toEqual({ byUser, unowned });
  });
});

describe('friend notes', () => {
  it('a note of 100 characters is saved as its first 80; an empty one clears it', async () => {
    const n = notesFixture();
    n.friends([friendRecord('u-a')]);
    await n.notes.getState().set('u-a', `  ${'n'.repeat(100)}  `);
    expect(n.server.named('setFriendNote')).toEqual([['u-a', 'n'.repeat(80)]]);
    expect(n.notes.getState().notes['u-a']).toBe('n'.repeat(80));
    await n.notes.getState().set('u-a', '   ');
    expect(n.server.named('setFriendNote')[1]).toEqual(['u-a', '']);
    expect(n.notes.getState().notes['u-a']).toBeUndefined();
  });

  it('a server without the endpoint keeps the note locally under the player, and the next start moves it', async () => {
    const n = notesFixture();
    n.friends([friendRecord('u-a')]);
    n.server.answers.setFriendNote = MISSING;
    await n.notes.getState().set('u-a', 'owes me a match');
    expect(n.notes.getState().notes['u-a']).toBe('owes me a match');
    expect(JSON.parse(n.storage.data[NOTES_KEY])).toEqual({ byUser: { 'u-me': { 'u-a': 'owes me a match' } } });

    // A new page against a server with the endpoint: the first friends load moves it.
    const again = createFriendNotesStore({ social: n.store, api: () => n.server.asBackend(), userId: () => 'u-me', storage: () => n.storage, mainWindow: true });
    n.server.answers.setFriendNote = undefined;
    n.friends([friendRecord('u-a')]);
    await vi.advanceTimersByTimeAsync(0);
    expect(n.server.named('setFriendNote').at(-1)).toEqual(['u-a', 'owes me a match']);
    expect(n.storage.data[NOTES_KEY]).toBeUndefined();
    expect(again.getState().notes['u-a']).toBe('owes me a match');
    expect(n.store.getState().friends[0].note).toBe('owes me a match');
  });

  it('another player signed in neither sees nor uploads the first one\'s local notes', async () => {
    const stored = { [NOTES_KEY]: JSON.stringify({ byUser: { 'u-first': { 'u-a': 'secret' } } }) };
    const n = notesFixture(stored, { id: 'u-second' });
    n.friends([friendRecord('u-a')]);
    await vi.advanceTimersByTimeAsync(0);
    expect(n.notes.getState().notes).toEqual({});
    expect(n.server.named('setFriendNote')).toEqual([]);
    expect(JSON.parse(n.storage.data[NOTES_KEY]).byUser['u-first']).toEqual({ 'u-a': 'secret' });
  });

  it('notes in the old flat shape belong to the first player to sign in and are rewritten', async () => {
    const n = notesFixture({ [NOTES_KEY]: '{"u-a":"old note"}' }, { id: null });
    n.server.answers.setFriendNote = MISSING;
    expect(n.notes.getState().notes).toEqual({});
    n.user.id = 'u-me';
    n.friends([friendRecord('u-a')]);
    await vi.advanceTimersByTimeAsync(0);
    expect(n.notes.getState().notes['u-a']).toBe('old note');
    expect(JSON.parse(n.storage.data[NOTES_KEY])).toEqual({ byUser: { 'u-me': { 'u-a': 'old note' } } });
  });

  it('a pop-out shows the local notes but leaves moving them to the main window', async () => {
    const stored = { [NOTES_KEY]: JSON.stringify({ byUser: { 'u-me': { 'u-a': 'local' } } }) };
    const n = notesFixture(stored, { id: 'u-me' }, false);
    n.friends([friendRecord('u-a')]);
    await vi.advanceTimersByTimeAsync(0);
    expect(n.notes.getState().notes).toEqual({ 'u-a': 'local' });
    expect(n.server.named('setFriendNote')).toEqual([]);
    expect(JSON.parse(n.storage.data[NOTES_KEY])).toEqual({ byUser: { 'u-me': { 'u-a': 'local' } } });
  });

  it('a server note wins over a local one, which goes at the next successful move', async () => {
    const stored = { [NOTES_KEY]: JSON.stringify({ byUser: { 'u-me': { 'u-a': 'local', 'u-b': 'only local' } } }) };
    const n = notesFixture(stored);
    n.friends([friendRecord('u-a', { note: 'server' }), friendRecord('u-b')]);
    expect(n.notes.getState().notes).toEqual({ 'u-a': 'server', 'u-b': 'only local' });
    await vi.advanceTimersByTimeAsync(0);
    expect(n.server.named('setFriendNote')).toEqual([['u-b', 'only local']]);
    expect(n.storage.data[NOTES_KEY]).toBeUndefined();
  });

  it('a refusal undoes the change and reaches the caller', async () => {
    const n = notesFixture();
    n.friends([friendRecord('u-a', { note: 'before' })]);
    n.server.answers.setFriendNote = new ApiError(422, 'invalid_note', 'Note is too long.');
    await expect(n.notes.getState().set('u-a', 'after')).rejects.toMatchObject({ message: 'Note is too long.' });
    expect(n.store.getState().friends[0].note).toBe('before');
  });

  it('a refusal or a move that answers after sign-out leaves the next period\'s friends as the server gave them', async () => {
    const stored = { [NOTES_KEY]: JSON.stringify({ byUser: { 'u-me': { 'u-b': 'local' } } }) };
    const n = notesFixture(stored);
    const held: Array<() => void> = [];
    n.server.answers.setFriendNote = (userId: string) =>
      new Promise((ok, fail) => held.push(() => (userId === 'u-a' ? fail(new ApiError(422, 'invalid_note', 'Note is too long.')) : ok(null))));
    n.friends([friendRecord('u-a', { note: 'before' }), friendRecord('u-b')]);
    const saving = n.notes.getState().set('u-a', 'after');
    saving.catch(() => {});
    n.store.setState({ friends: [], loaded: false });
    n.friends([friendRecord('u-a', { note: 'fresh' }), friendRecord('u-b', { note: 'from the server' })]);
    for (const answer of held) answer();
    await vi.advanceTimersByTimeAsync(0);
    expect(n.store.getState().friends.map((f) => f.note)).toEqual(['fresh', 'from the server']);
  });
});
