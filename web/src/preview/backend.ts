// The page's servers stood in by memory, for running the page in a plain browser: every
// operation of the real client, with the delays, checks, limits and error codes the page expects,
// and the socket's frames played to subscribers. It never makes a network request.
import type { Backend } from '../api/client';
import { normaliseChannels } from '../api/client';
import { ApiError, NETWORK_MESSAGE } from '../api/errors';
import { randomUuid } from '../api/multipart';
import type {
  Account,
  AvatarCrop,
  BuildManifest,
  ChannelRelease,
  ChatAttachment,
  ChatMessage,
  Conversation,
  FeedbackForm,
  Friend,
  FriendOfFriend,
  FriendProfile,
  FriendRequest,
  FriendRequestLists,
  FriendsOfFriends,
  GameChannels,
  GameInfo,
  GameVersions,
  HistoryQuery,
  LaunchTicket,
  ManifestFile,
  MessageReport,
  NotificationEntry,
  NotificationItem,
  OwnGameProfile,
  PlayerCard,
  PlayerGameProfile,
  PresenceUpdate,
  RealIdRequestAnswer,
  SentFriendRequest,
  SocketFrame,
  SocketListener,
  Suggestion,
  VersionLine,
  VoiceTokenRequest,
} from '../api/records';
import { CHAT_MAX_CHARS, codePointCount } from '../chat/rules/validation';
import { readPreviewFlags, type PreviewFlags } from './flags';
import { SlidingLimiter } from './limiter';
import { previousBuild, previousVersion, bundleNewsPictures } from './screenSamples';
import {
  ASHFALL_ART,
  AVATARS,
  CHAT_LINES,
  GAME_ART,
  PLAIN_CARD,
  PLAYER_ICONS,
  REAL_CARDS,
  SAMPLE_PLAYERS,
  LONG_CHAT_GIF,
  LONG_CHAT_PICTURE,
  longChatLines,
  SEED_CHAT,
  SELF,
  sampleNews,
  type SamplePlayer,
  type SampleStatus,
} from './sample';

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;
const MIB = 1024 * 1024;
const PICTURE_TYPES = new Set(['image/png', 'image/jpeg', 'image/webp', 'image/gif']);
const TICKET_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789';
const STATUS_ORDER: Record<string, number> = { online: 0, busy: 1, away: 2, offline: 3 };
const SELF_ID = 'u-self';
const FRIEND_LIMIT = 200;
const OUTGOING_LIMIT = 50;

function fail(status: number, code: string, message: string): never {
  throw new ApiError(status, code, message);
}

// The page benchmark asks for `instant` to tell the page's own work from the pretend network's.
const INSTANT = typeof location !== 'undefined' && readPreviewFlags(location.search).instant;
const wait = (ms: number) => new Promise<void>((ok) => setTimeout(ok, INSTANT ? 0 : ms));

function randomHex(digits: number): string {
  const bytes = crypto.getRandomValues(new Uint8Array(Math.ceil(digits / 2)));
  return Array.from(bytes, (b) => b.toString(16).padStart(2, '0'))
    .join('')
    .slice(0, digits);
}

function randomTicket(): string {
  const bytes = crypto.getRandomValues(new Uint8Array(22));
  return Array.from(bytes, (b) => TICKET_ALPHABET[b % TICKET_ALPHABET.length]).join('');
}

export interface PreviewPlayer {
  userId: string;
  playerTag: string;
  avatarUrl: string | null;
  status: SampleStatus;
  playing: string | null;
  realName: string | null;
  closed: boolean;
  acceptsFriend: boolean;
  acceptsRealId: boolean;
  /** The game-card picture of this player. */
  card: string;
  icon: string;
}

export interface PreviewFriendship {
  since: string;
  favourite: boolean;
  realId: boolean;
}

/** Everything the preview remembers; a reload starts over. */
export interface PreviewState {
  account: Account;
  games: GameInfo[];
  players: Map<string, PreviewPlayer>;
  friends: Map<string, PreviewFriendship>;
  incoming: FriendRequest[];
  outgoing: FriendRequest[];
  realIdIncoming: FriendRequest[];
  realIdOutgoing: FriendRequest[];
  blocks: Set<string>;
  suggestions: string[];
  notes: Map<string, string>;
  messages: ChatMessage[];
  seenNotifications: Set<string>;
  hiddenNotifications: Set<string>;
  presence: string;
}

export interface PreviewOptions {
  /** The page address's query; the flags are read from it once. */
  search?: string;
  now?: () => number;
  /** Test fixtures adjust the sample world before the first call. */
  setup?: (state: PreviewState) => void;
  /** Where a chosen picture is kept; the answer is its address. A local object address unless given. */
  storePicture?: (file: Blob) => string | Promise<string>;
}

/**
 * What the backends of one world share: every player who can sign in (the preview's self
 * included), one backend per player, the chat and the builds. Each player's `PreviewState` is
 * that player's own view; a change between two players is written into both views.
 */
interface PreviewWorld {
  people: Map<string, PreviewPlayer>;
  seats: Map<string, PreviewBackend>;
  manifests: Map<string, BuildManifest>;
  storePicture: (file: Blob) => string | Promise<string>;
}

/** A further player's seat in an existing world. */
interface PreviewSeat {
  host: PreviewBackend;
  state: PreviewState;
}

function stretchTag(name: string, number: string, on: boolean): string {
  if (!on) return `${name}#${number}`;
  return `${name.padEnd(12, 'W').slice(0, 12)}#99${number.slice(-4).padStart(4, '0')}`;
}

function shuffled<T>(list: T[]): T[] {
  const out = [...list];
  for (let i = out.length - 1; i > 0; i--) {
    const j = Math.floor(Math.random() * (i + 1));
    [out[i], out[j]] = [out[j], out[i]];
  }
  return out;
}

export class PreviewBackend implements Backend {
  readonly flags: PreviewFlags;
  readonly state: PreviewState;
  /** The player this backend answers for. */
  readonly userId: string;
  private readonly now: () => number;
  /** When the world began: its releases' dates are fixed from here, so a go-live comes closer. */
  private readonly epoch: number;
  private readonly world: PreviewWorld;
  private readonly listeners = new Set<SocketListener>();
  private cf1ProfileReads = 0;
  private readonly limits: Record<'feedback' | 'tickets' | 'requests' | 'avatar' | 'verify' | 'chat', SlidingLimiter>;

