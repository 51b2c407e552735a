// A game's version lines: each line a user installs is its own install, under its own key.
import type { GameInfo, VersionLine } from '../../api/records';
import { ownEntry, type IdMap } from '../../common/ownMap';
import type { Prefs } from '../../prefs/prefs';
import { hostChannel } from './channels';

export const MAIN_TRACK = 'main';

export const VERSION_CHANNEL_PATTERN = /^(beta|v[0-9][0-9a-z-]{0,29})$/;

export function installKey(gameId: string, trackId: string): string {
  return trackId === MAIN_TRACK ? gameId : `${gameId}.${trackId}`;
}

export function splitInstallKey(key: string): { gameId: string; track: string } {
  const dot = key.indexOf('.');
  return dot < 0 ? { gameId: key, track: MAIN_TRACK } : { gameId: key.slice(0, dot), track: key.slice(dot + 1) };
}

export function isVersionLineKey(key: string): boolean {
  return splitInstallKey(key).track !== MAIN_TRACK;
}

export function lineName(line: VersionLine): string {
  return line.name;
}

export function versionLineLabel(line: VersionLine): string {
  const kind = line.kind ?? (line.group === 'beta' ? 'beta' : 'release');
  const word = kind === 'beta' ? 'Beta' : 'Release';
  const build = line.buildString || line.release?.version || line.version;
  const label = build ? `${word} · ${build}` : word;
  return line.playable ? label : `${label}, not playable yet`;
}

export function isSelectableLine(line: VersionLine): boolean {
  return line.id === MAIN_TRACK || line.allowed;
}

export function visibleLines(lines: readonly VersionLine[] | null | undefined): VersionLine[] {
  return (lines ?? []).filter(isSelectableLine);
}

export function hasLineChoice(lines: readonly VersionLine[] | null | undefined): boolean {
  return visibleLines(lines).length > 1;
}

export function chosenLine(lines: readonly VersionLine[] | null | undefined, selectedTrack: string | null | undefined): string {
  if (!lines || !selectedTrack) return MAIN_TRACK;
  const line = lines.find((l) => l.id === selectedTrack);
  return line && line.allowed ? selectedTrack : MAIN_TRACK;
}

export interface LineChoiceState {
  versions: IdMap<VersionLine[]>;
  selectedLine: IdMap<string>;
}

export function selectedInstallKey(state: LineChoiceState, gameId: string): string {
  return installKey(gameId, chosenLine(ownEntry(state.versions, gameId), ownEntry(state.selectedLine, gameId)));
}

/** A version line dressed as a game of its own, under its install key. */
export function lineGame(game: GameInfo, line: VersionLine): GameInfo {
  return {
    ...game,
    id: installKey(game.id, line.id),
    name: line.name,
    version: line.release?.version || line.version || '',
    installSizeBytes: line.release?.totalBytes || 0,
    news: [],
  };
}

export function gameOfKey(
  games: readonly GameInfo[],
  versions: IdMap<VersionLine[]>,
  key: string,
): GameInfo | undefined {
  const { gameId, track } = splitInstallKey(key);
  const game = games.find((g) => g.id === gameId);
  if (!game) return undefined;
  if (track === MAIN_TRACK) return game;
  const line = ownEntry(versions, gameId)?.find((l) => l.id === track);
  return line ? lineGame(game, line) : undefined;
}

/** The build channel of a version line's key; null for a main key or a channel the server may not take. */
export function lineChannel(key: string, lines: readonly VersionLine[] | null | undefined): string | null {
  const { track } = splitInstallKey(key);
  if (track === MAIN_TRACK) return null;
  const line = (lines ?? []).find((l) => l.id === track);
  const channel = line?.channel || track;
  return VERSION_CHANNEL_PATTERN.test(channel) ? channel : null;
}

/** The channel choice stored for an install key, "live" by default. */
export function gameChannel(prefs: Prefs, key: string): string {
  return ownEntry(prefs.games, key)?.channel ?? 'live';
}

/** The channel whose current build an install key asks the games server for. */
export function buildChannel(key: string, versions: IdMap<VersionLine[]>, prefs: Prefs): string {
  const lines = ownEntry(versions, splitInstallKey(key).gameId);
  return lineChannel(key, lines) ?? hostChannel(gameChannel(prefs, key));
}

export function unplayableText(key: string, lines: readonly VersionLine[] | null | undefined): string | null {
  const { track } = splitInstallKey(key);
  if (track === MAIN_TRACK) return null;
  const line = (lines ?? []).find((l) => l.id === track);
  if (line?.playable) return null;
  return `${line ? line.name : 'This version'} cannot be played yet: its game server is still to come. It installs and stays up to date.`;
}

const CLOSABLE = ['Lanternhall', 'Cairnfall'];

/** The programs the launch closed, each once, in the order the host named them. */
export function closedProgramNames(answer: unknown): string[] {
  if (!Array.isArray(answer)) return [];
  const out: string[] = [];
  for (const name of answer) if (CLOSABLE.includes(name) && !out.includes(name)) out.push(name);
  return out;
}

export function closedProgramsNotice(answer: unknown): string | null {
  const names = closedProgramNames(answer);
  return names.length > 0 ? `Closed ${names.join(' and ')} before starting Cairnfall 1.` : null;
}
