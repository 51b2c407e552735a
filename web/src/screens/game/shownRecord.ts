// The record the game page shows: the selected game, or the version line chosen for it.
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import type { GameInfo, VersionLine } from '../../api/records';
import { ownEntry } from '../../common/ownMap';
import { LauncherStore } from '../../games';
import { gameOfKey, selectedInstallKey, splitInstallKey } from '../../games/rules/versionLines';

export interface ShownRecord {
  /** The base game. */
  game: GameInfo;
  /** The shown record: the game itself, or the record of its chosen line (its id is the install key). */
  record: GameInfo;
  lines: VersionLine[] | undefined;
}

export function useShownRecord(): ShownRecord | null {
  const { games, gameId, versions, selectedLine } = useStore(
    LauncherStore,
    useShallow((s) => ({ games: s.games, gameId: s.gameId, versions: s.versions, selectedLine: s.selectedLine })),
  );
  if (!gameId) return null;
  const base = splitInstallKey(gameId).gameId;
  const game = games.find((g) => g.id === base);
  if (!game) return null;
  const key = selectedInstallKey({ versions, selectedLine }, base);
  const record = key === base ? game : (gameOfKey(games, versions, key) ?? game);
  return { game, record, lines: ownEntry(versions, base) };
}