  constructor(options: PreviewOptions = {}, seat?: PreviewSeat) {
    this.flags = seat ? seat.host.flags : readPreviewFlags(options.search ?? (typeof location === 'undefined' ? '' : location.search));
    this.now = seat ? seat.host.now : (options.now ?? Date.now);
    this.epoch = seat ? seat.host.epoch : this.now();
    this.limits = {
      feedback: new SlidingLimiter(10, HOUR, this.now),
      tickets: new SlidingLimiter(20, 10 * MINUTE, this.now),
      requests: new SlidingLimiter(10, 5 * MINUTE, this.now),
      avatar: new SlidingLimiter(10, HOUR, this.now),
      verify: new SlidingLimiter(3, HOUR, this.now),
      chat: new SlidingLimiter(8, 10_000, this.now),
    };
    if (seat) {
      this.world = seat.host.world;
      this.state = seat.state;
      this.userId = seat.state.account.userId;
      return;
    }
    this.state = this.seed();
    this.userId = this.state.account.userId;
    bundleNewsPictures();
    this.world = {
      people: new Map(),
      seats: new Map([[this.userId, this]]),
      manifests: new Map(),
      storePicture: options.storePicture ?? ((file) => URL.createObjectURL(file)),
    };
    this.seatEveryone();
    options.setup?.(this.state);
  }

  // ----- the sample world -----

  private iso(offsetMs: number): string {
    return new Date(this.now() + offsetMs).toISOString();
  }

  /** A time of the world's own calendar, counted from when it began rather than from the call. */
  private worldIso(offsetMs: number): string {
    return new Date(this.epoch + offsetMs).toISOString();
  }

  private seed(): PreviewState {
    const f = this.flags;
    const pictures = f.demo ? AVATARS : shuffled(AVATARS);
    const players = new Map<string, PreviewPlayer>();
    const friends = new Map<string, PreviewFriendship>();
    const incoming: FriendRequest[] = [];
    const outgoing: FriendRequest[] = [];
    const realIdIncoming: FriendRequest[] = [];
    const suggestions: string[] = [];
    const notes = new Map<string, string>();
    const seedRequests = !f.demo && !f.mirror;

    const addPlayer = (p: SamplePlayer, index: number, id: string) => {
      const player: PreviewPlayer = {
        userId: id,
        playerTag: stretchTag(p.name, p.number, f.longnames),
        avatarUrl: pictures[index % pictures.length],
        status: p.status,
        playing: p.playing,
        realName: p.realName,
        closed: !!p.closed,
        acceptsFriend: !!p.acceptsFriend,
        acceptsRealId: !!p.acceptsRealId,
        card: f.realcards && index < REAL_CARDS.length ? REAL_CARDS[index] : PLAIN_CARD,
        icon: PLAYER_ICONS[index % PLAYER_ICONS.length],
      };
      players.set(id, player);
      return player;
    };

    SAMPLE_PLAYERS.forEach((p, i) => {
      const player = addPlayer(p, i, `u-${p.name.toLowerCase()}`);
      if (p.friend) {
        friends.set(player.userId, {
          since: this.iso(-(30 + i * 17) * DAY),
          favourite: !!p.favourite,
          realId: !f.norealid && !!p.isRealId,
        });
      }
      if (p.suggested) suggestions.push(player.userId);
      if (p.note && !f.demo) notes.set(player.userId, p.note);
      if (!seedRequests) return;
      const request = (): FriendRequest => ({
        id: randomUuid(),
        userId: player.userId,
        playerTag: player.playerTag,
        avatarUrl: player.avatarUrl,
        createdAt: this.iso(-(i + 1) * HOUR),
        source: 'launcher',
      });
      if (p.asks) incoming.push(request());
      if (p.asked) outgoing.push(request());
      if (p.asksRealId && !f.norealid) realIdIncoming.push(request());
    });

    if (f.mirror) {
      for (let i = 0; i < 72; i++) {
        const status: SampleStatus = i < 2 ? 'online' : i < 4 ? 'away' : 'offline';
        const name = `Mirror${String(i + 1).padStart(2, '0')}`;
        const player = addPlayer(
          { name, number: String(6000 + i), status, playing: i < 2 ? 'brackenmoor' : null, friend: true, realName: null },
          SAMPLE_PLAYERS.length + i,
          `u-mirror-${i + 1}`,
        );
        friends.set(player.userId, { since: this.iso(-(i + 3) * DAY), favourite: i < 3, realId: false });
      }
    }

    const state: PreviewState = {
      account: {
        userId: SELF_ID,
        playerTag: stretchTag(SELF.name, SELF.number, f.longnames),
        displayName: SELF.displayName,
        email: 'w***@example.invalid',
        emailVerified: !f.unverified,
        verifyDeleteAt: f.unverified ? this.iso(5 * DAY) : null,
        avatarUrl: f.demo ? AVATARS[7] : null,
      },
      games: this.seedGames(),
      players,
      friends,
      incoming,
      outgoing,
      realIdIncoming,
      realIdOutgoing: [],
      blocks: new Set(),
      suggestions,
      notes,
      messages: [],
      seenNotifications: new Set(),
      hiddenNotifications: new Set(),
      presence: 'online',
    };
    state.messages = this.seedChat(state);
    return state;
  }

  private seedGames(): GameInfo[] {
    const news = (game: string) => (this.flags.news ? sampleNews(game) : []);
    return [
      {
        id: 'brackenmoor',
        name: 'Brackenmoor',
        access: true,
        status: 'live',
        version: '2.14.0',
        installSizeBytes: 24_600_000_000,
        art: { ...GAME_ART.brackenmoor },
        news: news('brackenmoor'),
      },
      {
        id: 'cf1',
        name: 'Cairnfall 1',
        access: !this.flags.nocf1,
        status: 'live',
        version: '1.0.4',
        installSizeBytes: 9_800_000_000,
        art: { ...GAME_ART.cf1 },
        news: news('cf1'),
      },
      {
        id: 'ashfall',
        name: 'Ashfall Depths',
        access: this.flags.ashfall,
        status: this.flags.ashfall ? 'live' : 'invite',
        version: '0.3.0',
        installSizeBytes: 4_200_000_000,
        art: { ...ASHFALL_ART },
        news: news('ashfall'),
      },
    ];
  }

