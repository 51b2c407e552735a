// Which addresses the page may open in the system browser: the same allow-lists the host applies,
// checked here first so a refused link leaves a clear console note instead of a shell failure.
import { ALLOW_PLAIN_HTTP, chatPermissions, mainPermissions, scopedUrls } from '../config/services';
import { inShell } from '../shell/env';

export const MAIN_OPENER_ALLOWLIST: readonly string[] = scopedUrls(mainPermissions, 'opener:allow-open-url');
export const CHAT_OPENER_ALLOWLIST: readonly string[] = scopedUrls(chatPermissions, 'opener:allow-open-url');

export interface LinkRules {
  /** The loopback stand-in servers speak plain http on their own ports. */
  plainHttp: boolean;
}

const DEFAULT_RULES: LinkRules = { plainHttp: ALLOW_PLAIN_HTTP };

/** "*" any run, "?" one character, "[x]" x itself, anything else itself; the whole text must match. */
export function patternMatches(pattern: string, text: string): boolean {
  type Tok = { any: 'run' | 'one' } | { ch: string };
  const toks: Tok[] = [];
  for (let i = 0; i < pattern.length; i++) {
    const c = pattern[i];
    if (c === '*') toks.push({ any: 'run' });
    else if (c === '?') toks.push({ any: 'one' });
    else if (c === '[' && i + 2 < pattern.length && pattern[i + 2] === ']') {
      toks.push({ ch: pattern[i + 1] });
      i += 2;
    } else toks.push({ ch: c });
  }
  // One backtrack point: linear in practice, never exponential.
  let t = 0;
  let a = 0;
  let starT = -1;
  let starA = 0;
  while (a < text.length) {
    const tok = toks[t];
    if (tok && 'any' in tok && tok.any === 'run') {
      starT = t++;
      starA = a;
    } else if (tok && (('any' in tok && tok.any === 'one') || ('ch' in tok && tok.ch === text[a]))) {
      t++;
      a++;
    } else if (starT >= 0) {
      t = starT + 1;
      a = ++starA;
    } else return false;
  }
  while (t < toks.length && 'any' in toks[t] && (toks[t] as { any: string }).any === 'run') t++;
  return t === toks.length;
}

function normalise(url: string): URL | null {
  try {
    return new URL(url);
  } catch {
    return null;
  }
}

/** An exact entry: no "*" and no unescaped "?", "[" or "]"; answers the address it names. */
function exactAddress(entry: string): string | null {
  let out = '';
  for (let i = 0; i < entry.length; i++) {
    const c = entry[i];
    if (c === '[') {
      if (i + 2 < entry.length && entry[i + 2] === ']') {
        out += entry[i + 1];
        i += 2;
        continue;
      }
      return null;
    }
    if (c === '*' || c === '?' || c === ']') return null;
    out += c;
  }
  return out;
}

export function isAllowedUrl(
  url: string,
  list: readonly string[] = MAIN_OPENER_ALLOWLIST,
  rules: LinkRules = DEFAULT_RULES,
): boolean {
  const parsed = normalise(url);
  if (!parsed) return false;
  const href = parsed.href;
  const secure = href.startsWith('https://');
  if (!secure && !(rules.plainHttp && href.startsWith('http://'))) return false;
  if (parsed.username || parsed.password) return false;
  if (parsed.port && !rules.plainHttp) return false;
  const schemes = rules.plainHttp ? ['https://', 'http://'] : ['https://'];
  const wholeHost = rules.plainHttp ? /^https?:\/\/([a-z0-9.-]+(?::[0-9]+)?)\/\*$/ : /^https:\/\/([a-z0-9.-]+)\/\*$/;
  return list.some((entry) => {
    const host = wholeHost.exec(entry);
    if (host) return parsed.host === host[1] && patternMatches(entry, href);
    const exact = exactAddress(entry);
    return exact !== null && schemes.some((s) => exact.startsWith(s)) && exact === href;
  });
}

export function chatLinkAllowed(url: string): boolean {
  return isAllowedUrl(url, CHAT_OPENER_ALLOWLIST);
}

export async function openLink(url: string, window: 'main' | 'chat' = 'main'): Promise<void> {
  const parsed = normalise(url);
  if (!parsed) return;
  const href = parsed.href;
  if (inShell) {
    if (!isAllowedUrl(href, window === 'chat' ? CHAT_OPENER_ALLOWLIST : MAIN_OPENER_ALLOWLIST)) {
      console.warn('link not on the opener allowlist:', href);
      return;
    }
    try {
      const opener = await import('../shell/opener');
      await opener.openUrl(href);
    } catch (e) {
      console.warn('could not open link:', href, e);
    }
    return;
  }
  // Outside the shell a new tab is all there is; never a script, data or file address.
  if (parsed.protocol !== 'https:' && parsed.protocol !== 'http:') {
    console.warn('link not on the opener allowlist:', href);
    return;
  }
  globalThis.open(href, '_blank', 'noopener');
}
