// The addresses a GIF may have: https, a host whose first label is "static" and digits, directly
// under the GIF service's domain, and a path without blanks or control characters. Checked on the
// parsed address, never as a glob over the text, where "*" would run over "/" and let another
// host with the domain in its path through. The loopback profile's stand-in service serves its
// pictures from its own origin, which counts as well.
import { ALLOW_PLAIN_HTTP, GIF_API_BASE, GIF_SERVICE_DOMAIN } from '../../config/services';

export interface GifAddressRules {
  domain: string;
  /** An origin whose addresses pass as they are: the stand-in service's, in the loopback profile. */
  standInOrigin: string | null;
}

function originOf(address: string): string | null {
  try {
    return new URL(address).origin;
  } catch {
    return null;
  }
}

export const GIF_ADDRESS_RULES: GifAddressRules = {
  domain: GIF_SERVICE_DOMAIN,
  standInOrigin: ALLOW_PLAIN_HTTP ? originOf(GIF_API_BASE) : null,
};

const STATIC_LABEL = /^static[0-9]*$/;
// Blanks of every kind and the control characters 0-31 and 127; the parser would drop some of
// them silently, so the text is checked before it is parsed.
const BLANK_OR_CONTROL = /[\s\u0000-\u001f\u007f]/u;

export function gifAddressAllowed(address: string, rules: GifAddressRules = GIF_ADDRESS_RULES): boolean {
  if (typeof address !== 'string' || address === '' || BLANK_OR_CONTROL.test(address)) return false;
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  // What is checked is what is shown: the parser's own form must be the address itself.
  if (url.href !== address || url.username || url.password) return false;
  if (!url.pathname.startsWith('/') || url.pathname === '/') return false;
  if (rules.standInOrigin && url.origin === rules.standInOrigin) return true;
  if (url.protocol !== 'https:' || url.port) return false;
  const domain = rules.domain.toLowerCase();
  if (!url.hostname.endsWith('.' + domain)) return false;
  const first = url.hostname.slice(0, url.hostname.length - domain.length - 1);
  return STATIC_LABEL.test(first);
}