  private seedChat(state: PreviewState): ChatMessage[] {
    if (this.flags.demo) return [];
    const friendIds = [...state.friends.keys()];
    const sample = SAMPLE_PLAYERS.map((p) => `u-${p.name.toLowerCase()}`);
    const make = (from: string, peer: string | null, text: string, minutesAgo: number): ChatMessage => ({
      id: randomUuid(),
      channel: peer ? 'dm' : 'global',
      dmPeerId: peer,
      senderId: from,
      text,
      attachment: null,
      clientMessageId: null,
      sentAt: this.iso(-minutesAgo * MINUTE),
      origin: 'launcher',
    });
    // A direct message names its recipient; a seeded one is between the user and the peer.
    const out = SEED_CHAT.map((m) => {
      const from = m.from === 'self' ? SELF_ID : sample[m.from];
      const to = m.peer === null ? null : m.from === 'self' ? sample[m.peer] : SELF_ID;
      return make(from, to, m.text, m.minutesAgo);
    });
    if (this.flags.mirror) {
      friendIds
        .filter((id) => id.startsWith('u-mirror-'))
        .slice(0, 10)
        .forEach((id, i) => {
          out.push(make(id, SELF_ID, CHAT_LINES[i % CHAT_LINES.length], 200 - i * 7));
          out.push(make(SELF_ID, id, CHAT_LINES[(i + 3) % CHAT_LINES.length], 195 - i * 7));
        });
    }
    if (this.flags.longchat) {
      const peer = 'u-quillon';
      for (const line of longChatLines()) {
        const m = make(line.fromSelf ? SELF_ID : peer, line.fromSelf ? peer : SELF_ID, line.text, line.minutesAgo);
        if (line.attachment === 'gif') m.attachment = { kind: 'gif', url: LONG_CHAT_GIF, previewUrl: LONG_CHAT_GIF };
        if (line.attachment === 'picture') m.attachment = { kind: 'image', url: LONG_CHAT_PICTURE, previewUrl: LONG_CHAT_PICTURE };
        if (line.attachment === 'removed') m.attachment = { kind: 'image', url: LONG_CHAT_PICTURE, previewUrl: null, removed: true };
        out.push(m);
      }
    }
    return out;
  }

  // ----- shared checks -----

  private game(id: string): GameInfo {
    const base = id.split('.')[0];
    const game = this.state.games.find((g) => g.id === base);
    if (!game || !game.access) fail(403, 'no_access', 'You do not have access to this game.');
    return game;
  }

  private requireVerified(): void {
    if (!this.state.account.emailVerified) {
      fail(403, 'email_unverified', 'Confirm your email address to play and download games.');
    }
  }

  private player(userId: string): PreviewPlayer | undefined {
    return this.state.players.get(userId);
  }

  private friendOf(userId: string): PreviewFriendship {
    const f = this.state.friends.get(userId);
    if (!f) fail(404, 'not_found', 'not friends');
    return f;
  }

  private requireNetwork(): void {
    if (this.flags.offline) fail(0, 'network', NETWORK_MESSAGE);
  }

  private requireRealIdFeature(): void {
    if (this.flags.norealid) fail(404, 'http_404', 'Request failed (404).');
  }

  private card(p: PreviewPlayer): PlayerCard {
    return { userId: p.userId, playerTag: p.playerTag, avatarUrl: p.avatarUrl };
  }

  private emit(frame: SocketFrame): void {
    for (const listener of [...this.listeners]) listener(frame);
  }

  private friendsChanged(): void {
    this.emit({ type: 'friends_changed' });
  }

  private makeFriends(userId: string): void {
    this.befriend(userId);
    this.mirror(userId, (them) => {
      them.befriend(this.userId);
      them.friendsChanged();
    });
  }

  private befriend(userId: string): void {
    if (!this.state.friends.has(userId)) {
      this.state.friends.set(userId, { since: this.iso(0), favourite: false, realId: false });
    }
    this.state.incoming = this.state.incoming.filter((r) => r.userId !== userId);
    this.state.outgoing = this.state.outgoing.filter((r) => r.userId !== userId);
    this.state.suggestions = this.state.suggestions.filter((id) => id !== userId);
  }

  private newRequest(p: PreviewPlayer): FriendRequest {
    return {
      id: randomUuid(),
      userId: p.userId,
      playerTag: p.playerTag,
      avatarUrl: p.avatarUrl,
      createdAt: this.iso(0),
      source: 'launcher',
    };
  }

  // ----- account -----

  async me(): Promise<Account> {
    await wait(150);
    return { ...this.state.account };
  }

  async resendVerification(): Promise<void> {
    await wait(200);
    if (this.state.account.emailVerified) fail(400, 'already_verified', 'Your email address is already confirmed.');
    this.limits.verify.take();
    if (this.flags.unverifiedConfirm) {
      setTimeout(() => {
        this.state.account = { ...this.state.account, emailVerified: true, verifyDeleteAt: null };
      }, 5000);
    }
  }

  async setAvatar(file: Blob, crop?: AvatarCrop | null): Promise<{ avatarUrl: string }> {
    void crop;
    await wait(300);
    this.limits.avatar.take();
    if (file.size === 0) fail(400, 'avatar_empty', 'Choose an image to upload.');
    if (file.size > 8 * MIB) fail(413, 'avatar_too_large', 'The image may be at most 8 MB.');
    if (!PICTURE_TYPES.has(file.type)) fail(400, 'avatar_bad_type', 'Use a PNG, JPEG, WebP or GIF image.');
    const avatarUrl = await this.world.storePicture(file);
    this.state.account = { ...this.state.account, avatarUrl };
    this.ownRecord().avatarUrl = avatarUrl;
    return { avatarUrl };
  }

  async clearAvatar(): Promise<void> {
    await wait(100);
    this.state.account = { ...this.state.account, avatarUrl: null };
    this.ownRecord().avatarUrl = null;
  }

  // ----- games, builds, channels -----

  async games(): Promise<GameInfo[]> {
    await wait(150);
    return this.state.games.map((g) => ({ ...g, art: { ...g.art }, news: [...g.news] }));
  }

  async gameProfile(game: string): Promise<OwnGameProfile> {
    await wait(80);
    const g = this.game(game);
    if (g.id === 'cf1') {
      this.cf1ProfileReads++;
      if (this.flags.noprofile) return { iconUrl: null, name: this.profileName() };
      const changed = this.flags.iconchange && this.cf1ProfileReads > 1;
      return { iconUrl: PLAYER_ICONS[changed ? 1 : 0], name: this.profileName() };
    }
    return { iconUrl: PLAYER_ICONS[2], name: this.profileName() };
  }

  async gameProfiles(game: string, ids: string[]): Promise<PlayerGameProfile[]> {
    await wait(80);
    this.game(game);
    if (ids.length > 200) fail(422, 'too_many_ids', 'At most 200 ids.');
    const out: PlayerGameProfile[] = [];
    for (const id of ids) {
      const p = this.player(id);
      if (p) out.push({ userId: id, iconUrl: p.icon, namecardUrl: p.card, name: p.playerTag.split('#')[0] });
    }
    return out;
  }

