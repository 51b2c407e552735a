// The chat's two local-storage records, "tw.chat.peers" and "tw.chat.read", kept per user:
// {"byUser": {"<user id>": <value>}}. A flat value from before is taken as the first signed-in
// user's, so another account on the same machine never starts with someone else's conversations.
import { isPlainObject, ownEntry, putEntry } from '../../common/ownMap';
import { isChatKey, PEER_ID_PATTERN } from '../rules';

export const PEERS_KEY = 'tw.chat.peers';
export const READ_KEY = 'tw.chat.read';
export const STORED_PEERS = 50;

export interface ChatStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

function readJson(storage: ChatStorage, key: string): unknown {
  try {
    const text = storage.getItem(key);
    return text === null ? undefined : JSON.parse(text);
  } catch {
    return undefined;
  }
}

function writeJson(storage: ChatStorage, key: string, value: unknown): void {
  try {
    storage.setItem(key, JSON.stringify(value));
  } catch {
    // Storage full or blocked: the value still holds for this run.
  }
}

export function readPeers(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  const out: string[] = [];
  for (const id of value) {
    if (typeof id === 'string' && PEER_ID_PATTERN.test(id) && !out.includes(id)) out.push(id);
    if (out.length >= STORED_PEERS) break;
  }
  return out;
}

export function readMarkers(value: unknown): Record<string, string> {
  const out: Record<string, string> = {};
  if (!isPlainObject(value)) return out;
  for (const [key, id] of Object.entries(value)) {
    if (isChatKey(key) && typeof id === 'string' && id) putEntry(out, key, id);
  }
  return out;
}

/** This user's value of a per-user record; a flat record becomes theirs (and is rewritten so). */
function readOwn<T>(storage: ChatStorage, key: string, userId: string, read: (value: unknown) => T): T {
  const stored = readJson(storage, key);
  if (isPlainObject(stored) && isPlainObject(stored.byUser)) return read(ownEntry(stored.byUser, userId));
  if (!isPlainObject(stored) && !Array.isArray(stored)) return read(undefined);
  const value = read(stored);
  writeJson(storage, key, { byUser: putEntry({}, userId, value) });
  return value;
}

function writeOwn(storage: ChatStorage, key: string, userId: string, value: unknown): void {
  const stored = readJson(storage, key);
  const byUser: Record<string, unknown> =
    isPlainObject(stored) && isPlainObject(stored.byUser) ? { ...stored.byUser } : {};
  putEntry(byUser, userId, value);
  writeJson(storage, key, { byUser });
}

export function loadPeers(storage: ChatStorage, userId: string): string[] {
  return readOwn(storage, PEERS_KEY, userId, readPeers);
}

export function loadMarkers(storage: ChatStorage, userId: string): Record<string, string> {
  return readOwn(storage, READ_KEY, userId, readMarkers);
}

export function savePeers(storage: ChatStorage, userId: string, order: readonly string[]): void {
  writeOwn(storage, PEERS_KEY, userId, order.slice(0, STORED_PEERS));
}

export function saveMarkers(storage: ChatStorage, userId: string, markers: Record<string, string>): void {
  writeOwn(storage, READ_KEY, userId, markers);
}
