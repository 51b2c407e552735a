// Every endpoint the page uses, by name. PreviewBackend implements the same interface, so an
// endpoint added here and not there fails the type check.
import { ACCOUNT_BASE, GAMES_API_BASE } from '../config/services';
import type { RealtimeSocket } from '../socket/realtime';
import { badReply } from './errors';
import { multipartBody } from './multipart';
import type {
  Account,
  AvatarCrop,
  BuildManifest,
  ChannelEntry,
  ChannelName,
  ChatMessage,
  Conversation,
  FeedbackForm,
  Friend,
  FriendOfFriend,
  FriendProfile,
  FriendRequestLists,
  FriendsOfFriends,
  GameChannels,
  GameInfo,
  GameVersions,
  HistoryQuery,
  LaunchTicket,
  MessageReport,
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
  VoiceTokenRequest,
} from './records';
import type { RequestJson } from './requestJson';

const enc = encodeURIComponent;

/** The subtype of a media type, as the file-name extension the servers expect. */
export function mediaSubtype(type: string): string {
  const slash = type.indexOf('/');
  const sub = slash >= 0 ? type.slice(slash + 1) : '';
  return sub || 'png';
}

const CHANNEL_ORDER: ChannelName[] = ['live', 'test', 'pre'];

/** Exactly live, test and pre, in that order, whatever the server lists. */
export function normaliseChannels(game: string, answer: Partial<GameChannels> | undefined): GameChannels {
  const listed = Array.isArray(answer?.channels) ? answer.channels : [];
  const channels = CHANNEL_ORDER.map(
    (channel): ChannelEntry =>
      listed.find((c) => c && c.channel === channel) ?? { channel, allowed: channel === 'live', release: null },
  );
  return { game: answer?.game ?? game, channels };
}

export interface ApiClientDeps {
  request: RequestJson;
  socket: RealtimeSocket;
}

export class ApiClient {
  private readonly request: RequestJson;
  private readonly socket: RealtimeSocket;

  constructor(deps: ApiClientDeps) {
    this.request = deps.request;
    this.socket = deps.socket;
  }

  private games_<T>(path: string, method = 'GET', body?: unknown): Promise<T> {
    return this.request<T>(GAMES_API_BASE, path, method, body);
  }
  private account_<T>(path: string, method = 'GET', body?: unknown): Promise<T> {
    return this.request<T>(ACCOUNT_BASE, path, method, body);
  }