  async feedback(form: FeedbackForm): Promise<{ id: string }> {
    await wait(300);
    const areaOk = form.area === 'app' || this.state.games.some((g) => g.id === form.area && g.access);
    if (!areaOk) fail(422, 'invalid_area', 'Pick the app or one of your games.');
    const length = (form.text ?? '').trim().length;
    if (length < 1 || length > 5000) fail(422, 'invalid_text', 'Write between 1 and 5000 characters.');
    this.limits.feedback.take();
    return { id: randomUuid() };
  }

  async ticket(game: string): Promise<LaunchTicket> {
    await wait(200);
    this.requireNetwork();
    this.game(game);
    this.requireVerified();
    this.limits.tickets.take();
    return { ticket: randomTicket(), expiresIn: 120 };
  }

  private releases(game: string): { live: ChannelRelease; test: ChannelRelease | null; pre: ChannelRelease | null } {
    const g = this.state.games.find((x) => x.id === game)!;
    const release = (channel: string, version: string, publishedDaysAgo: number, goLiveAt: string | null) => ({
      game,
      channel,
      version,
      publishedAt: this.worldIso(-publishedDaysAgo * DAY),
      goLiveAt,
      totalBytes: g.installSizeBytes,
    });
    if (game === 'brackenmoor') {
      return {
        live: release('live', g.version, 9, null),
        test: release('test', '2.15.0-test.3', 2, null),
        pre: release('pre', '2.16.0', 1, this.worldIso(this.flags.prego * 1000)),
      };
    }
    return { live: release('live', g.version, 40, null), test: null, pre: null };
  }

  async channels(game: string): Promise<GameChannels> {
    await wait(60);
    const g = this.game(game);
    const r = this.releases(g.id);
    if (g.id === 'brackenmoor') {
      return normaliseChannels(g.id, {
        game: g.id,
        channels: [
          { channel: 'live', allowed: true, release: r.live },
          { channel: 'test', allowed: !this.flags.notest, release: this.flags.notest ? null : r.test },
          { channel: 'pre', allowed: true, release: r.pre },
        ],
      });
    }
    return normaliseChannels(g.id, { game: g.id, channels: [{ channel: 'live', allowed: true, release: r.live }] });
  }

  async versions(game: string): Promise<GameVersions> {
    await wait(60);
    const g = this.game(game);
    const live = this.releases(g.id).live;
    // Line ids are tracks: the main line's is "main", another line's key is the game id, "." and it.
    const main: VersionLine = {
      id: 'main',
      name: g.name,
      group: 'main',
      channel: 'live',
      allowed: true,
      version: live.version,
      release: live,
      releasedOn: live.publishedAt,
      playable: true,
      kind: 'release',
      buildString: `${live.version}.58210`,
    };
    if (g.id !== 'cf1') return { game: g.id, versions: [main] };
    const line = (id: string, name: string, group: VersionLine['group'], version: string, kind: VersionLine['kind']) => {
      const allowed = !this.flags.nobeta;
      const release: ChannelRelease | null = allowed
        ? { game: 'cf1', channel: id, version, publishedAt: this.worldIso(-400 * DAY), goLiveAt: null, totalBytes: 3_100_000_000 }
        : null;
      const entry: VersionLine = {
        id,
        name,
        group,
        channel: id,
        allowed,
        version: allowed ? version : null,
        release,
        releasedOn: release ? release.publishedAt : null,
        playable: false,
        kind,
        buildString: allowed ? `${version}.31337` : null,
      };
      return entry;
    };
    return {
      game: 'cf1',
      versions: [main, line('beta', 'Closed Beta', 'beta', '0.9.1', 'beta'), line('v1-0-0', 'Launch Build', 'archive', '1.0.0', 'release')],
    };
  }

  private buildOf(game: GameInfo, release: ChannelRelease, twoFiles: boolean): BuildManifest {
    const key = `${game.id}|${release.channel}|${release.version}`;
    const known = this.world.manifests.get(key);
    if (known) return known;
    const total = release.totalBytes;
    const program = game.id === 'brackenmoor' ? 'Brackenmoor.exe' : 'Cairnfall.exe';
    let files: ManifestFile[];
    if (twoFiles) {
      const data = Math.floor(total * 0.9);
      files = [
        { path: program, size: total - data, sha256: randomHex(64) },
        { path: 'data/archive.pak', size: data, sha256: randomHex(64) },
      ];
    } else {
      const shares = [0.42, 0.31, 0.18, 0.0899];
      const paks = shares.map((s, i) => ({ path: `Content/Paks/pak${i}.pak`, size: Math.floor(total * s), sha256: randomHex(64) }));
      const rest = total - paks.reduce((n, p) => n + p.size, 0);
      files = [{ path: program, size: rest, sha256: randomHex(64) }, ...paks];
    }
    const manifest: BuildManifest = {
      game: game.id,
      version: release.version,
      totalBytes: total,
      publishedAt: release.publishedAt,
      files,
      channel: release.channel,
    };
    this.world.manifests.set(key, manifest);
    return manifest;
  }

  async currentBuild(game: string, channel?: string): Promise<BuildManifest> {
    await wait(150);
    this.requireNetwork();
    const g = this.game(game);
    this.requireVerified();
    const wanted = channel || 'live';
    if (wanted === 'live' || wanted === 'test' || wanted === 'pre') {
      const entry = (await this.channels(g.id)).channels.find((c) => c.channel === wanted)!;
      if (!entry.allowed) fail(403, 'no_access', 'this account has no access to this channel');
      if (!entry.release) fail(404, 'no_build', 'No build on that channel.');
      return this.buildOf(g, entry.release, false);
    }
    const line = (await this.versions(g.id)).versions.find((v) => v.channel === wanted || v.id === wanted);
    if (!line || !line.allowed || !line.release) fail(403, 'no_access', 'this account has no access to this channel');
    return this.buildOf(g, line.release, line.group !== 'main');
  }

  async manifest(game: string, version: string): Promise<BuildManifest> {
    await wait(150);
    this.requireNetwork();
    const g = this.game(game);
    this.requireVerified();
    const r = this.releases(g.id);
    // The build before the live one shares most of its files, so an update has a size.
    if (version === previousVersion(r.live.version)) return previousBuild(this.buildOf(g, r.live, false));
    const release = [r.live, r.test, r.pre].find((x) => x && x.version === version);
    if (!release) fail(404, 'no_build', 'No build with that version.');
    return this.buildOf(g, release, false);
  }

  // ----- friends and requests -----

