// "18 November 2025" in the given locale, or the system's. Building a date format loads the
// locale's data and costs far more than formatting with it: a page that dates every news card
// would pay that on each card of its first render, so each locale's format is built once.
const LONG_DATE: Intl.DateTimeFormatOptions = { day: 'numeric', month: 'long', year: 'numeric' };
const formats = new Map<string, Intl.DateTimeFormat>();

/** The day of `at` written out, as `toLocaleDateString(locale, { day, month: 'long', year })` writes it. */
export function longDateText(at: Date, locale?: string): string {
  const key = locale ?? '';
  let format = formats.get(key);
  if (!format) {
    format = new Intl.DateTimeFormat(locale, LONG_DATE);
    formats.set(key, format);
  }
  return format.format(at);
}
