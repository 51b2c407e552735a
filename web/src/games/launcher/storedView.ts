// Small view settings kept in local storage ("tw-" keys): read tolerant, written without fuss.
import { isPlainObject } from '../../common/ownMap';

export function readStored<T>(key: string, fallback: T, accept: (value: unknown) => boolean): T {
  try {
    const text = localStorage.getItem(key);
    if (text === null) return fallback;
    const value: unknown = JSON.parse(text);
    return accept(value) ? (value as T) : fallback;
  } catch {
    return fallback;
  }
}

export function writeStored(key: string, value: unknown): void {
  try {
    localStorage.setItem(key, JSON.stringify(value));
  } catch {
    // Storage full or blocked: the setting holds for this run.
  }
}

export const isMapOf = (kind: 'number' | 'string') => (value: unknown) =>
  isPlainObject(value) && Object.values(value).every((v) => typeof v === kind);

export const isTextList = (value: unknown) => Array.isArray(value) && value.every((v) => typeof v === 'string');