  private friendRecord(p: PreviewPlayer, f: PreviewFriendship): Friend {
    const friend: Friend = {
      userId: p.userId,
      playerTag: p.playerTag,
      avatarUrl: p.avatarUrl,
      status: p.status,
      playing: p.playing,
      lastSeen: p.status === 'offline' ? this.iso(-3 * DAY) : this.iso(0),
      awaySince: p.status === 'away' ? this.iso(-25 * MINUTE) : null,
      friendsSince: f.since,
      activity: p.playing ? { game: p.playing, label: 'In a match' } : null,
      games: {
        brackenmoor: { iconUrl: p.icon, namecardUrl: p.card },
        cf1: { iconUrl: p.icon, namecardUrl: p.card },
      },
      isFavorite: f.favourite,
      note: this.state.notes.get(p.userId) ?? null,
    };
    if (!this.flags.norealid) {
      friend.isRealId = f.realId;
      friend.realName = f.realId ? p.realName : null;
    }
    return friend;
  }

  async friends(): Promise<Friend[]> {
    await wait(150);
    const out: Friend[] = [];
    for (const [id, f] of this.state.friends) {
      const p = this.player(id);
      if (p) out.push(this.friendRecord(p, f));
    }
    return out.sort(
      (a, b) =>
        (STATUS_ORDER[a.status] ?? 9) - (STATUS_ORDER[b.status] ?? 9) ||
        a.playerTag.toLowerCase().localeCompare(b.playerTag.toLowerCase()),
    );
  }

  async friendRequests(): Promise<FriendRequestLists> {
    await wait(150);
    return {
      incoming: [...this.state.incoming],
      outgoing: [...this.state.outgoing],
      realIdIncoming: [...this.state.realIdIncoming],
      realIdOutgoing: [...this.state.realIdOutgoing],
    };
  }

  async sendFriendRequest(playerTag: string): Promise<SentFriendRequest> {
    await wait(250);
    const tag = playerTag.trim();
    const lower = tag.toLowerCase();
    if (lower === this.state.account.playerTag.toLowerCase()) fail(422, 'cannot_add_self', 'That is you.');
    const p = [...this.state.players.values()].find((x) => x.playerTag.toLowerCase() === lower);
    if (!p) fail(404, 'no_such_player', `No player called ${tag}.`);
    if (this.state.friends.has(p.userId)) fail(409, 'already_friends', `${p.playerTag} is already your friend.`);
    if (this.state.outgoing.some((r) => r.userId === p.userId)) fail(409, 'request_pending', `You already asked ${p.playerTag}.`);
    if (p.closed) fail(403, 'friend_requests_off', `${p.playerTag} does not take friend requests.`);
    if (this.state.friends.size >= FRIEND_LIMIT) fail(422, 'friend_limit', 'You have 200 friends, the most allowed.');
    if (this.state.outgoing.length >= OUTGOING_LIMIT) fail(422, 'too_many_requests', 'You have 50 requests waiting.');
    this.limits.requests.take();
    const theirs = this.state.incoming.find((r) => r.userId === p.userId);
    if (theirs) {
      await this.acceptRequest(theirs.id);
      return { id: theirs.id, userId: p.userId, playerTag: p.playerTag, status: 'accepted' };
    }
    const request = this.newRequest(p);
    this.state.outgoing.push(request);
    this.friendsChanged();
    this.mirror(p.userId, (them) => {
      them.state.incoming.push(this.asSeenBy(request));
      them.requestArrived();
    });
    if (p.acceptsFriend) {
      setTimeout(() => {
        if (!this.state.outgoing.some((r) => r.id === request.id)) return;
        this.makeFriends(p.userId);
        this.friendsChanged();
      }, 4000);
    }
    return { id: request.id, userId: p.userId, playerTag: p.playerTag, status: 'pending' };
  }

  async acceptRequest(id: string): Promise<void> {
    await wait(150);
    const request = this.state.incoming.find((r) => r.id === id);
    if (!request) fail(404, 'no_such_request', 'That request is gone.');
    this.makeFriends(request.userId);
    this.friendsChanged();
  }

  async declineRequest(id: string): Promise<void> {
    await wait(150);
    const request = this.state.incoming.find((r) => r.id === id);
    if (!request) fail(404, 'no_such_request', 'That request is gone.');
    this.state.incoming = this.state.incoming.filter((r) => r.id !== id);
    this.friendsChanged();
    this.mirror(request.userId, (them) => {
      them.state.outgoing = them.state.outgoing.filter((r) => r.id !== id);
      them.friendsChanged();
    });
  }

  async cancelRequest(id: string): Promise<void> {
    await wait(150);
    const request = this.state.outgoing.find((r) => r.id === id);
    if (!request) fail(404, 'no_such_request', 'That request is gone.');
    this.state.outgoing = this.state.outgoing.filter((r) => r.id !== id);
    this.friendsChanged();
    this.mirror(request.userId, (them) => {
      them.state.incoming = them.state.incoming.filter((r) => r.id !== id);
      them.requestArrived();
    });
  }

  async removeFriend(userId: string): Promise<void> {
    await wait(150);
    this.friendOf(userId);
    this.state.friends.delete(userId);
    this.state.notes.delete(userId);
    this.friendsChanged();
    this.mirror(userId, (them) => {
      them.state.friends.delete(this.userId);
      them.state.notes.delete(this.userId);
      them.friendsChanged();
    });
  }

  async realIdRequest(userId: string): Promise<RealIdRequestAnswer> {
    await wait(200);
    this.requireRealIdFeature();
    const f = this.friendOf(userId);
    if (f.realId) fail(409, 'already_real_id', 'already Real ID friends');
    if (this.state.realIdOutgoing.some((r) => r.userId === userId)) fail(409, 'request_pending', 'request pending');
    this.limits.requests.take();
    const p = this.player(userId)!;
    const theirs = this.state.realIdIncoming.find((r) => r.userId === userId);
    if (theirs) {
      this.state.realIdIncoming = this.state.realIdIncoming.filter((r) => r !== theirs);
      f.realId = true;
      this.friendsChanged();
      this.mirror(userId, (them) => them.realIdSettled(this.userId, 'realIdOutgoing', theirs.id, true));
      return { status: 'accepted', id: theirs.id, userId };
    }
    const request = this.newRequest(p);
    this.state.realIdOutgoing.push(request);
    this.friendsChanged();
    this.mirror(userId, (them) => {
      them.state.realIdIncoming.push(this.asSeenBy(request));
      them.requestArrived();
    });
    if (p.acceptsRealId) {
      setTimeout(() => {
        if (!this.state.realIdOutgoing.some((r) => r.id === request.id)) return;
        this.state.realIdOutgoing = this.state.realIdOutgoing.filter((r) => r.id !== request.id);
        const still = this.state.friends.get(userId);
        if (still) still.realId = true;
        this.friendsChanged();
        this.mirror(userId, (them) => them.realIdSettled(this.userId, 'realIdIncoming', request.id, true));
      }, 4000);
    }
    return { status: 'pending', id: request.id, userId };
  }

