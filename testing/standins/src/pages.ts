// The pages a person reaches from the launcher: the sign-in page with a button per player, the
// account, support and news pages, and the patch notes of both games. Plain HTML, all text escaped.
import services from '../../../config/services.json';
import type { PreviewPlayer } from '../../../web/src/preview/backend';
import { redirectAnswer, readAuthorize } from './accounts';
import { fail, type Answer, type Router } from './http';
import type { TokenBook } from './tokens';
import type { StandinWorld } from './world';

const STYLE =
  'body{font-family:system-ui,sans-serif;background:#2b2c31;color:#eceef2;margin:0;display:grid;place-items:center;min-height:100vh}' +
  'main{max-width:560px;padding:32px}h1{font-size:22px;margin:0 0 8px}p{color:#b4b6be}' +
  'button{display:block;width:100%;margin:8px 0;padding:10px 14px;border:0;border-radius:6px;background:#3f8cff;color:#fff;font-size:15px;text-align:left;cursor:pointer}' +
  'button.quiet{background:#45474f}li{margin:6px 0}small{color:#8b8e98}';

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
}

export function page(title: string, body: string, status = 200): Answer {
  return {
    status,
    headers: {
      'Content-Type': 'text/html; charset=utf-8',
      // A choice redirects the form to the launcher's loopback callback, which form-action must allow.
      'Content-Security-Policy': "default-src 'none'; style-src 'unsafe-inline'; form-action 'self' http://127.0.0.1:*",
    },
    body: `<!doctype html><meta charset=utf-8><title>${escapeHtml(title)}</title><style>${STYLE}</style><main>${body}</main>`,
  };
}

function info(title: string, lines: string[]): Answer {
  return page(title, `<h1>${escapeHtml(title)}</h1>${lines.map((l) => `<p>${escapeHtml(l)}</p>`).join('')}<p><small>A loopback stand-in page.</small></p>`);
}

/** The authorize step for a person: one button per player who can sign in, and a way out. */
export function signInPage(world: StandinWorld, query: URLSearchParams): Answer {
  const hidden = [...query].map(([k, v]) => `<input type=hidden name="${escapeHtml(k)}" value="${escapeHtml(v)}">`).join('');
  const button = (p: PreviewPlayer) =>
    `<button name=player value="${escapeHtml(p.userId)}">Sign in as ${escapeHtml(p.playerTag)}</button>`;
  return page(
    'Sign in to Tarnwick',
    `<h1>Sign in to Tarnwick</h1><p>Choose a player of the sample world. Sign in as another one in a second launcher to talk to yourself.</p>` +
      `<form method=post action="/oauth/authorize/choose">${hidden}${world.backend.seatedPlayers().map(button).join('')}` +
      `<button class=quiet name=cancel value=1>Cancel</button></form>`,
  );
}

export function pageRoutes(
  routers: { account: Router; games: Router; partnerSite: Router; patchNotes: Router },
  world: StandinWorld,
  tokens: TokenBook,
): void {
  routers.account.on('POST /oauth/authorize/choose', (req) => {
    const form = new URLSearchParams(req.body.toString('utf8'));
    const player = form.get('player');
    const cancel = form.get('cancel');
    form.delete('player');
    form.delete('cancel');
    const { redirectUri, state, challenge } = readAuthorize({ ...req, query: form });
    if (cancel) return redirectAnswer(redirectUri, { error: 'access_denied', state });
    if (!player) fail(400, 'invalid_request', 'Choose a player.');
    world.seat(player);
    return redirectAnswer(redirectUri, { code: tokens.issueCode(player, challenge, redirectUri), state });
  });

  const accountPages: Record<string, string> = {
    '/account': 'Account overview',
    '/account/details': 'Account details',
    '/account/security': 'Security',
    '/account/privacy': 'Privacy settings',
    '/account/connections': 'Connections',
    '/signup': 'Create a free account',
    '/login/forgot': 'Reset your password',
    '/privacy': 'Privacy policy',
  };
  for (const [path, title] of Object.entries(accountPages)) {
    routers.account.on(`GET ${path}`, () => info(title, ['The account site would show this page here.']));
  }

  routers.games.on('GET /', () => info('Tarnwick', ['The games site would greet you here.']));
  routers.games.on('GET /support', () => info('Tarnwick Support', ['Help articles and tickets would be here.']));
  routers.games.on('GET /news/:game/:slug', (req) =>
    info(`News: ${req.params.game}`, [`The article "${req.params.slug}" would be here.`]),
  );

  const notes = (game: string, entries: string[]) =>
    page(
      `${game} patch notes`,
      `<h1>${escapeHtml(game)} patch notes</h1><ul>${entries.map((e) => `<li>${escapeHtml(e)}</li>`).join('')}</ul><p><small>A loopback stand-in page.</small></p>`,
    );
  routers.partnerSite.on('GET /', () => info('Brackenmoor', ['The partner game\'s site would be here.']));
  routers.partnerSite.on('GET /patch-notes', () =>
    notes('Brackenmoor', ['2.14.0: the Mire map joins ranked play', '2.13.2: matchmaking waits less at night', '2.13.0: new hero, Warden Ashe']),
  );
  const cf1 = new URL(services.profiles.loopback.CF1_PATCH_NOTES).pathname;
  const beta = new URL(services.profiles.loopback.CF1_BETA_PATCH_NOTES).pathname;
  routers.patchNotes.on(`GET ${cf1.replace(/\/$/, '')}`, () => notes('Cairnfall 1', ['1.0.4: the archive build, as it was', '1.0.0: launch build']));
  routers.patchNotes.on(`GET ${cf1}`, () => notes('Cairnfall 1', ['1.0.4: the archive build, as it was', '1.0.0: launch build']));
  routers.patchNotes.on(`GET ${beta}`, (req) =>
    notes('Cairnfall 1 closed beta', [`Feedback thread, page ${req.query.get('page') ?? '1'}`, '0.9.1: closed beta build']),
  );
}
