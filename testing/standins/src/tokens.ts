// The account server's codes and tokens: an authorization code bound to its PKCE challenge and
// redirect address, good once; access tokens that name their player and run out; refresh tokens
// that are replaced on every use and can be revoked.
import { createHash, randomBytes } from 'node:crypto';
import type { Incoming } from './http';
import { fail } from './http';

export const CLIENT_ID = 'launcher';
const CODE_LIFETIME_MS = 10 * 60_000;

export interface Grant {
  access_token: string;
  refresh_token: string;
  expires_in: number;
  token_type: 'Bearer';
}

/** A refusal of the token endpoint, in the OAuth error shape. */
export class OAuthError extends Error {
  constructor(
    readonly status: number,
    readonly error: string,
    readonly description: string,
  ) {
    super(description);
  }
}

interface CodeEntry {
  userId: string;
  challenge: string;
  redirectUri: string;
  expiresAt: number;
  used: boolean;
}

function secret(): string {
  return randomBytes(18).toString('base64url');
}

export function pkceChallenge(verifier: string): string {
  return createHash('sha256').update(verifier, 'ascii').digest('base64url');
}

export class TokenBook {
  /** Seconds an access token lives; tests shorten it to see refreshes. */
  accessLifetime = 3600;
  private readonly codes = new Map<string, CodeEntry>();
  private readonly access = new Map<string, { userId: string; expiresAt: number }>();
  private readonly refresh = new Map<string, string>();

  issueCode(userId: string, challenge: string, redirectUri: string): string {
    const code = `code-${secret()}`;
    this.codes.set(code, { userId, challenge, redirectUri, expiresAt: Date.now() + CODE_LIFETIME_MS, used: false });
    return code;
  }

  redeemCode(form: URLSearchParams): Grant {
    this.checkClient(form);
    const entry = this.codes.get(form.get('code') ?? '');
    if (!entry || entry.used || entry.expiresAt < Date.now()) {
      throw new OAuthError(400, 'invalid_grant', 'The code is unknown, used or expired.');
    }
    // A code is good once, even when this try is refused.
    entry.used = true;
    if (entry.redirectUri !== form.get('redirect_uri')) {
      throw new OAuthError(400, 'invalid_grant', 'The redirect address differs from the authorize request.');
    }
    if (entry.challenge !== pkceChallenge(form.get('code_verifier') ?? '')) {
      throw new OAuthError(400, 'invalid_grant', 'The code verifier does not match the challenge.');
    }
    return this.grant(entry.userId);
  }

  refreshGrant(form: URLSearchParams): Grant {
    this.checkClient(form);
    const token = form.get('refresh_token') ?? '';
    const userId = this.refresh.get(token);
    if (!userId) throw new OAuthError(400, 'invalid_grant', 'The refresh token is unknown or revoked.');
    this.refresh.delete(token);
    return this.grant(userId);
  }

  revoke(token: string): void {
    this.refresh.delete(token);
    this.access.delete(token);
  }

  /** The player an access token names, or nothing when it is unknown or has run out. */
  userOf(token: string): string | null {
    const entry = this.access.get(token);
    if (!entry) return null;
    if (entry.expiresAt <= Date.now()) {
      this.access.delete(token);
      return null;
    }
    return entry.userId;
  }

  /** Ends every access token (of one player when named), so the next request answers 401. */
  expireAccess(userId?: string): number {
    let count = 0;
    for (const [token, entry] of this.access) {
      if (userId === undefined || entry.userId === userId) {
        this.access.delete(token);
        count++;
      }
    }
    return count;
  }

  private checkClient(form: URLSearchParams): void {
    if (form.get('client_id') !== CLIENT_ID) throw new OAuthError(401, 'invalid_client', 'Unknown client.');
  }

  private grant(userId: string): Grant {
    const access = `at-${userId}-${secret()}`;
    const refresh = `rt-${userId}-${secret()}`;
    this.access.set(access, { userId, expiresAt: Date.now() + this.accessLifetime * 1000 });
    this.refresh.set(refresh, userId);
    return { access_token: access, refresh_token: refresh, expires_in: this.accessLifetime, token_type: 'Bearer' };
  }
}

/** The player of a request's Bearer token; a missing, unknown or spent token answers 401. */
export function bearerUser(tokens: TokenBook, req: Incoming): string {
  const header = req.headers.authorization ?? '';
  const token = header.startsWith('Bearer ') ? header.slice(7) : '';
  const userId = token ? tokens.userOf(token) : null;
  if (!userId) fail(401, 'invalid_token', 'Sign in again.');
  return userId;
}
