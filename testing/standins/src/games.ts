// The games server's REST API under /api: each route reads its arguments and calls the preview
// backend's operation of the same name for the signed-in player, so rules, limits and codes are
// the preview's own.
import type { PreviewBackend } from '../../../web/src/preview/backend';
import type {
  ChannelRelease,
  FeedbackForm,
  GameChannels,
  GameInfo,
  GameVersions,
  HistoryQuery,
  MessageReport,
  PresenceUpdate,
} from '../../../web/src/api/records';
import {
  fail,
  idList,
  jsonBody,
  multipartFile,
  multipartNumber,
  multipartParts,
  noContent,
  textField,
  type Answer,
  type Incoming,
  type Router,
} from './http';
import type { BuildFolder } from './builds';
import { absoluteMedia } from './media';
import { bearerUser, type TokenBook } from './tokens';
import type { StandinWorld } from './world';

type Call = (seat: PreviewBackend, req: Incoming) => Promise<unknown>;

/** Wraps one backend operation as a route answer: a value as JSON, nothing as 204. */
export function seated(world: StandinWorld, tokens: TokenBook, origin: string, call: Call) {
  return async (req: Incoming): Promise<Answer> => {
    const seat = world.seat(bearerUser(tokens, req));
    const value = await call(seat, req);
    return value === undefined ? noContent : { status: 200, body: absoluteMedia(value, origin) };
  };
}

function limitParam(req: Incoming): number | undefined {
  const raw = req.query.get('limit');
  if (raw === null) return undefined;
  const limit = Number(raw);
  if (!Number.isInteger(limit) || limit < 1 || limit > 500) fail(422, 'invalid_request', 'The limit must be a whole number from 1 to 500.');
  return limit;
}

function historyQuery(req: Incoming): HistoryQuery {
  const channel = req.query.get('channel');
  if (channel !== 'global' && channel !== 'dm') fail(422, 'invalid_request', 'The channel must be "global" or "dm".');
  const query: HistoryQuery = { channel };
  const peer = req.query.get('dmPeerId');
  if (peer) query.dmPeerId = peer;
  const before = req.query.get('before');
  if (before) query.before = before;
  const limit = limitParam(req);
  if (limit !== undefined) query.limit = limit;
  return query;
}

function presenceUpdate(body: Record<string, unknown>): PresenceUpdate {
  const update: PresenceUpdate = { status: textField(body, 'status') };
  if (typeof body.playing === 'string' || body.playing === null) update.playing = body.playing;
  if (typeof body.idle === 'boolean') update.idle = body.idle;
  if (typeof body.manual === 'boolean') update.manual = body.manual;
  return update;
}

function reportBody(body: Record<string, unknown>): MessageReport {
  const report: MessageReport = { messageId: textField(body, 'messageId'), reason: textField(body, 'reason') };
  if (typeof body.note === 'string') report.note = body.note;
  return report;
}

/** With a folder of builds, lookups answer its builds after the preview's checks of access and channel. */
async function currentBuild(b: PreviewBackend, req: Incoming, builds: BuildFolder | null) {
  const channel = req.query.get('channel');
  const preview = await b.currentBuild(req.params.game, channel ?? undefined);
  if (!builds) return preview;
  const build = await builds.current(req.params.game, channel);
  if (!build) fail(404, 'no_build', 'No build on that channel.');
  return build;
}

async function manifest(b: PreviewBackend, req: Incoming, builds: BuildFolder | null) {
  if (!builds) return b.manifest(req.params.game, req.params.version);
  b.checkBuildAccess(req.params.game);
  const build = await builds.manifest(req.params.game.split('.')[0], req.params.version);
  if (!build) fail(404, 'no_build', 'No build with that version.');
  return build;
}

// The preview's catalogue states sizes of made-up builds; with a folder of real ones, a release
// and a game's install size are what the folder's build of that version holds, so a dialog, the
// download and the channel offers all name one size.
async function servedSize(builds: BuildFolder, release: ChannelRelease | null): Promise<ChannelRelease | null> {
  if (!release) return release;
  const build = await builds.manifest(release.game.split('.')[0], release.version);
  return build ? { ...release, totalBytes: build.totalBytes } : release;
}

async function gamesWithBuildSizes(list: GameInfo[], builds: BuildFolder | null): Promise<GameInfo[]> {
  if (!builds) return list;
  return Promise.all(
    list.map(async (game) => {
      const build = await builds.current(game.id, 'live');
      return build ? { ...game, installSizeBytes: build.totalBytes } : game;
    }),
  );
}

async function channelsWithBuildSizes(answer: GameChannels, builds: BuildFolder | null): Promise<GameChannels> {
  if (!builds) return answer;
  const channels = await Promise.all(answer.channels.map(async (c) => ({ ...c, release: await servedSize(builds, c.release) })));
  return { ...answer, channels };
}

async function versionsWithBuildSizes(answer: GameVersions, builds: BuildFolder | null): Promise<GameVersions> {
  if (!builds) return answer;
  const versions = await Promise.all(answer.versions.map(async (v) => ({ ...v, release: await servedSize(builds, v.release) })));
  return { ...answer, versions };
}

