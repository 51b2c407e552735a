// Where each stand-in listens: the loopback profile of config/services.json unless a flag or an
// environment variable names another address (port 0 picks a free port, for tests).
import services from '../../../config/services.json';

export const LISTENERS = {
  games: { setting: 'GAMES_ORIGIN', env: 'TW_STANDIN_GAMES' },
  account: { setting: 'ACCOUNT_BASE', env: 'TW_STANDIN_ACCOUNT' },
  gif: { setting: 'GIF_API_BASE', env: 'TW_STANDIN_GIF' },
  partnerAuth: { setting: 'PARTNER_AUTH_BASE', env: 'TW_STANDIN_PARTNER_AUTH' },
  partnerSite: { setting: 'PARTNER_SITE_ORIGIN', env: 'TW_STANDIN_PARTNER_SITE' },
  partnerAssets: { setting: 'PARTNER_ASSET_ORIGIN', env: 'TW_STANDIN_PARTNER_ASSETS' },
  patchNotes: { setting: 'CF1_PATCH_NOTES', env: 'TW_STANDIN_PATCH_NOTES' },
} as const;

export type ListenerName = keyof typeof LISTENERS;
export type Addresses = Record<ListenerName, string>;

const profile: Record<string, unknown> = services.profiles.loopback;

/** The origin part of a setting: scheme, host and port. */
function originOf(value: string): string {
  const url = new URL(value);
  if (url.protocol !== 'http:' || !/^127\.\d+\.\d+\.\d+$/.test(url.hostname)) {
    throw new Error(`stand-ins listen on plain http on loopback only, not ${value}`);
  }
  return `${url.protocol}//${url.host}`;
}

export function defaultAddresses(env: Record<string, string | undefined> = process.env): Addresses {
  const out = {} as Addresses;
  for (const [name, { setting, env: variable }] of Object.entries(LISTENERS) as Array<[ListenerName, (typeof LISTENERS)[ListenerName]]>) {
    out[name] = originOf(env[variable] || String(profile[setting]));
  }
  return out;
}

export function checkedAddress(value: string): string {
  return originOf(value);
}
