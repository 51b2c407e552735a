// Friend notes: one merged map of notes by friend, from the server's friends list or, on servers
// without the notes endpoint, from local storage. Local notes are kept per signed-in player, so
// another account on the same machine neither sees nor uploads them, and they move to the
// server by themselves once one accepts them.
import { createStore, type StoreApi } from 'zustand/vanilla';
import type { Backend } from '../api/client';
import { isFeatureMissing } from '../api/errors';
import type { Friend } from '../api/records';
import { isPlainObject, ownEntry, putEntry, withEntry, withoutEntry, type IdMap } from '../common/ownMap';
import { createPeriods } from '../common/periods';
import type { SocialState } from './socialStore';

export const NOTE_MAX = 80;
export const NOTES_KEY = 'tw.friendNotes';

export function cleanNote(text: string | null | undefined): string {
  return (text ?? '').trim().slice(0, NOTE_MAX);
}

export interface NotesStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface FriendNotesState {
  notes: IdMap<string>;
  set(userId: string, text: string): Promise<void>;
}

export interface FriendNotesDeps {
  social: StoreApi<SocialState>;
  api: () => Backend;
  /** The signed-in player, or null while nobody is. */
  userId: () => string | null;
  /** Only the main window moves local notes: a pop-out has no client of its own to send them with. */
  mainWindow: boolean;
  storage?: () => NotesStorage;
}

/** The notes of one stored map: texts that are not blank, trimmed and cut. */
function readMap(value: unknown): IdMap<string> {
  const out: IdMap<string> = {};
  if (!isPlainObject(value)) return out;
  for (const [id, note] of Object.entries(value)) {
    if (typeof note !== 'string') continue;
    const clean = cleanNote(note);
    if (clean !== '') putEntry(out, id, clean);
  }
  return out;
}

interface StoredNotes {
  byUser: IdMap<IdMap<string>>;
  /** Notes stored before they were kept per player: the first player to sign in owns them. */
  unowned: IdMap<string> | null;
}

export function readStoredNotes(text: string | null): StoredNotes {
  let value: unknown;
  try {
    value = text === null ? {} : JSON.parse(text);
  } catch {
    return { byUser: {}, unowned: null };
  }
  if (!isPlainObject(value)) return { byUser: {}, unowned: null };
  if (Object.hasOwn(value, 'byUser')) {
    const byUser: IdMap<IdMap<string>> = {};
    if (isPlainObject(value.byUser)) {
      for (const [user, map] of Object.entries(value.byUser)) {
        const notes = readMap(map);
        if (Object.keys(notes).length > 0) putEntry(byUser, user, notes);
      }
    }
    return { byUser, unowned: null };
  }
  const flat = readMap(value);
  return { byUser: {}, unowned: Object.keys(flat).length > 0 ? flat : null };
}

const browserStorage = (): NotesStorage => localStorage;

export function mergedNotes(friends: readonly Friend[], local: IdMap<string>): IdMap<string> {
  const out: IdMap<string> = {};
  for (const f of friends) {
    const note = cleanNote(f.note) || ownEntry(local, f.userId);
    if (note) putEntry(out, f.userId, note);
  }
  return out;
}

export function createFriendNotesStore(deps: FriendNotesDeps): StoreApi<FriendNotesState> {
  const storage = deps.storage ?? browserStorage;
  let stored: StoredNotes = { byUser: {}, unowned: null };
  try {
    stored = readStoredNotes(storage().getItem(NOTES_KEY));
  } catch {
    // Storage blocked: notes live in memory only.
  }
  let serverLacksNotes = false;
  let migrating = false;
  // The social store's signed-in periods, seen from here: its stop empties it.
  const periods = createPeriods();

  const social = () => deps.social.getState();

  function write(): void {
    const byUser: IdMap<IdMap<string>> = {};
    for (const [user, map] of Object.entries(stored.byUser)) {
      if (Object.keys(map).length > 0) putEntry(byUser, user, map);
    }
    try {
      if (Object.keys(byUser).length === 0 && !stored.unowned) storage().removeItem(NOTES_KEY);
      else storage().setItem(NOTES_KEY, JSON.stringify(stored.unowned && Object.keys(byUser).length === 0 ? stored.unowned : { byUser }));
    } catch {
      // Quota or private mode: the notes still hold for this run.
    }
  }

  /** The signed-in player's local notes; the first one to ask takes over notes nobody owned. */
  function localOf(user: string | null): IdMap<string> {
    if (!user) return {};
    if (stored.unowned) {
      if (!ownEntry(stored.byUser, user)) stored.byUser = withEntry(stored.byUser, user, stored.unowned);
      stored.unowned = null;
      write();
    }
    return ownEntry(stored.byUser, user) ?? {};
  }

  function setLocal(user: string, map: IdMap<string>): void {
    stored.byUser = Object.keys(map).length > 0 ? withEntry(stored.byUser, user, map) : withoutEntry(stored.byUser, user);
    write();
  }

  const store = createStore<FriendNotesState>()(() => ({
    notes: mergedNotes(social().friends, localOf(deps.userId())),
    set: saveNote,
  }));

  function recompute(): void {
    store.setState({ notes: mergedNotes(social().friends, localOf(deps.userId())) });
  }

  async function moveToServer(): Promise<void> {
    const user = deps.userId();
    const local = localOf(user);
    const s = social();
    if (!deps.mainWindow || migrating || serverLacksNotes || !user || Object.keys(local).length === 0 || !s.loaded || s.friends.length === 0) return;
    migrating = true;
    const live = periods.mark();
    try {
      for (const f of s.friends) {
        const note = ownEntry(local, f.userId);
        if (!note || cleanNote(f.note) !== '') continue;
        await deps.api().setFriendNote(f.userId, cleanNote(note));
        // Signed out meanwhile: what is left belongs to the period that started, and moves later.
        if (!live()) return;
        social().patchFriend(f.userId, { note: cleanNote(note) });
      }
      setLocal(user, {});
      recompute();
    } catch (error) {
      if (isFeatureMissing(error)) serverLacksNotes = true;
    } finally {
      migrating = false;
    }
  }

  async function saveNote(userId: string, text: string): Promise<void> {
    const clean = cleanNote(text);
    const user = deps.userId();
    const friend = social().friends.find((f) => f.userId === userId);
    const before = friend?.note ?? null;
    if (serverLacksNotes) {
      if (!user) return;
      const local = localOf(user);
      setLocal(user, clean ? withEntry(local, userId, clean) : withoutEntry(local, userId));
      recompute();
      return;
    }
    social().patchFriend(userId, { note: clean || null });
    if (user && ownEntry(localOf(user), userId) !== undefined) setLocal(user, withoutEntry(localOf(user), userId));
    const live = periods.mark();
    try {
      await deps.api().setFriendNote(userId, clean);
    } catch (error) {
      // What the server lacks holds in every period; the friends of a later one stay as loaded.
      const missing = isFeatureMissing(error);
      if (missing) serverLacksNotes = true;
      if (!live()) throw error;
      social().patchFriend(userId, { note: before });
      if (missing) {
        await saveNote(userId, clean);
        return;
      }
      throw error;
    }
  }

  deps.social.subscribe((state, previous) => {
    if (previous.loaded && !state.loaded) periods.next();
    if (state.friends === previous.friends) return;
    recompute();
    void moveToServer();
  });

  return store;
}
