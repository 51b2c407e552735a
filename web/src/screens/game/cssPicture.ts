// Pictures become style backgrounds only from places the page trusts: its own files, https
// addresses, and plain http only in the loopback profile. The address goes into url() quoted and
// escaped, so a value from the server can never end the url() and add rules of its own.
import { ALLOW_PLAIN_HTTP } from '../../config/services';
import { shownPicture } from '../../api/pictureStandIns';

function pageBase(): URL | null {
  try {
    return typeof location === 'undefined' ? null : new URL(location.href);
  } catch {
    return null;
  }
}

/** The address a background may load, or null when it draws no picture. */
export function trustedPicture(value: string | null | undefined, plainHttp = ALLOW_PLAIN_HTTP): string | null {
  if (typeof value !== 'string' || value.trim() === '') return null;
  const base = pageBase();
  let url: URL;
  try {
    url = base ? new URL(value, base) : new URL(value);
  } catch {
    return null;
  }
  if (url.protocol === 'https:' || (plainHttp && url.protocol === 'http:')) return url.href;
  if (base && url.protocol === base.protocol && url.host === base.host && url.host !== '') return url.href;
  return null;
}

/** A `background-image` value for the picture, or undefined when it draws none. */
export function cssBackground(value: string | null | undefined, plainHttp = ALLOW_PLAIN_HTTP): string | undefined {
  const href = trustedPicture(shownPicture(value ?? ''), plainHttp);
  if (!href) return undefined;
  return `url("${href.replace(/[\\"]/g, (c) => '\\' + c).replace(/[\n\r\f]/g, '')}")`;
}
