// Records held in memory: preview mode keeps its installs and staged releases for one page load,
// so a reload starts over from the sample data as the rest of the preview does.
import { ownEntry, withEntry, withoutEntry, type IdMap } from '../common/ownMap';
import type { SavedInstall } from '../bridge/nativeBridge';
import type { GameRecords } from './context';

export function memoryRecords(): GameRecords {
  let installs: IdMap<SavedInstall> = {};
  let staged: IdMap<string> = {};
  let requested: IdMap<string> = {};
  const write = <T,>(map: IdMap<T>, key: string, value: T | null) =>
    value === null ? (ownEntry(map, key) === undefined ? map : withoutEntry(map, key)) : withEntry(map, key, value);
  return {
    readInstalls: () => ({ ...installs }),
    writeInstall: (key, record) => void (installs = write(installs, key, record)),
    readStaged: () => ({ ...staged }),
    writeStaged: (game, version) => void (staged = write(staged, game, version)),
    readPreRequested: () => ({ ...requested }),
    writePreRequested: (game, version) => void (requested = write(requested, game, version)),
  };
}
