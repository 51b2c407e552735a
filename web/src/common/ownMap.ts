// Maps keyed by ids that come from outside (game ids, install keys, stored records). A plain
// object answers "constructor" or "toString" from its prototype and turns an assignment to
// "__proto__" into a prototype change; these read and write own entries only, so every id is an
// ordinary key.

export type IdMap<T> = Record<string, T>;

export function ownEntry<T>(map: IdMap<T> | null | undefined, key: string): T | undefined {
  return map && Object.hasOwn(map, key) ? map[key] : undefined;
}

export function hasEntry(map: IdMap<unknown> | null | undefined, key: string): boolean {
  return !!map && Object.hasOwn(map, key);
}

/** Sets `key` on `map` itself, "__proto__" included. */
export function putEntry<T>(map: IdMap<T>, key: string, value: T): IdMap<T> {
  Object.defineProperty(map, key, { value, writable: true, enumerable: true, configurable: true });
  return map;
}

/** A copy of `map` with `key` set. */
export function withEntry<T>(map: IdMap<T>, key: string, value: T): IdMap<T> {
  return putEntry({ ...map }, key, value);
}

/** A copy of `map` without `key`. */
export function withoutEntry<T>(map: IdMap<T>, key: string): IdMap<T> {
  const out = { ...map };
  delete out[key];
  return out;
}

/** A copy of `map` with each entry of `patch` merged into its entry (which starts as `empty`). */
export function patchEntry<T extends object>(map: IdMap<T>, key: string, patch: Partial<T>, empty: T): IdMap<T> {
  return withEntry(map, key, { ...(ownEntry(map, key) ?? empty), ...patch });
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return !!value && typeof value === 'object' && !Array.isArray(value);
}
