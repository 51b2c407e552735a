// Records kept in local storage as one JSON object per key. No cache: every read goes to storage,
// so all windows see the same records. Entry names are ids from outside: own entries only.
import { hasEntry, isPlainObject, putEntry } from '../common/ownMap';

export function readRecordMap<T>(key: string): Record<string, T> {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(key) ?? '{}');
    if (isPlainObject(parsed)) return parsed as Record<string, T>;
  } catch {
    // A corrupt record reads as empty and is replaced whole on the next write.
  }
  return {};
}

export function writeRecordEntry<T>(key: string, entry: string, value: T | null): void {
  const map = readRecordMap<T>(key);
  if (value === null) {
    if (!hasEntry(map, entry)) return;
    delete map[entry];
  } else {
    putEntry<T>(map, entry, value as T);
  }
  try {
    localStorage.setItem(key, JSON.stringify(map));
  } catch {
    // Storage full or blocked: the record is lost for this run, nothing else breaks.
  }
}
