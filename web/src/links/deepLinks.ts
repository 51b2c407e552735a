// "tarnwick://" links: parsed from what the host hands over, built for the toasts the page asks for.

export const ID_PATTERN = /^[A-Za-z0-9_-]{1,64}$/;

export type DeepLinkTarget =
  | { kind: 'open' }
  | { kind: 'chat'; peer: string | null }
  | { kind: 'requests' }
  | { kind: 'game'; game: string };

const SCHEME = 'tarnwick://';
const MAX_LINK_LENGTH = 200;

export function parseDeepLink(text: string): DeepLinkTarget | null {
  const link = text.trim();
  if (link.length > MAX_LINK_LENGTH || link.slice(0, SCHEME.length).toLowerCase() !== SCHEME) return null;
  const pieces = link
    .slice(SCHEME.length)
    .split('/')
    .filter((p) => p !== '');
  if (pieces.length > 2) return null;
  const [first = '', second] = pieces;
  switch (first.toLowerCase()) {
    case 'open':
      return second === undefined ? { kind: 'open' } : null;
    case 'chat':
      if (second === undefined || second.toLowerCase() === 'global') return { kind: 'chat', peer: null };
      return ID_PATTERN.test(second) ? { kind: 'chat', peer: second } : null;
    case 'friends':
      return second !== undefined && second.toLowerCase() === 'requests' ? { kind: 'requests' } : null;
    case 'game':
      return second !== undefined && ID_PATTERN.test(second) ? { kind: 'game', game: second } : null;
    default:
      return null;
  }
}

export function chatLink(peer: string | null | undefined): string {
  return peer && ID_PATTERN.test(peer) ? `tarnwick://chat/${peer}` : 'tarnwick://chat';
}

export function requestsLink(): string {
  return 'tarnwick://friends/requests';
}

export function gameLink(game: string): string {
  return ID_PATTERN.test(game) ? `tarnwick://game/${game}` : 'tarnwick://open';
}

/** Everything but "open" needs a signed-in user; the start-up holds such targets until then. */
export function waitsForSignIn(target: DeepLinkTarget): boolean {
  return target.kind !== 'open';
}

/** Ten minutes without input make the user idle. */
export const IDLE_AFTER_MS = 600_000;
/** How often the presence logic asks the host for the idle time. */
export const IDLE_POLL_MS = 15_000;

export function isIdle(ms: number): boolean {
  return ms >= IDLE_AFTER_MS;
}
