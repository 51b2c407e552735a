// The one world every stand-in route answers from: the preview backend's sample world, in which
// the preview's self and each sample player can sign in, plus what only a server has (uploaded
// pictures, a clock tests can move, scripted failures and slow answers).
import { randomUUID } from 'node:crypto';
import { PreviewBackend } from '../../../web/src/preview/backend';
import { PREVIEW_FIXTURES, type PreviewFixture } from '../../../web/src/testing/previewFixtures';
import { fail } from './http';

const PICTURE_EXTENSIONS: Record<string, string> = {
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/webp': 'webp',
  'image/gif': 'gif',
};

export interface Upload {
  type: string;
  data: Buffer;
}

/** A scripted answer for requests matching "METHOD /path" (a trailing "*" matches a prefix). */
export interface Fault {
  match: string;
  /** Answer with this status instead of the real answer; without it the real answer follows the delay. */
  status?: number;
  error?: string;
  message?: string;
  /** The whole body instead of {"error", "message"}. */
  body?: unknown;
  delayMs?: number;
  /** How many requests it applies to; unlimited when absent. */
  times?: number;
}

export interface WorldSettings {
  /** The preview's query flags, as in the page's address ("?unverified&news"). */
  search: string;
  fixture?: PreviewFixture;
}

export class StandinWorld {
  backend!: PreviewBackend;
  settings: WorldSettings = { search: '' };
  readonly uploads = new Map<string, Upload>();
  readonly tickets = new TicketBook();
  private faults: Fault[] = [];
  private clockOffset = 0;
  private readonly resetHooks = new Set<() => void>();

  /** @param mediaBase the address under which uploads are served, ending in "/media/". */
  constructor(private readonly mediaBase: string) {
    this.reset({ search: '' });
  }

  /** The time the world's limits and dates run on. */
  readonly now = (): number => Date.now() + this.clockOffset;

  /** A fresh sample world with the given flags; every socket of the old one is closed. */
  reset(settings: WorldSettings): void {
    this.settings = settings;
    this.faults = [];
    this.clockOffset = 0;
    this.uploads.clear();
    const fixture = settings.fixture ? PREVIEW_FIXTURES[settings.fixture] : undefined;
    this.backend = new PreviewBackend({
      search: settings.search,
      now: this.now,
      setup: fixture,
      storePicture: (file) => this.storePicture(file),
    });
    for (const hook of this.resetHooks) hook();
  }

  onReset(hook: () => void): () => void {
    this.resetHooks.add(hook);
    return () => this.resetHooks.delete(hook);
  }

  advanceClock(ms: number): void {
    this.clockOffset += ms;
  }

  /** The backend of a signed-in player. */
  seat(userId: string): PreviewBackend {
    const seat = this.backend.seat(userId);
    if (!seat) fail(401, 'invalid_token', 'Sign in again.');
    return seat;
  }

  addFault(fault: Fault): void {
    this.faults.push({ ...fault });
  }

  clearFaults(): void {
    this.faults = [];
  }

  /** The first fault for this request, counted as used. */
  takeFault(method: string, path: string): Fault | null {
    const key = `${method} ${path}`;
    const fault = this.faults.find((f) => (f.match.endsWith('*') ? key.startsWith(f.match.slice(0, -1)) : key === f.match));
    if (!fault) return null;
    if (fault.times !== undefined && --fault.times <= 0) this.faults = this.faults.filter((f) => f !== fault);
    return fault;
  }

  private async storePicture(file: Blob): Promise<string> {
    const name = `${randomUUID()}.${PICTURE_EXTENSIONS[file.type] ?? 'bin'}`;
    this.uploads.set(name, { type: file.type, data: Buffer.from(await file.arrayBuffer()) });
    return `${this.mediaBase}uploads/${name}`;
  }
}

/** Launch passes the games server issued, for the partner service's exchange; each is good once. */
export class TicketBook {
  private readonly tickets = new Map<string, { userId: string; game: string; expiresAt: number }>();

  issue(ticket: string, userId: string, game: string, expiresIn: number): void {
    this.tickets.set(ticket, { userId, game, expiresAt: Date.now() + expiresIn * 1000 });
  }

  /** The pass's player and game, once; nothing for an unknown, used or expired pass. */
  redeem(ticket: string): { userId: string; game: string } | null {
    const entry = this.tickets.get(ticket);
    this.tickets.delete(ticket);
    if (!entry || entry.expiresAt < Date.now()) return null;
    return entry;
  }
}
