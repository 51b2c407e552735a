// The games the game and release channel sections show: the account's games with an install
// record in a phase other than not installed.
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import type { GameInfo } from '../../api/records';
import { ownEntry } from '../../common/ownMap';
import { LauncherStore } from '../../games';
import type { LauncherState } from '../../games/launcher/state';

export function installedGames(s: Pick<LauncherState, 'games' | 'install'>): GameInfo[] {
  return s.games.filter((g) => {
    const record = ownEntry(s.install, g.id);
    return g.access !== false && !!record && record.phase !== 'not_installed';
  });
}

export function useInstalledGames(): GameInfo[] {
  return useStore(LauncherStore, useShallow(installedGames));
}
