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
