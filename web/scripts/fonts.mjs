// The font packages declare every face twice, as woff2 with a woff fallback. Both web engines the
// page runs in read woff2, so the fallback would only ship a second copy of every file: this
// build plugin drops it from the packages' stylesheets before the bundler resolves their files.
// Plain JavaScript so that both build configs load it as it is; its types are in fonts.d.mts.

const WOFF_FALLBACK = /,\s*url\((['"]?)[^)'"]+\.woff\1\)\s*format\((['"])woff\2\)/g;

/** A stylesheet's font sources without the woff fallback. */
export function withoutWoffFallback(css) {
  return css.replace(WOFF_FALLBACK, '');
}

export function woff2OnlyPlugin() {
  return {
    name: 'tw-woff2-only',
    enforce: 'pre',
    transform(code, id) {
      if (!/[\\/]@fontsource[\\/][^?]*\.css(\?|$)/.test(id)) return null;
      return { code: withoutWoffFallback(code), map: null };
    },
  };
}

// The sign-in heading is the first thing drawn, and its font is only asked for once the script has
// built the screen and styled it. Naming the faces that screen uses in the page's head lets the
// engine fetch them while the script still loads.
const FIRST_SCREEN_FACES = [/^assets\/montserrat-latin-700-normal-[^/]+\.woff2$/, /^assets\/noto-sans-latin-400-normal-[^/]+\.woff2$/];

/** Preload links for the built files of the faces the first screen draws. */
export function firstScreenFontLinks(fileNames) {
  return fileNames
    .filter((name) => FIRST_SCREEN_FACES.some((face) => face.test(name)))
    .sort()
    .map((name) => ({
      tag: 'link',
      attrs: { rel: 'preload', href: `/${name}`, as: 'font', type: 'font/woff2', crossorigin: '' },
      injectTo: 'head',
    }));
}

export function preloadFirstScreenFontsPlugin() {
  return {
    name: 'tw-preload-first-screen-fonts',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        return ctx.bundle ? firstScreenFontLinks(Object.keys(ctx.bundle)) : [];
      },
    },
  };
}
