import { ACCOUNT_BASE, GAMES_ORIGIN, CF1_BETA_PATCH_NOTES, CF1_PATCH_NOTES, PARTNER_SITE_ORIGIN } from '../config/services';

/** The fixed outside pages that menus and dialogs open (through openLink). */
export const webLinks = {
  website: GAMES_ORIGIN + '/',
  support: GAMES_ORIGIN + '/support',
  account: ACCOUNT_BASE + '/account',
  accountDetails: ACCOUNT_BASE + '/account/details',
  security: ACCOUNT_BASE + '/account/security',
  accountPrivacy: ACCOUNT_BASE + '/account/privacy',
  accountConnections: ACCOUNT_BASE + '/account/connections',
  signup: ACCOUNT_BASE + '/signup',
  forgot: ACCOUNT_BASE + '/login/forgot',
  privacy: ACCOUNT_BASE + '/privacy',
  brackenmoorPatchNotes: PARTNER_SITE_ORIGIN + '/patch-notes',
  // These two are also exact entries of the main window's link allow-list (same settings).
  cf1PatchNotes: CF1_PATCH_NOTES,
  cf1BetaPatchNotes: CF1_BETA_PATCH_NOTES,
} as const;

export type WebLinkKey = keyof typeof webLinks;