  async realIdRemove(userId: string): Promise<void> {
    await wait(150);
    this.requireRealIdFeature();
    const f = this.friendOf(userId);
    if (!f.realId) fail(404, 'not_found', 'not Real ID friends');
    f.realId = false;
    this.friendsChanged();
    this.mirror(userId, (them) => them.realIdSettled(this.userId, null, '', false));
  }

  private takeRealIdRequest(list: 'realIdIncoming' | 'realIdOutgoing', id: string): FriendRequest {
    const request = this.state[list].find((r) => r.id === id);
    if (!request) fail(404, 'not_found', 'no such request');
    this.state[list] = this.state[list].filter((r) => r.id !== id);
    return request;
  }

  async realIdAccept(id: string): Promise<void> {
    await wait(150);
    this.requireRealIdFeature();
    const request = this.takeRealIdRequest('realIdIncoming', id);
    const f = this.state.friends.get(request.userId);
    if (f) f.realId = true;
    this.friendsChanged();
    this.mirror(request.userId, (them) => them.realIdSettled(this.userId, 'realIdOutgoing', id, !!f));
  }

  async realIdDecline(id: string): Promise<void> {
    await wait(150);
    this.requireRealIdFeature();
    const request = this.takeRealIdRequest('realIdIncoming', id);
    this.friendsChanged();
    this.mirror(request.userId, (them) => them.realIdSettled(this.userId, 'realIdOutgoing', id, null));
  }

  async realIdCancel(id: string): Promise<void> {
    await wait(150);
    this.requireRealIdFeature();
    const request = this.takeRealIdRequest('realIdOutgoing', id);
    this.friendsChanged();
    this.mirror(request.userId, (them) => them.realIdSettled(this.userId, 'realIdIncoming', id, null));
  }

  async favoriteFriend(userId: string, on: boolean): Promise<void> {
    await wait(60);
    this.friendOf(userId).favourite = on;
    this.friendsChanged();
  }

  async setFriendNote(userId: string, note: string): Promise<void> {
    await wait(80);
    if (this.flags.nonotes) fail(404, 'http_404', 'Request failed (404).');
    this.friendOf(userId);
    const text = note.trim();
    if (text.length > 80) fail(422, 'invalid_note', 'Note is too long.');
    if (text === '') this.state.notes.delete(userId);
    else this.state.notes.set(userId, text);
  }

  async friendProfile(userId: string): Promise<FriendProfile> {
    await wait(120);
    const f = this.friendOf(userId);
    const p = this.player(userId)!;
    const mutual = [...this.state.friends.keys()].filter((id) => id !== userId).slice(0, 3);
    return {
      userId,
      playerTag: p.playerTag,
      avatarUrl: p.avatarUrl,
      status: p.status,
      playing: p.playing,
      lastSeen: p.status === 'offline' ? this.iso(-3 * DAY) : this.iso(0),
      friendsSince: f.since,
      note: this.state.notes.get(userId) ?? null,
      mutualFriends: { count: mutual.length, sample: mutual.slice(0, 4).map((id) => this.card(this.player(id)!)) },
      about: 'Here for the long matches.',
    };
  }

  async friendsOfFriend(userId: string): Promise<FriendOfFriend> {
    await wait(180);
    this.friendOf(userId);
    const others = [...this.state.players.values()].filter((p) => p.userId !== userId).slice(0, 6);
    const friends = others.map((p, i) => ({
      ...this.card(p),
      mutual: this.state.friends.has(p.userId) && i % 2 === 0,
      isFriend: this.state.friends.has(p.userId),
      requestPending: this.state.outgoing.some((r) => r.userId === p.userId),
    }));
    return { friends, mutualCount: friends.filter((f) => f.mutual).length, total: friends.length };
  }

  async suggestions(): Promise<Suggestion[]> {
    await wait(150);
    return this.currentSuggestions();
  }

  async friendsOfFriends(): Promise<FriendsOfFriends> {
    await wait(150);
    const list = this.currentSuggestions().map((s) => ({ ...s, source: 'friends_of_friends' }));
    return { friendsOfFriends: list, total: list.length };
  }

  private currentSuggestions(): Suggestion[] {
    return this.state.suggestions
      .map((id) => this.player(id))
      .filter((p): p is PreviewPlayer => !!p && !this.state.friends.has(p.userId))
      .map((p) => ({ ...this.card(p), source: 'suggested' }));
  }

  async dismissSuggestion(userId: string): Promise<void> {
    await wait(40);
    this.state.suggestions = this.state.suggestions.filter((id) => id !== userId);
  }

  // ----- notifications, blocks, presence -----

  private notificationEntries(): NotificationEntry[] {
    const entry = (r: FriendRequest, prefix: string, kind: NotificationEntry['kind']): NotificationEntry => {
      const key = prefix + r.id;
      return {
        key,
        kind,
        at: r.createdAt,
        unread: !this.state.seenNotifications.has(key),
        requestId: r.id,
        from: { userId: r.userId, playerTag: r.playerTag, avatarUrl: r.avatarUrl },
      };
    };
    return [
      ...this.state.incoming.map((r) => entry(r, 'freq:', 'friend_request')),
      ...this.state.realIdIncoming.map((r) => entry(r, 'rid:', 'realid_request')),
    ].filter((e) => !this.state.hiddenNotifications.has(e.key));
  }

  async notifications(): Promise<NotificationItem> {
    await wait(40);
    const items = this.notificationEntries();
    return { items, unread: items.filter((i) => i.unread).length };
  }

  async markNotificationsSeen(): Promise<void> {
    for (const e of this.notificationEntries()) this.state.seenNotifications.add(e.key);
  }

  async dismissNotification(key: string): Promise<void> {
    this.state.hiddenNotifications.add(key);
  }

  async clearNotifications(): Promise<void> {
    for (const e of this.notificationEntries()) {
      this.state.seenNotifications.add(e.key);
      this.state.hiddenNotifications.add(e.key);
    }
  }

  async blocks(): Promise<Array<{ userId: string }>> {
    await wait(150);
    return [...this.state.blocks].map((userId) => ({ userId }));
  }

