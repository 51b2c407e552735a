// The preview's made-up world: players, pictures, chat lines and news. Every picture is bundled
// with the page, so the preview never reaches outside its own origin.
import avatar1 from './pictures/avatar-1.svg';
import avatar2 from './pictures/avatar-2.svg';
import avatar3 from './pictures/avatar-3.svg';
import avatar4 from './pictures/avatar-4.svg';
import avatar5 from './pictures/avatar-5.svg';
import avatar6 from './pictures/avatar-6.svg';
import avatar7 from './pictures/avatar-7.svg';
import avatar8 from './pictures/avatar-8.svg';
import cardPlain from './pictures/card-plain.svg';
import cardReal1 from './pictures/card-real-1.svg';
import cardReal2 from './pictures/card-real-2.svg';
import cardReal3 from './pictures/card-real-3.svg';
import cardReal4 from './pictures/card-real-4.svg';
import cardReal5 from './pictures/card-real-5.svg';
import cardReal6 from './pictures/card-real-6.svg';
import cardReal7 from './pictures/card-real-7.svg';
import playerIcon1 from './pictures/player-icon-1.svg';
import playerIcon2 from './pictures/player-icon-2.svg';
import playerIcon3 from './pictures/player-icon-3.svg';
import news1 from './pictures/news-1.svg';
import news2 from './pictures/news-2.svg';
import news3 from './pictures/news-3.svg';
import ashfallIcon from './pictures/ashfall-icon.svg';
import ashfallHero from './pictures/ashfall-hero.svg';
import { gamePresentation } from '../links/catalog';
import type { NewsItem } from '../api/records';
import { GAMES_ORIGIN } from '../config/services';

export const AVATARS = [avatar1, avatar2, avatar3, avatar4, avatar5, avatar6, avatar7, avatar8];
export const PLAIN_CARD = cardPlain;
/** Distinct game-card pictures for the "realcards" flag, bundled like every other picture. */
export const REAL_CARDS = [cardReal1, cardReal2, cardReal3, cardReal4, cardReal5, cardReal6, cardReal7];
export const PLAYER_ICONS = [playerIcon1, playerIcon2, playerIcon3];
export const ASHFALL_ART = { icon: ashfallIcon, hero: ashfallHero, logo: ashfallIcon };

export const GAME_ART = {
  brackenmoor: {
    icon: gamePresentation.brackenmoor.icon,
    hero: gamePresentation.brackenmoor.sideArt,
    logo: gamePresentation.brackenmoor.logo,
  },
  cf1: { icon: gamePresentation.cf1.icon, hero: gamePresentation.cf1.sideArt, logo: gamePresentation.cf1.logo },
};

export type SampleStatus = 'online' | 'busy' | 'away' | 'offline';

export interface SamplePlayer {
  name: string;
  number: string;
  status: SampleStatus;
  playing: string | null;
  friend: boolean;
  realName: string | null;
  /** Does not take friend requests. */
  closed?: boolean;
  /** Accepts a pending friend request 4 s after it was sent. */
  acceptsFriend?: boolean;
  /** Accepts a Real ID request 4 s after it was sent. */
  acceptsRealId?: boolean;
  isRealId?: boolean;
  favourite?: boolean;
  /** Has sent the user a friend request. */
  asks?: boolean;
  /** Has sent the user a Real ID request. */
  asksRealId?: boolean;
  /** The user has a pending request to them. */
  asked?: boolean;
  suggested?: boolean;
  note?: string;
}

export const SELF = { name: 'Wren', number: '2741', displayName: 'Wren', realName: 'Wren Ashby' };

