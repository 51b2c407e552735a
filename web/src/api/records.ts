// The server records, with the fields the page reads.

export interface Account {
  userId: string;
  playerTag: string;
  displayName: string;
  email: string;
  emailVerified: boolean;
  verifyDeleteAt: string | null;
  avatarUrl: string | null;
}

export interface NewsItem {
  title: string;
  date: string;
  url: string;
  image: string;
  category: string;
}

export interface GameArt {
  icon?: string;
  hero?: string;
  logo?: string;
}

export interface GameInfo {
  id: string;
  name: string;
  /** false: invite only, listed but locked. */
  access: boolean;
  status: string;
  version: string;
  installSizeBytes: number;
  art: GameArt;
  news: NewsItem[];
}

export interface ManifestFile {
  path: string;
  size: number;
  sha256: string;
}

export interface BuildManifest {
  game: string;
  version: string;
  totalBytes: number;
  publishedAt: string;
  files: ManifestFile[];
  channel: string;
}

export type ChannelName = 'live' | 'test' | 'pre';

export interface ChannelRelease {
  game: string;
  channel: string;
  version: string;
  publishedAt: string;
  goLiveAt: string | null;
  totalBytes: number;
}

export interface ChannelEntry {
  channel: ChannelName;
  allowed: boolean;
  release: ChannelRelease | null;
}

export interface GameChannels {
  game: string;
  channels: ChannelEntry[];
}

export interface VersionLine {
  id: string;
  name: string;
  group: 'main' | 'archive' | 'beta';
  channel: string;
  allowed: boolean;
  version: string | null;
  release: ChannelRelease | null;
  releasedOn: string | null;
  playable: boolean;
  kind: 'release' | 'beta';
  buildString: string | null;
}

export interface GameVersions {
  game: string;
  versions: VersionLine[];
}

export interface LaunchTicket {
  ticket: string;
  expiresIn: number;
}

export interface PlayerGameProfile {
  userId: string;
  iconUrl: string | null;
  namecardUrl: string | null;
  name: string | null;
}

export interface OwnGameProfile {
  iconUrl: string | null;
  name: string | null;
}

export interface FriendActivity {
  game: string;
  label: string;
}

export interface Friend {
  userId: string;
  playerTag: string;
  avatarUrl: string | null;
  status: string;
  playing: string | null;
  lastSeen: string | null;
  awaySince: string | null;
  friendsSince?: string | null;
  since?: string | null;
  activity: FriendActivity | null;
  games: Record<string, { iconUrl: string | null; namecardUrl: string | null }>;
  isFavorite: boolean;
  note: string | null;
  isRealId?: boolean;
  realName?: string | null;
}

export interface FriendRequest {
  id: string;
  userId: string;
  playerTag: string;
  avatarUrl: string | null;
  createdAt: string;
  source: string;
}

export interface FriendRequestLists {
  incoming: FriendRequest[];
  outgoing: FriendRequest[];
  realIdIncoming: FriendRequest[];
  realIdOutgoing: FriendRequest[];
}

export interface SentFriendRequest {
  id: string;
  userId: string;
  playerTag: string;
  status: 'pending' | 'accepted';
}

export interface RealIdRequestAnswer {
  status: 'pending' | 'accepted';
  id: string;
  userId: string;
}

export interface PlayerCard {
  userId: string;
  playerTag: string;
  avatarUrl: string | null;
}

export interface FriendProfile {
  userId: string;
  playerTag: string;
  avatarUrl: string | null;
  status: string;
  playing: string | null;
  lastSeen: string | null;
  friendsSince: string | null;
  note: string | null;
  mutualFriends: { count: number; sample: PlayerCard[] };
  about: string | null;
}

export interface FriendOfFriend {
  friends: Array<PlayerCard & { mutual: boolean; isFriend: boolean; requestPending: boolean }>;
  mutualCount: number;
  total: number;
}

export interface Suggestion {
  userId: string;
  playerTag: string;
  avatarUrl: string | null;
  source: string;
}

export interface FriendsOfFriends {
  friendsOfFriends: Suggestion[];
  total: number;
}

export type NotificationKind = 'friend_request' | 'realid_request' | 'game_access' | 'news';

export interface NotificationEntry {
  key: string;
  kind: NotificationKind;
  at: string;
  unread: boolean;
  requestId?: string;
  from?: PlayerCard;
  game?: string;
  gameName?: string;
  title?: string;
  url?: string;
}

export interface NotificationItem {
  items: NotificationEntry[];
  unread: number;
}

export interface PresenceUpdate {
  status: string;
  playing?: string | null;
  idle?: boolean;
  /** true when the user chose the status. */
  manual?: boolean;
}

export interface ChatAttachment {
  kind: 'gif' | 'image';
  url: string;
  previewUrl: string | null;
  removed?: boolean;
}

export interface ChatMessage {
  id: string;
  channel: 'global' | 'dm';
  dmPeerId: string | null;
  senderId: string;
  text: string;
  attachment: ChatAttachment | null;
  clientMessageId: string | null;
  sentAt: string;
  origin: 'launcher' | 'brackenmoor' | 'cf1';
}

export interface HistoryQuery {
  channel: 'global' | 'dm';
  dmPeerId?: string;
  before?: string;
  limit?: number;
}

export interface Conversation {
  peerId: string;
  lastMessage: ChatMessage;
}

export interface MessageReport {
  messageId: string;
  reason: string;
  note?: string;
}

export interface FeedbackForm {
  area: string;
  kind: 'feedback' | 'bug';
  text: string;
  appVersion: string;
  windowsVersion: string;
}

export interface AvatarCrop {
  x: number;
  y: number;
  size: number;
}

export interface VoiceTokenRequest {
  kind: 'dm';
  id: string;
}

/** A frame of the realtime socket: a JSON object with a text type. */
export interface SocketFrame {
  type: string;
  [member: string]: unknown;
}

export type SocketListener = (frame: SocketFrame) => void;
