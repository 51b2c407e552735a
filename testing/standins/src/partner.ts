// The partner game's account service: the launch exchanges a launch pass the games server
// issued for the partner's own tokens. A pass is good once, for the partner game only; scripted
// refusals (banned, rate_limited, …) come from the control routes' faults.
import { randomBytes } from 'node:crypto';
import { json, type Router } from './http';
import type { StandinWorld } from './world';

const PARTNER_GAME = 'brackenmoor';

export function partnerRoutes(router: Router, world: StandinWorld): void {
  router.on('POST /auth/tarnwick/exchange', (req) => {
    let ticket: unknown;
    try {
      ticket = (JSON.parse(req.body.toString('utf8')) as { ticket?: unknown }).ticket;
    } catch {
      ticket = undefined;
    }
    if (typeof ticket !== 'string') return json({ error: 'invalid_request', message: 'Send {"ticket": "..."}.' }, 400);
    const pass = world.tickets.redeem(ticket);
    if (!pass || pass.game.split('.')[0] !== PARTNER_GAME) {
      return json({ error: 'invalid_ticket', message: 'The launch pass is unknown, used or expired.' }, 401);
    }
    const player = world.backend.seat(pass.userId);
    const playerTag = player?.state.account.playerTag ?? null;
    const secret = () => randomBytes(18).toString('base64url');
    return json({
      accessToken: `bm-at-${pass.userId}-${secret()}`,
      refreshToken: `bm-rt-${pass.userId}-${secret()}`,
      user: { playerTag },
    });
  });
}
