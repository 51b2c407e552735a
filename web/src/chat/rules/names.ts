// The name a user shows under in the chat: the part of the PlayerTag before "#". A stranger whose
// name part is that of a friend (or my own) shows the whole PlayerTag, so a global message cannot
// pass for one of theirs.
import { namePart } from '../../social/friendRules';

export { namePart };

export interface NameBook {
  me: string;
  meName: string;
  /** PlayerTags of friends by user id. */
  friendTag(userId: string): string | null;
  /** Name parts that friends (and I) show under. */
  takenNames(): ReadonlySet<string>;
  /** PlayerTags of looked-up strangers by user id. */
  strangerTag(userId: string): string | null;
}

export function displayName(userId: string, book: NameBook): string {
  if (!userId) return 'Global';
  if (userId === book.me) return book.meName || 'You';
  const friend = book.friendTag(userId);
  if (friend !== null) return namePart(friend) || 'Player';
  const stranger = book.strangerTag(userId);
  if (stranger === null) return 'Player';
  const name = namePart(stranger);
  if (!name) return 'Player';
  return book.takenNames().has(name.toLowerCase()) ? stranger : name;
}