export const SAMPLE_PLAYERS: SamplePlayer[] = [
  { name: 'Marrow', number: '1187', status: 'online', playing: 'brackenmoor', friend: true, realName: 'Tess Marlow', isRealId: true, favourite: true, note: 'Plays support' },
  { name: 'Quillon', number: '5520', status: 'online', playing: null, friend: true, realName: 'Ivo Quill', acceptsRealId: true },
  { name: 'Fenwick', number: '3091', status: 'busy', playing: 'cf1', friend: true, realName: 'Ada Fenn' },
  { name: 'Sorrel', number: '7764', status: 'away', playing: null, friend: true, realName: 'Noor Sorrell', isRealId: true },
  { name: 'Bramble', number: '4410', status: 'offline', playing: null, friend: true, realName: 'Kit Bramley' },
  { name: 'Lantern', number: '9002', status: 'offline', playing: null, friend: true, realName: 'Oona Lant' },
  { name: 'Cinder', number: '6315', status: 'online', playing: null, friend: false, realName: null, asks: true },
  { name: 'Heron', number: '2208', status: 'offline', playing: null, friend: false, realName: null, asked: true },
  { name: 'Thistle', number: '8841', status: 'online', playing: null, friend: false, realName: null, acceptsFriend: true, suggested: true },
  { name: 'Gorse', number: '1530', status: 'away', playing: null, friend: false, realName: null, closed: true },
  { name: 'Peat', number: '3377', status: 'offline', playing: null, friend: false, realName: null, suggested: true },
  { name: 'Wicket', number: '5049', status: 'online', playing: null, friend: true, realName: 'Rue Wick', asksRealId: true },
];

export const CHAT_LINES = [
  'gg, that last round was close',
  'one more match?',
  'brb, grabbing tea',
  'did you see the patch notes?',
  'queue up, I am ready',
  'nice shot earlier!',
  'that map is growing on me',
];

export const SEED_CHAT: Array<{ from: number | 'self'; peer: number | null; text: string; minutesAgo: number }> = [
  { from: 0, peer: null, text: 'anyone up for a few rounds tonight?', minutesAgo: 95 },
  { from: 2, peer: null, text: 'after dinner, sure', minutesAgo: 90 },
  { from: 0, peer: 0, text: 'hey, you around later?', minutesAgo: 42 },
  { from: 'self', peer: 0, text: 'yes, from eight', minutesAgo: 40 },
  { from: 1, peer: 1, text: 'thanks for the carry yesterday', minutesAgo: 300 },
];

/** The long conversation of the "longchat" key: 120 messages, the user and Quillon in turn. */
export function longChatLines(): Array<{ fromSelf: boolean; text: string; minutesAgo: number; attachment?: 'gif' | 'picture' | 'removed' }> {
  const out: Array<{ fromSelf: boolean; text: string; minutesAgo: number; attachment?: 'gif' | 'picture' | 'removed' }> = [];
  for (let i = 0; i < 120; i++) {
    out.push({ fromSelf: i % 3 === 2, text: `Message ${i + 1}: ${CHAT_LINES[i % CHAT_LINES.length]}`, minutesAgo: 2000 - i * 15 });
  }
  out.push({ fromSelf: false, text: 'patch notes (https://games.tarnwick.example/news/brackenmoor/season).', minutesAgo: 12 });
  out.push({ fromSelf: false, text: 'and this one https://elsewhere.example/free-skins', minutesAgo: 11 });
  out.push({ fromSelf: false, text: '', minutesAgo: 10, attachment: 'gif' });
  out.push({ fromSelf: false, text: 'my new setup', minutesAgo: 9, attachment: 'picture' });
  out.push({ fromSelf: false, text: '', minutesAgo: 8, attachment: 'removed' });
  return out;
}

/** The pictures of the long conversation, all bundled. */
export const LONG_CHAT_PICTURE = news1;
export const LONG_CHAT_GIF =
  'data:image/svg+xml;charset=utf-8,' +
  encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="200" height="120"><rect width="200" height="120" fill="#3f8cff"/><text x="100" y="68" font-family="sans-serif" font-size="22" font-weight="700" text-anchor="middle" fill="#fff">GG</text></svg>');

export function sampleNews(game: string): NewsItem[] {
  const day = 86_400_000;
  const iso = (daysAgo: number) => new Date(Date.now() - daysAgo * day).toISOString();
  return [
    { title: 'Season of the Mire begins', date: iso(1), url: `${GAMES_ORIGIN}/news/${game}/season`, image: news1, category: 'Update' },
    { title: 'Balance changes for ranked play', date: iso(6), url: `${GAMES_ORIGIN}/news/${game}/balance`, image: news2, category: 'Patch Notes' },
    { title: 'Community spotlight', date: iso(12), url: `${GAMES_ORIGIN}/news/${game}/community`, image: news3, category: 'Community' },
  ];
}
