// Layout thresholds that change behaviour, not just looks (widths in CSS pixels).
export const BREAKPOINTS = {
  /** The friends column folds to a rail while the window is narrower than this. */
  friendsRail: 1408,
  /** News carousel: "wide" from this window width. */
  carouselWide: 768,
  /** News carousel: "card" from this width, "peek" below it. */
  carouselCard: 540,
  /** Favourites bar: below this bar width the "FAVORITES" label gives way to a star. */
  favoritesLabel: 920,
  /** Chat window: below this width the conversation list shrinks. */
  chatNarrow: 700,
  /** Chat window: width of the shrunk conversation list. */
  chatNarrowList: 190,
} as const;
