// The text and speech languages each install key offers, the names they are shown by, the pair a
// launch sends, and the install dialog's sentence about them.
import { ownEntry } from '../../common/ownMap';
import type { GamePrefs } from '../../prefs/prefs';

/** Code -> the name a language is shown by, in its own words. */
export const LANGUAGE_NAMES: Readonly<Record<string, string>> = {
  en: 'English',
  enUS: 'English (US)',
  deDE: 'Deutsch',
  esES: 'Español (EU)',
  esMX: 'Español (AL)',
  frFR: 'Français',
  itIT: 'Italiano',
  jaJP: '日本語',
  koKR: '한국어',
  plPL: 'Polski',
  ptBR: 'Português (Brasil)',
  ruRU: 'Русский',
  zhCN: '简体中文',
  zhTW: '繁體中文',
};

const CF1_LANGUAGES = ['enUS', 'deDE', 'esES', 'esMX', 'frFR', 'itIT', 'jaJP', 'koKR', 'plPL', 'ptBR', 'ruRU', 'zhCN', 'zhTW'];

export interface OfferedLanguages {
  text: readonly string[];
  speech: readonly string[];
}

const ENGLISH_ONLY: OfferedLanguages = { text: ['en'], speech: ['en'] };

/** The keys with languages of their own; every other key (version lines included) offers English. */
export const GAME_LANGUAGES: Readonly<Record<string, OfferedLanguages>> = {
  brackenmoor: ENGLISH_ONLY,
  cf1: { text: CF1_LANGUAGES, speech: CF1_LANGUAGES },
};

export function gameLanguages(key: string): OfferedLanguages {
  return ownEntry(GAME_LANGUAGES, key) ?? ENGLISH_ONLY;
}

/** A code without a name is shown as the code itself. */
export function languageName(code: string): string {
  return ownEntry(LANGUAGE_NAMES, code) ?? code;
}

/** The install dialog's sentence on what the game's files hold. */
export function availabilityText(key: string, gameName: string): string {
  const offered = gameLanguages(key);
  const codes = new Set([...offered.text, ...offered.speech]);
  if (codes.size === 1) return `${gameName} is available in ${languageName([...codes][0])} for text and voice.`;
  return `${gameName} is available in ${codes.size} languages for text and voice, all in the game files.`;
}

const BY_PRIMARY: Record<string, string> = {
  en: 'enUS',
  fr: 'frFR',
  de: 'deDE',
  it: 'itIT',
  pl: 'plPL',
  ru: 'ruRU',
  ja: 'jaJP',
  ko: 'koKR',
  pt: 'ptBR',
};

/** The system language tag as a code of `list`, else the list's first code. */
function systemCode(tag: string, list: readonly string[]): string {
  const [primary = '', ...rest] = tag.toLowerCase().replace(/_/g, '-').split('-');
  let code: string | undefined;
  if (primary === 'es') code = rest.length === 0 || rest[0] === 'es' ? 'esES' : 'esMX';
  else if (primary === 'zh') code = rest.some((r) => ['hant', 'tw', 'hk', 'mo'].includes(r)) ? 'zhTW' : 'zhCN';
  else if (Object.hasOwn(BY_PRIMARY, primary)) code = BY_PRIMARY[primary];
  return code && list.includes(code) ? code : list[0];
}

function systemLanguage(): string {
  return typeof navigator !== 'undefined' && navigator.language ? navigator.language : 'en';
}

export function languageChoice(
  key: string,
  prefs: GamePrefs | null | undefined,
  system: string = systemLanguage(),
): { text: string; voice: string } {
  const offered = gameLanguages(key);
  const pick = (stored: string | undefined, list: readonly string[]) =>
    stored && list.includes(stored) ? stored : systemCode(system, list);
  return { text: pick(prefs?.textLang, offered.text), voice: pick(prefs?.spokenLang, offered.speech) };
}
