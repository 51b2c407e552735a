// The addresses a GIF may have: https, a host whose first label is "static" and digits, directly
// under the GIF service's domain, then "/" and a path without blanks or control characters. The
// pattern is matched against the address as given, anchored at both ends, with the host written
// out to the "/" that ends it: nothing can slip a user name, a port or another host in, and a
// path the URL parser would re-encode (a letter such as "é") still passes. The loopback
// profile's stand-in service serves its pictures from its own origin, which counts as well.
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

// A path: at least one character, none of them a blank of any kind nor a control (0-31, 127).
const PATH = String.raw`/[^\s\u0000-\u001f\u007f]+`;

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');

const patterns = new Map<string, RegExp>();

/** The whole-address pattern for addresses under `prefix` (a scheme and host, or an origin). */
function patternFor(prefix: string): RegExp {
  let pattern = patterns.get(prefix);
  if (!pattern) {
    pattern = new RegExp(`^${prefix}${PATH}$`, 'u');
    patterns.set(prefix, pattern);
  }
  return pattern;
}

export function gifAddressAllowed(address: string, rules: GifAddressRules = GIF_ADDRESS_RULES): boolean {
  if (typeof address !== 'string') return false;
  if (rules.standInOrigin && patternFor(escaped(rules.standInOrigin)).test(address)) return true;
  return patternFor(`https://static[0-9]*\\.${escaped(rules.domain.toLowerCase())}`).test(address);
}
