// What a friend's row and card say under the name.
import type { Friend, GameInfo } from '../../api/records';
import { awayText, offlineText } from '../friendRules';

export function friendSubLine(friend: Friend, games: readonly GameInfo[], now = Date.now()): string {
  const game = friend.playing ? games.find((g) => g.id === friend.playing) : undefined;
  if (game) return friend.activity?.label || `Playing ${game.name}`;
  switch (friend.status) {
    case 'offline':
      return offlineText(friend.lastSeen, now);
    case 'away':
      return awayText(friend.awaySince, now);
    case 'busy':
      return 'Busy';
    default:
      return 'Online';
  }
}