  async block(userId: string): Promise<void> {
    await wait(150);
    this.state.blocks.add(userId);
  }

  async unblock(userId: string): Promise<void> {
    await wait(150);
    this.state.blocks.delete(userId);
  }

  async putPresence(update: PresenceUpdate): Promise<{ status: string; playing: string | null }> {
    await wait(60);
    const chosen = update.manual === true || (update.idle === undefined && update.manual === undefined);
    if (chosen) this.state.presence = update.status;
    this.showPresence(this.state.presence, update.playing ?? null);
    return { status: this.state.presence, playing: update.playing ?? null };
  }

  async clearPresence(): Promise<void> {
    await wait(40);
    this.showPresence('offline', null);
  }

  // ----- chat -----

  sendFrame(frame: SocketFrame): boolean {
    if (frame.type === 'send') setTimeout(() => this.examine(frame), 120);
    if (frame.type === 'typing' && typeof frame.dmPeerId === 'string' && this.state.friends.has(frame.dmPeerId)) {
      this.mirror(frame.dmPeerId, (them) => them.emit({ type: 'typing', userId: this.userId }));
    }
    return true;
  }

  private examine(frame: SocketFrame): void {
    const clientMessageId = typeof frame.clientMessageId === 'string' ? frame.clientMessageId : null;
    const channel = frame.channel === 'dm' ? 'dm' : 'global';
    const peer = channel === 'dm' && typeof frame.dmPeerId === 'string' ? frame.dmPeerId : null;
    const text = typeof frame.text === 'string' ? frame.text : '';
    const attachment = (frame.attachment && typeof frame.attachment === 'object' ? frame.attachment : null) as
      | ChatAttachment
      | null;
    try {
      // Counted as the page counts it: code points of the trimmed text, so 200 emoji pass.
      if (codePointCount(text.trim()) > CHAT_MAX_CHARS) fail(422, 'invalid_text', 'A message is at most 200 characters.');
      if (text.trim() === '' && !attachment) fail(422, 'invalid_text', 'Write something first.');
      if (channel === 'dm' && (!peer || !this.state.friends.has(peer))) {
        fail(403, 'not_friends', 'You can only message friends.');
      }
      if (attachment?.kind === 'image' && channel !== 'dm') {
        fail(422, 'image_not_allowed', 'Images can only be sent in direct messages.');
      }
      if (/spam/i.test(text)) fail(429, 'rate_limited', 'Slow down a little.');
      this.limits.chat.take();
    } catch (e) {
      const err = e as ApiError;
      this.emit({
        type: 'message_error',
        clientMessageId,
        code: err.code,
        message: err.message,
        retryAfterSeconds: err.status === 429 ? 5 : null,
      });
      return;
    }
    const message: ChatMessage = {
      id: randomUuid(),
      channel,
      dmPeerId: peer,
      senderId: this.userId,
      text,
      attachment: attachment
        ? { kind: attachment.kind, url: attachment.url, previewUrl: attachment.previewUrl ?? null }
        : null,
      clientMessageId,
      sentAt: this.iso(0),
      origin: 'launcher',
    };
    this.state.messages.push(message);
    this.emit({ type: 'message_ack', clientMessageId, id: message.id, sentAt: message.sentAt });
    this.deliver(message);
    this.replyTo(channel, peer);
  }

  private replyTo(channel: 'dm' | 'global', peer: string | null): void {
    const recipient = peer ?? [...this.state.friends.keys()][0];
    const p = recipient ? this.player(recipient) : undefined;
    if (!p || !this.state.friends.has(p.userId) || p.status === 'offline') return;
    // A player someone is signed in as answers for themselves, and the preview's self is the user.
    if (p.userId === SELF_ID || this.world.seats.get(p.userId)?.listeners.size) return;
    setTimeout(() => this.emit({ type: 'typing', userId: p.userId }), 500);
    setTimeout(() => {
      const reply: ChatMessage = {
        id: randomUuid(),
        channel,
        dmPeerId: channel === 'dm' ? this.userId : null,
        senderId: p.userId,
        text: CHAT_LINES[Math.floor(Math.random() * CHAT_LINES.length)],
        attachment: null,
        clientMessageId: null,
        sentAt: this.iso(0),
        origin: 'launcher',
      };
      this.state.messages.push(reply);
      this.emit({ type: 'message', message: reply });
      if (channel === 'global') this.deliver(reply, this.userId);
    }, 1800);
  }

  async history(query: HistoryQuery): Promise<ChatMessage[]> {
    await wait(80);
    let list = this.state.messages.filter((m) =>
      query.channel === 'dm'
        ? m.channel === 'dm' &&
          ((m.senderId === this.userId && m.dmPeerId === query.dmPeerId) ||
            (m.senderId === query.dmPeerId && m.dmPeerId === this.userId))
        : m.channel === 'global',
    );
    list = [...list].sort((a, b) => a.sentAt.localeCompare(b.sentAt));
    if (query.before) {
      const at = list.findIndex((m) => m.id === query.before);
      if (at >= 0) list = list.slice(0, at);
    }
    const limit = query.limit ?? 50;
    return list.slice(Math.max(0, list.length - limit));
  }

  async conversations(): Promise<Conversation[]> {
    await wait(60);
    const last = new Map<string, ChatMessage>();
    for (const m of this.state.messages) {
      if (m.channel !== 'dm' || !m.dmPeerId) continue;
      const peer = m.senderId === this.userId ? m.dmPeerId : m.dmPeerId === this.userId ? m.senderId : null;
      if (!peer) continue;
      const seen = last.get(peer);
      if (!seen || seen.sentAt <= m.sentAt) last.set(peer, m);
    }
    return [...last.entries()]
      .map(([peerId, lastMessage]) => ({ peerId, lastMessage }))
      .sort((a, b) => b.lastMessage.sentAt.localeCompare(a.lastMessage.sentAt));
  }

  async uploadImage(file: Blob): Promise<{ url: string; previewUrl: string }> {
    await wait(300);
    if (!PICTURE_TYPES.has(file.type)) fail(422, 'invalid_attachment', 'Use a PNG, JPEG, WebP or GIF image.');
    if (file.size > 8 * MIB) fail(413, 'invalid_attachment', 'The image may be at most 8 MB.');
    const url = await this.world.storePicture(file);
    return { url, previewUrl: url };
  }

  async report(report: MessageReport): Promise<{ id: string; expiresAt: string }> {
    await wait(200);
    if (!this.state.messages.some((m) => m.id === report.messageId)) fail(404, 'no_such_message', 'That message is gone.');
    return { id: randomUuid(), expiresAt: this.iso(30 * DAY) };
  }

