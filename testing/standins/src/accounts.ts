// The account server: the authorize step of the browser sign-in, the token endpoint (code and
// refresh grants), revocation, and the account record routes over the preview backend.
import { fail, json, type Answer, type Incoming, type Router } from './http';
import { accountRecordRoutes } from './games';
import { CLIENT_ID, OAuthError, type Grant, type TokenBook } from './tokens';
import type { StandinWorld } from './world';

const AUTHORIZE_KEYS = ['response_type', 'client_id', 'redirect_uri', 'state', 'code_challenge', 'code_challenge_method'];
const LOOPBACK_REDIRECT = /^http:\/\/127\.0\.0\.1:\d{1,5}\/callback$/;

/** What the next authorize request does: sign in as a player, or come back with an error. */
export type SignInScript = { player: string } | { error: string };

/** A token reply given instead of the real one, for the host's error paths. */
export interface TokenReplyScript {
  status: number;
  body: unknown;
  delayMs?: number;
}

export class AccountDesk {
  /** Without a script, authorize signs in as this player at once (null: show the sign-in page). */
  autoPlayer: string | null;
  private signIns: SignInScript[] = [];
  private tokenReplies: TokenReplyScript[] = [];

  constructor(autoPlayer: string | null) {
    this.autoPlayer = autoPlayer;
  }

  scriptSignIn(script: SignInScript): void {
    this.signIns.push(script);
  }

  scriptTokenReply(script: TokenReplyScript): void {
    this.tokenReplies.push(script);
  }

  nextSignIn(): SignInScript | null {
    const next = this.signIns.shift();
    if (next) return next;
    return this.autoPlayer ? { player: this.autoPlayer } : null;
  }

  nextTokenReply(): TokenReplyScript | undefined {
    return this.tokenReplies.shift();
  }

  clear(): void {
    this.signIns = [];
    this.tokenReplies = [];
  }
}

function oauthFailure(status: number, error: string, description: string): Answer {
  return json({ error, error_description: description }, status);
}

/** The six pairs of an authorize request, in the order the launcher sends them. */
export function readAuthorize(req: Incoming): { redirectUri: string; state: string; challenge: string } {
  const keys = [...req.query.keys()];
  if (keys.length !== AUTHORIZE_KEYS.length || keys.some((k, i) => k !== AUTHORIZE_KEYS[i])) {
    fail(400, 'invalid_request', `Expected the pairs ${AUTHORIZE_KEYS.join(', ')} in this order.`);
  }
  const q = req.query;
  const redirectUri = q.get('redirect_uri') ?? '';
  const challenge = q.get('code_challenge') ?? '';
  if (q.get('response_type') !== 'code') fail(400, 'unsupported_response_type', 'Only the code flow is offered.');
  if (q.get('client_id') !== CLIENT_ID) fail(400, 'invalid_client', 'Unknown client.');
  if (q.get('code_challenge_method') !== 'S256' || !/^[A-Za-z0-9_-]{43}$/.test(challenge)) {
    fail(400, 'invalid_request', 'Expected an S256 code challenge of 43 characters.');
  }
  if (!LOOPBACK_REDIRECT.test(redirectUri)) fail(400, 'invalid_request', 'The redirect must be the loopback callback.');
  return { redirectUri, state: q.get('state') ?? '', challenge };
}

export function redirectAnswer(redirectUri: string, pairs: Record<string, string>): Answer {
  return { status: 302, headers: { Location: `${redirectUri}?${new URLSearchParams(pairs).toString()}` } };
}

export function accountRoutes(
  router: Router,
  world: StandinWorld,
  tokens: TokenBook,
  desk: AccountDesk,
  gamesOrigin: string,
  signInPage: (req: Incoming) => Answer,
): void {
  router.on('GET /oauth/authorize', (req) => {
    const { redirectUri, state, challenge } = readAuthorize(req);
    const script = desk.nextSignIn();
    if (!script) return signInPage(req);
    if ('error' in script) return redirectAnswer(redirectUri, { error: script.error, state });
    world.seat(script.player);
    return redirectAnswer(redirectUri, { code: tokens.issueCode(script.player, challenge, redirectUri), state });
  });

  router.on('POST /oauth/token', async (req) => {
    const scripted = desk.nextTokenReply();
    if (scripted) {
      if (scripted.delayMs) await new Promise((ok) => setTimeout(ok, scripted.delayMs));
      return { status: scripted.status, body: scripted.body };
    }
    const form = new URLSearchParams(req.body.toString('utf8'));
    let grant: Grant;
    try {
      const type = form.get('grant_type');
      if (type === 'authorization_code') grant = tokens.redeemCode(form);
      else if (type === 'refresh_token') grant = tokens.refreshGrant(form);
      else return oauthFailure(400, 'unsupported_grant_type', 'Only the code and refresh grants are offered.');
    } catch (error) {
      if (error instanceof OAuthError) return oauthFailure(error.status, error.error, error.description);
      throw error;
    }
    return json(grant);
  });

  router.on('POST /oauth/revoke', (req) => {
    const form = new URLSearchParams(req.body.toString('utf8'));
    tokens.revoke(form.get('token') ?? '');
    return { status: 200 };
  });

  accountRecordRoutes(router, world, tokens, gamesOrigin);
}
