// The text and speech languages each install key offers, and the pair a launch sends.
import type { GamePrefs } from '../../prefs/prefs';

const OW1_LANGUAGES = ['enUS', 'deDE', 'esES', 'esMX', 'frFR', 'itIT', 'jaJP', 'koKR', 'plPL', 'ptBR', 'ruRU', 'zhCN', 'zhTW'];

export interface OfferedLanguages {
  text: readonly string[];
  speech: readonly string[];
}

const ENGLISH_ONLY: OfferedLanguages = { text: ['en'], speech: ['en'] };

export function gameLanguages(key: string): OfferedLanguages {
  return key === 'ow1' ? { text: OW1_LANGUAGES, speech: OW1_LANGUAGES } : ENGLISH_ONLY;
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
