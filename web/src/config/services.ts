// The build-time settings of the page, injected by the bundler from config/services.json.

interface ServicesDefine {
  profile: string;
  settings: {
    GAMES_ORIGIN: string;
    ACCOUNT_BASE: string;
    PARTNER_SITE_ORIGIN: string;
    PARTNER_ASSET_ORIGIN: string;
    GIF_SERVICE_DOMAIN: string;
    GIF_API_BASE: string;
    GIF_URL_PATTERN: string;
    PARTNER_AUTH_BASE: string;
    CF1_PATCH_NOTES: string;
    CF1_BETA_PATCH_NOTES: string;
    ALLOW_PLAIN_HTTP: boolean;
    GIF_IMAGE_SOURCE: string;
    GIF_API_KEY: string;
    GIF_CUSTOMER_PREFIX: string;
  };
  app: { APP_IDENTIFIER: string; PRODUCT_NAME: string; VERSION: string; PACKAGE_NAME: string };
  scopes: Record<'main' | 'chat', { fetch: string[]; open: string[] }>;
}

declare const __TW_SERVICES__: ServicesDefine;

const services: ServicesDefine = __TW_SERVICES__;

export const SERVICES_PROFILE = services.profile;
export const GAMES_ORIGIN = services.settings.GAMES_ORIGIN;
export const GAMES_API_BASE = GAMES_ORIGIN + '/api';
export const MEDIA_BASE = GAMES_ORIGIN + '/media/';
export const ACCOUNT_BASE = services.settings.ACCOUNT_BASE;
export const PARTNER_SITE_ORIGIN = services.settings.PARTNER_SITE_ORIGIN;
export const PARTNER_ASSET_ORIGIN = services.settings.PARTNER_ASSET_ORIGIN;
export const GIF_SERVICE_DOMAIN = services.settings.GIF_SERVICE_DOMAIN;
export const GIF_API_BASE = services.settings.GIF_API_BASE;
export const GIF_URL_PATTERN = services.settings.GIF_URL_PATTERN;
/** Empty switches GIFs off in the desktop shell. */
export const GIF_API_KEY = services.settings.GIF_API_KEY;
export const GIF_CUSTOMER_PREFIX = services.settings.GIF_CUSTOMER_PREFIX;
export const CF1_PATCH_NOTES = services.settings.CF1_PATCH_NOTES;
export const CF1_BETA_PATCH_NOTES = services.settings.CF1_BETA_PATCH_NOTES;
/** Only the loopback stand-in servers speak plain http (on their own ports). */
export const ALLOW_PLAIN_HTTP = services.settings.ALLOW_PLAIN_HTTP;

/** The socket lives on the games server's host: wss for an https origin, ws for loopback http. */
export const SOCKET_URL = GAMES_ORIGIN.replace(/^https:/, 'wss:').replace(/^http:/, 'ws:') + '/ws';

export const APP_IDENTIFIER = services.app.APP_IDENTIFIER;
export const PRODUCT_NAME = services.app.PRODUCT_NAME;
export const APP_VERSION = services.app.VERSION;

export interface ScopedPermission {
  identifier: string;
  allow: Array<{ url: string }>;
}
export type Permission = string | ScopedPermission;

const urls = (list: string[]) => list.map((url) => ({ url }));

/** What the main window may do, in the shell's permission-identifier form. */
export const mainPermissions: Permission[] = [
  'core:default',
  'core:window:allow-close',
  'core:window:allow-minimize',
  'core:window:allow-toggle-maximize',
  'updater:default',
  'core:window:allow-set-title',
  'core:window:allow-request-user-attention',
  'core:window:allow-set-focus',
  'core:window:allow-show',
  'core:window:allow-unminimize',
  'core:webview:allow-create-webview-window',
  'notification:default',
  'core:window:allow-internal-toggle-maximize',
  'core:window:allow-is-maximized',
  'core:window:allow-start-dragging',
  { identifier: 'opener:allow-open-url', allow: urls(services.scopes.main.open) },
  { identifier: 'http:default', allow: urls(services.scopes.main.fetch) },
];

export const chatPermissions: Permission[] = [
  'core:default',
  'core:window:allow-close',
  'core:window:allow-minimize',
  'core:window:allow-toggle-maximize',
  'core:window:allow-internal-toggle-maximize',
  'core:window:allow-set-focus',
  'core:window:allow-start-dragging',
  { identifier: 'opener:allow-open-url', allow: urls(services.scopes.chat.open) },
  { identifier: 'http:default', allow: urls(services.scopes.chat.fetch) },
];

export function scopedUrls(permissions: Permission[], identifier: string): string[] {
  for (const p of permissions) {
    if (typeof p !== 'string' && p.identifier === identifier) return p.allow.map((a) => a.url);
  }
  return [];
}