export function gamesRoutes(
  router: Router,
  world: StandinWorld,
  tokens: TokenBook,
  origin: string,
  builds: BuildFolder | null,
): void {
  const on = (route: string, call: Call) => router.on(route, seated(world, tokens, origin, call));
  const p = (req: Incoming, name: string) => req.params[name];

  on('GET /api/games', async (b) => gamesWithBuildSizes(await b.games(), builds));
  on('GET /api/me/games/:game/profile', (b, r) => b.gameProfile(p(r, 'game')));
  on('GET /api/games/:game/profiles', (b, r) => b.gameProfiles(p(r, 'game'), idList(r.rawQuery)));
  on('POST /api/feedback', (b, r) => b.feedback(jsonBody(r) as unknown as FeedbackForm));
  on('POST /api/games/:game/ticket', async (b, r) => {
    const ticket = await b.ticket(p(r, 'game'));
    world.tickets.issue(ticket.ticket, b.userId, p(r, 'game'), ticket.expiresIn);
    return ticket;
  });
  on('GET /api/games/:game/builds/current', (b, r) => currentBuild(b, r, builds));
  on('GET /api/games/:game/builds/:version/manifest', (b, r) => manifest(b, r, builds));
  on('GET /api/games/:game/channels', async (b, r) => channelsWithBuildSizes(await b.channels(p(r, 'game')), builds));
  on('GET /api/games/:game/versions', async (b, r) => versionsWithBuildSizes(await b.versions(p(r, 'game')), builds));

  on('GET /api/friends', (b) => b.friends());
  on('GET /api/friends/requests', (b) => b.friendRequests());
  on('POST /api/friends/requests', (b, r) => b.sendFriendRequest(textField(jsonBody(r), 'playerTag')));
  on('POST /api/friends/requests/:id/accept', (b, r) => b.acceptRequest(p(r, 'id')));
  on('POST /api/friends/requests/:id/decline', (b, r) => b.declineRequest(p(r, 'id')));
  on('DELETE /api/friends/requests/:id', (b, r) => b.cancelRequest(p(r, 'id')));
  on('POST /api/friends/real-id-requests/:id/accept', (b, r) => b.realIdAccept(p(r, 'id')));
  on('POST /api/friends/real-id-requests/:id/decline', (b, r) => b.realIdDecline(p(r, 'id')));
  on('DELETE /api/friends/real-id-requests/:id', (b, r) => b.realIdCancel(p(r, 'id')));
  on('GET /api/friends/suggestions', (b) => b.suggestions());
  on('GET /api/friends/suggestions/friends-of-friends', (b) => b.friendsOfFriends());
  on('DELETE /api/friends/suggestions/:userId', (b, r) => b.dismissSuggestion(p(r, 'userId')));
  on('DELETE /api/friends/:userId', (b, r) => b.removeFriend(p(r, 'userId')));
  on('POST /api/friends/:userId/real-id', (b, r) => b.realIdRequest(p(r, 'userId')));
  on('DELETE /api/friends/:userId/real-id', (b, r) => b.realIdRemove(p(r, 'userId')));
  on('PUT /api/friends/:userId/favorite', (b, r) => b.favoriteFriend(p(r, 'userId'), true));
  on('DELETE /api/friends/:userId/favorite', (b, r) => b.favoriteFriend(p(r, 'userId'), false));
  on('PUT /api/friends/:userId/note', (b, r) => b.setFriendNote(p(r, 'userId'), textField(jsonBody(r), 'note')));
  on('GET /api/friends/:userId/profile', (b, r) => b.friendProfile(p(r, 'userId')));
  on('GET /api/friends/:userId/friends', (b, r) => b.friendsOfFriend(p(r, 'userId')));

  on('GET /api/notifications', (b) => b.notifications());
  on('POST /api/notifications/seen', (b) => b.markNotificationsSeen());
  on('POST /api/notifications/dismiss', (b, r) => b.dismissNotification(textField(jsonBody(r), 'key')));
  on('POST /api/notifications/clear', (b) => b.clearNotifications());
  on('GET /api/blocks', (b) => b.blocks());
  on('POST /api/blocks', (b, r) => b.block(textField(jsonBody(r), 'userId')));
  on('DELETE /api/blocks/:userId', (b, r) => b.unblock(p(r, 'userId')));
  on('PUT /api/presence', (b, r) => b.putPresence(presenceUpdate(jsonBody(r))));
  on('DELETE /api/presence', (b) => b.clearPresence());

  on('GET /api/messages', (b, r) => b.history(historyQuery(r)));
  on('GET /api/messages/conversations', (b) => b.conversations());
  on('POST /api/messages/images', (b, r) => b.uploadImage(multipartFile(multipartParts(r), 'file')));
  on('POST /api/reports', (b, r) => b.report(reportBody(jsonBody(r))));
  on('GET /api/players', (b, r) => b.players(idList(r.rawQuery)));
  on('POST /api/voice/token', (b, r) => {
    const body = jsonBody(r);
    return b.voiceToken({ kind: 'dm', id: textField(body, 'id') });
  });
}

/** The account server's routes that read or change the signed-in account. */
export function accountRecordRoutes(router: Router, world: StandinWorld, tokens: TokenBook, origin: string): void {
  const on = (route: string, call: Call) => router.on(route, seated(world, tokens, origin, call));
  on('GET /me', (b) => b.me());
  on('PUT /me/avatar', (b, r) => {
    const parts = multipartParts(r);
    const x = multipartNumber(parts, 'cropX');
    const y = multipartNumber(parts, 'cropY');
    const size = multipartNumber(parts, 'cropSize');
    const crop = x !== null && y !== null && size !== null ? { x, y, size } : null;
    return b.setAvatar(multipartFile(parts, 'file'), crop);
  });
  on('DELETE /me/avatar', (b) => b.clearAvatar());
  on('POST /auth/resend-verification', (b) => b.resendVerification());
}