  async me(): Promise<Account> {
    const account = await this.account_<Account | undefined>('/me');
    if (!account || typeof account !== 'object' || Array.isArray(account)) throw badReply();
    return { ...account, verifyDeleteAt: account.verifyDeleteAt ?? null };
  }
  async resendVerification(): Promise<void> {
    await this.account_('/auth/resend-verification', 'POST');
  }
  games(): Promise<GameInfo[]> {
    return this.games_('/games');
  }
  gameProfile(game: string): Promise<OwnGameProfile> {
    return this.games_(`/me/games/${enc(game)}/profile`);
  }
  gameProfiles(game: string, ids: string[]): Promise<PlayerGameProfile[]> {
    return this.games_(`/games/${enc(game)}/profiles?ids=${ids.map(enc).join(',')}`);
  }
  feedback(form: FeedbackForm): Promise<{ id: string }> {
    return this.games_('/feedback', 'POST', form);
  }
  ticket(game: string): Promise<LaunchTicket> {
    return this.games_(`/games/${enc(game)}/ticket`, 'POST');
  }
  currentBuild(game: string, channel?: string): Promise<BuildManifest> {
    const query = channel && channel !== 'live' ? `?channel=${enc(channel)}` : '';
    return this.games_(`/games/${enc(game)}/builds/current${query}`);
  }
  manifest(game: string, version: string): Promise<BuildManifest> {
    return this.games_(`/games/${enc(game)}/builds/${enc(version)}/manifest`);
  }
  friends(): Promise<Friend[]> {
    return this.games_('/friends');
  }
  async friendRequests(): Promise<FriendRequestLists> {
    const lists = await this.games_<Partial<FriendRequestLists>>('/friends/requests');
    return {
      incoming: lists?.incoming ?? [],
      outgoing: lists?.outgoing ?? [],
      realIdIncoming: lists?.realIdIncoming ?? [],
      realIdOutgoing: lists?.realIdOutgoing ?? [],
    };
  }
  sendFriendRequest(playerTag: string): Promise<SentFriendRequest> {
    return this.games_('/friends/requests', 'POST', { playerTag, source: 'launcher' });
  }
  async acceptRequest(id: string): Promise<void> {
    await this.games_(`/friends/requests/${enc(id)}/accept`, 'POST');
  }
  async declineRequest(id: string): Promise<void> {
    await this.games_(`/friends/requests/${enc(id)}/decline`, 'POST');
  }
  async cancelRequest(id: string): Promise<void> {
    await this.games_(`/friends/requests/${enc(id)}`, 'DELETE');
  }
  async removeFriend(userId: string): Promise<void> {
    await this.games_(`/friends/${enc(userId)}`, 'DELETE');
  }
  realIdRequest(userId: string): Promise<RealIdRequestAnswer> {
    return this.games_(`/friends/${enc(userId)}/real-id`, 'POST');
  }
  async realIdRemove(userId: string): Promise<void> {
    await this.games_(`/friends/${enc(userId)}/real-id`, 'DELETE');
  }
  async realIdAccept(id: string): Promise<void> {
    await this.games_(`/friends/real-id-requests/${enc(id)}/accept`, 'POST');
  }
  async realIdDecline(id: string): Promise<void> {
    await this.games_(`/friends/real-id-requests/${enc(id)}/decline`, 'POST');
  }
  async realIdCancel(id: string): Promise<void> {
    await this.games_(`/friends/real-id-requests/${enc(id)}`, 'DELETE');
  }
  async favoriteFriend(userId: string, on: boolean): Promise<void> {
    await this.games_(`/friends/${enc(userId)}/favorite`, on ? 'PUT' : 'DELETE');
  }
  async setFriendNote(userId: string, note: string): Promise<void> {
    await this.games_(`/friends/${enc(userId)}/note`, 'PUT', { note });
  }
  friendProfile(userId: string): Promise<FriendProfile> {
    return this.games_(`/friends/${enc(userId)}/profile`);
  }
  friendsOfFriend(userId: string): Promise<FriendOfFriend> {
    return this.games_(`/friends/${enc(userId)}/friends`);
  }
  async setAvatar(file: Blob, crop?: AvatarCrop | null): Promise<{ avatarUrl: string }> {
    const fields: Record<string, number> = crop ? { cropX: crop.x, cropY: crop.y, cropSize: crop.size } : {};
    const body = await multipartBody('file', 'avatar.' + mediaSubtype(file.type), file, fields);
    return this.account_('/me/avatar', 'PUT', body);
  }
  async clearAvatar(): Promise<void> {
    await this.account_('/me/avatar', 'DELETE');
  }
  suggestions(): Promise<Suggestion[]> {
    return this.games_('/friends/suggestions');
  }
  async friendsOfFriends(): Promise<FriendsOfFriends> {
    const answer = await this.games_<Partial<FriendsOfFriends> | undefined>('/friends/suggestions/friends-of-friends');
    if (!answer || !Array.isArray(answer.friendsOfFriends)) return { friendsOfFriends: [], total: 0 };
    const total = typeof answer.total === 'number' ? answer.total : answer.friendsOfFriends.length;
    return { friendsOfFriends: answer.friendsOfFriends, total };
  }
  async dismissSuggestion(userId: string): Promise<void> {
    await this.games_(`/friends/suggestions/${enc(userId)}`, 'DELETE');
  }
  notifications(): Promise<NotificationItem> {
    return this.games_('/notifications');
  }
  async markNotificationsSeen(): Promise<void> {
    await this.games_('/notifications/seen', 'POST');
  }
  async dismissNotification(key: string): Promise<void> {
    await this.games_('/notifications/dismiss', 'POST', { key });
  }
  async clearNotifications(): Promise<void> {
    await this.games_('/notifications/clear', 'POST');
  }
  blocks(): Promise<Array<{ userId: string }>> {
    return this.games_('/blocks');
  }
  async block(userId: string): Promise<void> {
    await this.games_('/blocks', 'POST', { userId });
  }
  async unblock(userId: string): Promise<void> {
    await this.games_(`/blocks/${enc(userId)}`, 'DELETE');
  }
  putPresence(update: PresenceUpdate): Promise<{ status: string; playing: string | null }> {
    return this.games_('/presence', 'PUT', update);
  }
  async clearPresence(): Promise<void> {
    await this.games_('/presence', 'DELETE');
  }
  sendFrame(frame: SocketFrame): boolean {
    return this.socket.send(frame);
  }
  history(query: HistoryQuery): Promise<ChatMessage[]> {
    const params = new URLSearchParams();
    params.set('channel', query.channel);
    if (query.dmPeerId) params.set('dmPeerId', query.dmPeerId);
    if (query.before) params.set('before', query.before);
    params.set('limit', String(query.limit ?? (query.channel === 'global' ? 100 : 50)));
    return this.games_(`/messages?${params.toString()}`);
  }
  conversations(): Promise<Conversation[]> {
    return this.games_('/messages/conversations');
  }
  async uploadImage(file: Blob): Promise<{ url: string; previewUrl: string }> {
    const body = await multipartBody('file', 'image.' + mediaSubtype(file.type), file);
    return this.games_('/messages/images', 'POST', body);
  }
  report(report: MessageReport): Promise<{ id: string; expiresAt: string }> {
    const body: MessageReport = { messageId: report.messageId, reason: report.reason };
    if (report.note) body.note = report.note;
    return this.games_('/reports', 'POST', body);
  }
  async players(ids: string[]): Promise<PlayerCard[]> {
    if (ids.length === 0) return [];
    return this.games_(`/players?ids=${ids.map(enc).join(',')}`);
  }
  voiceToken(request: VoiceTokenRequest): Promise<unknown> {
    return this.games_('/voice/token', 'POST', { kind: request.kind, id: request.id });
  }
  async channels(game: string): Promise<GameChannels> {
    return normaliseChannels(game, await this.games_<Partial<GameChannels>>(`/games/${enc(game)}/channels`));
  }
  versions(game: string): Promise<GameVersions> {
    return this.games_(`/games/${enc(game)}/versions?detail=1`);
  }
  subscribe(listener: SocketListener): () => void {
    return this.socket.subscribe(listener);
  }
}

/** What every backend of the page offers: the real client's public methods, exactly. */
export type Backend = { [K in keyof ApiClient]: ApiClient[K] };
