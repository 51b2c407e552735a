// Named changes to the preview's sample world, shared by the preview's own tests and the
// stand-in services (which a test asks for one by name), so both start from the same world.
import type { PreviewState } from '../preview/backend';

/** Players nobody can sign in as, for filling the lists up to their limits. */
export function addStrangers(state: PreviewState, count: number, prefix: string): void {
  for (let i = 0; i < count; i++) {
    const id = `${prefix}-${i}`;
    state.players.set(id, {
      userId: id,
      playerTag: `${prefix}${i}#1000`,
      avatarUrl: '',
      status: 'offline',
      playing: null,
      realName: null,
      closed: false,
      acceptsFriend: false,
      acceptsRealId: false,
      card: '',
      icon: '',
    });
  }
}

export const PREVIEW_FIXTURES = {
  /** The self already has 200 friends. */
  'full-friends': (s: PreviewState) => {
    addStrangers(s, 200, 'friend');
    for (let i = 0; s.friends.size < 200; i++) s.friends.set(`friend-${i}`, { since: '', favourite: false, realId: false });
  },
  /** The self waits on 50 outgoing requests. */
  'full-outgoing': (s: PreviewState) => {
    addStrangers(s, 50, 'asked');
    s.outgoing = Array.from({ length: 50 }, (_, i) => ({
      id: `r${i}`,
      userId: `asked-${i}`,
      playerTag: `asked${i}#1000`,
      avatarUrl: null,
      createdAt: '',
      source: 'launcher',
    }));
  },
} satisfies Record<string, (state: PreviewState) => void>;

export type PreviewFixture = keyof typeof PREVIEW_FIXTURES;

export function isPreviewFixture(name: unknown): name is PreviewFixture {
  return typeof name === 'string' && Object.hasOwn(PREVIEW_FIXTURES, name);
}
