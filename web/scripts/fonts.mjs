// Build plugins over the font packages' stylesheets, applied before the bundler resolves their files.
// The packages declare every face twice, as woff2 with a woff fallback. Both web engines the page
// runs in read woff2, so the fallback would only ship a second copy of every file: it is dropped.
// Plain JavaScript so that both build configs load it as it is; its types are in fonts.d.mts.
import { readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';

const WOFF_FALLBACK = /,\s*url\((['"]?)[^)'"]+\.woff\1\)\s*format\((['"])woff\2\)/g;

/** A stylesheet's font sources without the woff fallback. */
export function withoutWoffFallback(css) {
  return css.replace(WOFF_FALLBACK, '');
}

// Each weight's faces are one per script, told apart by character range. Chromium gives every face
// of a family that is not yet loaded a stand-in from the system's fonts, for every size and weight
// laid out, and on Linux each such stand-in is a round trip to the browser process: the signed-in
// window's first layout spent 10 of its 25 ms on them, for faces a Latin page never loads. The
// Latin faces keep the family's name; the other scripts' faces form a family of their own that
// the font stacks name next, so a character the Latin face lacks is still drawn from them.
const OTHER_SCRIPTS = ' Scripts';
const FACE_RULE = /@font-face\s*\{[^}]*\}/g;
// The Latin face is the one that holds ASCII, whatever its source reads (a file or inline data).
const LATIN_FACE = /unicode-range:\s*U\+0000-00FF\b/i;
const FAMILY = /font-family:\s*(['"])([^'"]+)\1/;

/** A stylesheet whose faces for other scripts than Latin are in the family "<name> Scripts". */
export function withOtherScriptsApart(css) {
  return css.replace(FACE_RULE, (rule) =>
    LATIN_FACE.test(rule) ? rule : rule.replace(FAMILY, (_, q, family) => `font-family: ${q}${family}${OTHER_SCRIPTS}${q}`),
  );
}

export function fontPackagesPlugin() {
  return {
    name: 'tw-font-packages',
    enforce: 'pre',
    transform(code, id) {
      if (!/[\\/]@fontsource[\\/][^?]*\.css(\?|$)/.test(id)) return null;
      return { code: withOtherScriptsApart(withoutWoffFallback(code)), map: null };
    },
  };
}

// The sign-in heading is the first thing drawn, and its font is only asked for once the script has
// built the screen and styled it; a fetch then, through the host's busy main thread, holds up the
// first frame drawn in that font, and the desktop web view does not reuse a preloaded copy. The
// faces that screen draws travel inside the style sheet instead, ready at its first layout.
const FIRST_SCREEN_FACES = ['montserrat-latin-700-normal.woff2', 'noto-sans-latin-400-normal.woff2'];

/** The stylesheet with the first screen's faces as data: addresses, read by `read(file name)`. */
export function withFirstScreenFacesInline(css, read) {
  let out = css;
  for (const face of FIRST_SCREEN_FACES) {
    const address = `url(./files/${face})`;
    if (!out.includes(address)) continue;
    out = out.split(address).join(`url(data:font/woff2;base64,${read(face).toString('base64')})`);
  }
  return out;
}

export function inlineFirstScreenFontsPlugin() {
  return {
    name: 'tw-inline-first-screen-fonts',
    enforce: 'pre',
    transform(code, id) {
      if (!/[\\/]@fontsource[\\/][^?]*\.css(\?|$)/.test(id)) return null;
      const folder = join(dirname(id.split('?')[0]), 'files');
      return { code: withFirstScreenFacesInline(code, (face) => readFileSync(join(folder, face))), map: null };
    },
  };
}
