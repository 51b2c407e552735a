// A games server for store tests: records the test sets, answered at once, each call recorded.
import type { Backend } from '../api/client';
import { ApiError } from '../api/errors';
import { normaliseChannels } from '../api/client';
import type { Account, BuildManifest, ChannelRelease, GameChannels, GameInfo, ManifestFile, SocketListener, VersionLine } from '../api/records';

export const ACCOUNT: Account = {
  userId: 'u-1',
  playerTag: 'Wren#2741',
  displayName: 'Wren',
  email: 'w***@example.invalid',
  emailVerified: true,
  verifyDeleteAt: null,
  avatarUrl: null,
};

export function gameInfo(id: string, version: string, over: Partial<GameInfo> = {}): GameInfo {
  return { id, name: id === 'cf1' ? 'Cairnfall 1' : id === 'brackenmoor' ? 'Brackenmoor' : id, access: true, status: 'live', version, installSizeBytes: 1000, art: {}, news: [], ...over };
}

export function files(tag: string, count = 2): ManifestFile[] {
  return Array.from({ length: count }, (_, i) => ({ path: `f${i}.pak`, size: 100 * (i + 1), sha256: `${tag}${i}` }));
}

export function build(game: string, version: string, list: ManifestFile[] = files(version)): BuildManifest {
  return { game, version, totalBytes: list.reduce((n, f) => n + f.size, 0), publishedAt: '', files: list, channel: 'live' };
}

type Answer<T> = T | Error | (() => T | Promise<T>);

export class ScriptedBackend {
  me: Answer<Account> = ACCOUNT;
  gameList: Answer<GameInfo[]> = [gameInfo('brackenmoor', '2.14.0'), gameInfo('cf1', '1.0.4')];
  /** Current builds by game id and channel ("cf1" or "cf1?test"). */
  builds = new Map<string, Answer<BuildManifest>>();
  /** Builds by game id and version ("cf1@1.0.3"). */
  manifests = new Map<string, Answer<BuildManifest>>();
  channelRecords = new Map<string, Answer<GameChannels>>();
  versionLines = new Map<string, VersionLine[]>();
  ticketAnswer: Answer<{ ticket: string; expiresIn: number }> = { ticket: 'T'.repeat(22), expiresIn: 120 };
  readonly calls: string[] = [];
  readonly listeners = new Set<SocketListener>();

  private async answer<T>(what: string, a: Answer<T> | undefined, missing: () => never): Promise<T> {
    this.calls.push(what);
    if (a === undefined) missing();
    if (a instanceof Error) throw a;
    return typeof a === 'function' ? (a as () => T | Promise<T>)() : a;
  }

  asBackend(): Backend {
    const notFound = (what: string) => () => {
      throw new ApiError(404, 'no_build', `no ${what}`);
    };
    const api: Partial<Backend> = {
      me: () => this.answer('me', this.me, notFound('account')),
      games: () => this.answer('games', this.gameList, notFound('games')),
      gameProfile: async (game) => {
        this.calls.push('gameProfile ' + game);
        return { iconUrl: null, name: 'Wren' };
      },
      currentBuild: (game, channel) => {
        const key = channel && channel !== 'live' ? `${game}?${channel}` : game;
        return this.answer('currentBuild ' + key, this.builds.get(key), notFound('build ' + key));
      },
      manifest: (game, version) => this.answer(`manifest ${game}@${version}`, this.manifests.get(`${game}@${version}`), notFound(`${game}@${version}`)),
      channels: async (game) => {
        const record = await this.answer('channels ' + game, this.channelRecords.get(game) ?? { game, channels: [] }, notFound('channels'));
        return normaliseChannels(game, record);
      },
      versions: async (game) => {
        this.calls.push('versions ' + game);
        return { game, versions: this.versionLines.get(game) ?? [] };
      },
      ticket: (game) => this.answer('ticket ' + game, this.ticketAnswer, notFound('ticket')),
      resendVerification: async () => {
        this.calls.push('resendVerification');
      },
      subscribe: (listener) => {
        this.listeners.add(listener);
        return () => this.listeners.delete(listener);
      },
    };
    return api as Backend;
  }

  /** A pre channel record with `release` (allowed). */
  preRelease(game: string, version: string, goLiveAt: string | null): ChannelRelease {
    const release: ChannelRelease = { game, channel: 'pre', version, publishedAt: '', goLiveAt, totalBytes: 500 };
    this.channelRecords.set(game, { game, channels: [{ channel: 'pre', allowed: true, release }] });
    return release;
  }
}