  async players(ids: string[]): Promise<PlayerCard[]> {
    await wait(40);
    const out: PlayerCard[] = [];
    for (const id of ids) {
      if (id === this.userId) {
        const a = this.state.account;
        out.push({ userId: a.userId, playerTag: a.playerTag, avatarUrl: a.avatarUrl });
      }
      const p = this.player(id);
      if (p) out.push(this.card(p));
    }
    return out;
  }

  async voiceToken(request: VoiceTokenRequest): Promise<unknown> {
    void request;
    await wait(120);
    fail(403, 'voice_disabled', 'Voice chat is not switched on yet.');
  }

  // ----- every player of the world -----

  /** The backend of another player of this world, or nothing for a name nobody can sign in as. */
  seat(userId: string): PreviewBackend | undefined {
    return this.world.seats.get(userId);
  }

  /** The players who can sign in, the preview's self first. */
  seatedPlayers(): PreviewPlayer[] {
    return [...this.world.seats.keys()].map((id) => this.world.people.get(id)!);
  }

  /** Whether anyone listens to this player's socket frames. */
  get listened(): boolean {
    return this.listeners.size > 0;
  }

  /** The access checks of a build lookup alone, for a server that keeps its builds elsewhere. */
  checkBuildAccess(game: string): void {
    this.game(game);
    this.requireVerified();
  }

  /** Plays a frame to this player's subscribers, as the server's push would. */
  push(frame: SocketFrame): void {
    this.emit(frame);
  }

  // Every sample player gets a seat whose view agrees with the preview's self: a friend of the
  // self has the self as a friend, a request of the self is waiting at the other end.
  private seatEveryone(): void {
    const a = this.state.account;
    const self: PreviewPlayer = {
      userId: a.userId,
      playerTag: a.playerTag,
      avatarUrl: a.avatarUrl,
      status: 'online',
      playing: null,
      realName: SELF.realName,
      closed: false,
      acceptsFriend: false,
      acceptsRealId: false,
      card: PLAIN_CARD,
      icon: PLAYER_ICONS[2],
    };
    this.world.people.set(self.userId, self);
    for (const p of this.state.players.values()) this.world.people.set(p.userId, p);
    for (const p of this.state.players.values()) {
      this.world.seats.set(p.userId, new PreviewBackend({}, { host: this, state: this.viewOf(p) }));
    }
  }

  private viewOf(p: PreviewPlayer): PreviewState {
    const s = this.state;
    const me = this.userId;
    const towards = (list: FriendRequest[]) => list.filter((r) => r.userId === p.userId).map((r) => this.asSeenBy(r));
    const players = new Map([...this.world.people].filter(([id]) => id !== p.userId));
    const friends = new Map<string, PreviewFriendship>();
    const mine = s.friends.get(p.userId);
    if (mine) friends.set(me, { since: mine.since, favourite: false, realId: mine.realId });
    const name = p.playerTag.split('#')[0];
    return {
      account: {
        userId: p.userId,
        playerTag: p.playerTag,
        displayName: name,
        email: `${name.slice(0, 1).toLowerCase()}***@example.invalid`,
        emailVerified: true,
        verifyDeleteAt: null,
        avatarUrl: p.avatarUrl,
      },
      games: s.games,
      players,
      friends,
      incoming: towards(s.outgoing),
      outgoing: towards(s.incoming),
      realIdIncoming: towards(s.realIdOutgoing),
      realIdOutgoing: towards(s.realIdIncoming),
      blocks: new Set(),
      suggestions: [],
      notes: new Map(),
      messages: s.messages,
      seenNotifications: new Set(),
      hiddenNotifications: new Set(),
      presence: p.status,
    };
  }

  /** Runs a change in another player's view, when that player has one. */
  private mirror(userId: string, change: (them: PreviewBackend) => void): void {
    const them = this.world.seats.get(userId);
    if (them && them !== this) change(them);
  }

  private ownRecord(): PreviewPlayer {
    return this.world.people.get(this.userId)!;
  }

  private profileName(): string {
    return this.userId === SELF_ID ? SELF.name : this.state.account.playerTag.split('#')[0];
  }

  /** One of this player's requests, as its receiver lists it: the same id, from this player. */
  private asSeenBy(request: FriendRequest): FriendRequest {
    const me = this.ownRecord();
    return { ...request, userId: me.userId, playerTag: me.playerTag, avatarUrl: me.avatarUrl };
  }

  private requestArrived(): void {
    this.emit({ type: 'friend_request' });
    this.emit({ type: 'notifications_changed' });
  }

  /** The other end of a Real ID request was answered: drop it, and set the flag when told. */
  private realIdSettled(peerId: string, list: 'realIdIncoming' | 'realIdOutgoing' | null, id: string, realId: boolean | null): void {
    if (list) this.state[list] = this.state[list].filter((r) => r.id !== id);
    const f = this.state.friends.get(peerId);
    if (f && realId !== null) f.realId = realId;
    this.friendsChanged();
  }

  private showPresence(status: string, playing: string | null): void {
    const me = this.ownRecord();
    me.status = (status in STATUS_ORDER ? status : 'online') as SampleStatus;
    me.playing = playing;
    for (const id of this.state.friends.keys()) {
      this.mirror(id, (them) => {
        const f = them.state.friends.get(this.userId);
        if (!f) return;
        const r = them.friendRecord(me, f);
        them.emit({
          type: 'presence',
          userId: r.userId,
          status: r.status,
          playing: r.playing,
          lastSeen: r.lastSeen,
          awaySince: r.awaySince,
          activity: r.activity,
          games: r.games,
        });
      });
    }
  }

  /** A stored message reaches its recipient, or for the global channel everyone but the sender. */
  private deliver(message: ChatMessage, alsoSkip?: string): void {
    if (message.channel === 'dm') {
      if (message.dmPeerId) this.mirror(message.dmPeerId, (them) => them.emit({ type: 'message', message }));
      return;
    }
    for (const [id, seat] of this.world.seats) {
      if (id !== message.senderId && id !== alsoSkip) seat.emit({ type: 'message', message });
    }
  }

  // ----- the socket's stand-in -----

  subscribe(listener: SocketListener): () => void {
    this.listeners.add(listener);
    setTimeout(() => {
      if (this.listeners.has(listener)) {
        listener({ type: 'ready', userId: this.userId, expiresAt: Math.floor(this.now() / 1000) + 900 });
      }
    }, 50);
    return () => {
      this.listeners.delete(listener);
    };
  }
}
