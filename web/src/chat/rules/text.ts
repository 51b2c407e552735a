// How messages read: the mature-language mask, links, where a message was sent from, groups of
// one sender's messages, and the typing and time lines.
import type { ChatMessage } from './types';

export const PROFANITY_WORDS = ['fuck', 'shit', 'bitch', 'asshole', 'cunt', 'dick', 'bastard', 'slut', 'whore'] as const;

// Word characters are ASCII letters, digits and "_" only, as in the pattern's \b.
const PROFANITY = new RegExp(`\\b(?:${PROFANITY_WORDS.join('|')})(?:s|ing|ed|er|ers)?\\b`, 'gi');

export function maskProfanity(text: string): string {
  return text.replace(PROFANITY, (word) => '*'.repeat(word.length));
}

export interface TextPiece {
  t: 'text' | 'link';
  v: string;
}

const LINK = /https:\/\/[^\s<>"']+/g;
const TRAILING_PUNCTUATION = /[.,;:!?)\]]+$/;

/** Only https addresses become links; trailing punctuation stays with the text after them. */
export function splitLinks(text: string): TextPiece[] {
  const pieces: TextPiece[] = [];
  let end = 0;
  LINK.lastIndex = 0;
  for (let m = LINK.exec(text); m; m = LINK.exec(text)) {
    const link = m[0].replace(TRAILING_PUNCTUATION, '');
    if (link.length <= 'https://'.length) {
      // Nothing but punctuation after the scheme: no address at all.
      continue;
    }
    if (m.index > end) pieces.push({ t: 'text', v: text.slice(end, m.index) });
    pieces.push({ t: 'link', v: link });
    end = m.index + link.length;
    LINK.lastIndex = end;
  }
  if (end < text.length) pieces.push({ t: 'text', v: text.slice(end) });
  return pieces;
}

export const ORIGIN_GAMES: Readonly<Record<string, string>> = { brackenmoor: 'Brackenmoor', cf1: 'Cairnfall 1' };

export interface OriginLabel {
  game: string;
  label: string;
}

export function originLabel(origin: string | null | undefined): OriginLabel | null {
  if (!origin || !Object.hasOwn(ORIGIN_GAMES, origin)) return null;
  return { game: origin, label: 'Sent from ' + ORIGIN_GAMES[origin] };
}

export function originGame(message: Pick<ChatMessage, 'origin'>): string {
  return originLabel(message.origin)?.game ?? '';
}

export interface MessageGroup {
  senderId: string;
  sentAt: string;
  origin: string;
  items: ChatMessage[];
}

export const GROUP_WINDOW_MS = 300_000;

/** A run of one sender's messages from one program, each within the window of the one before. */
export function groupMessages(list: readonly ChatMessage[], windowMs: number = GROUP_WINDOW_MS): MessageGroup[] {
  const groups: MessageGroup[] = [];
  let lastAt = 0;
  for (const m of list) {
    const at = Date.parse(m.sentAt);
    const origin = originGame(m);
    const last = groups[groups.length - 1];
    if (last && last.senderId === m.senderId && last.origin === origin && at - lastAt <= windowMs) {
      last.items.push(m);
    } else {
      groups.push({ senderId: m.senderId, sentAt: m.sentAt, origin, items: [m] });
    }
    lastAt = at;
  }
  return groups;
}

export function typingText(names: readonly string[]): string {
  if (names.length === 0) return '';
  if (names.length === 1) return `${names[0]} is typing...`;
  if (names.length === 2) return `${names[0]} and ${names[1]} are typing...`;
  return 'Several people are typing...';
}

const MONTHS = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
const DAY_MS = 86_400_000;

export function messageTimeText(sentAt: string, now: number = Date.now()): string {
  const date = new Date(sentAt);
  const at = date.getTime();
  if (Number.isNaN(at)) return '';
  const pad = (n: number) => String(n).padStart(2, '0');
  const time = `${pad(date.getHours())}:${pad(date.getMinutes())}`;
  const today = new Date(now);
  today.setHours(0, 0, 0, 0);
  const midnight = today.getTime();
  if (at >= midnight) return time;
  if (at >= midnight - DAY_MS) return `Yesterday ${time}`;
  return `${date.getDate()} ${MONTHS[date.getMonth()]} ${time}`;
}
