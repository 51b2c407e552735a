// Query flags that shape the preview's sample world, read once from the page's address.

export interface PreviewFlags {
  demo: boolean;
  longnames: boolean;
  mirror: boolean;
  realcards: boolean;
  unverified: boolean;
  unverifiedConfirm: boolean;
  nonotes: boolean;
  noprofile: boolean;
  iconchange: boolean;
  notest: boolean;
  /** Seconds until Brackenmoor's pre-release goes live. */
  prego: number;
  nobeta: boolean;
  news: boolean;
  nocf1: boolean;
  norealid: boolean;
  /** A long direct conversation with Quillon: pages, links, a GIF, a picture and a removed one. */
  longchat: boolean;
  /** Builds, manifests and launch tickets fail as if the network were down. */
  offline: boolean;
  /** The invite-only game is open to the account. */
  ashfall: boolean;
  /** A launcher update is downloaded and waits for a restart. */
  updateready: boolean;
  /** The sample server answers in the next task instead of after its pretend network's delays. */
  instant: boolean;
}

export function readPreviewFlags(search: string): PreviewFlags {
  const q = new URLSearchParams(search);
  const prego = Number(q.get('prego'));
  return {
    demo: q.get('demo') === 'preview',
    longnames: q.has('longnames'),
    mirror: q.has('mirror'),
    realcards: q.has('realcards'),
    unverified: q.has('unverified'),
    unverifiedConfirm: q.get('unverified') === 'confirm',
    nonotes: q.has('nonotes'),
    noprofile: q.has('noprofile'),
    iconchange: q.has('iconchange'),
    notest: q.has('notest'),
    prego: q.has('prego') && Number.isFinite(prego) ? prego : 259_200,
    nobeta: q.has('nobeta'),
    news: q.has('news'),
    nocf1: q.has('nocf1'),
    norealid: q.has('norealid'),
    longchat: q.has('longchat'),
    offline: q.has('offline'),
    ashfall: q.has('ashfall'),
    updateready: q.has('updateready'),
    instant: q.has('instant'),
  };
}
