// Whether the message list follows its newest message. A scroll event comes a frame after every
// scroll, the list's own included, and a picture that finished in between has made the list taller
// by then: measured alone, that event would read as the reader leaving the bottom, and the list
// would stop following for good. So only the reader moving up, from where the list last was, ends
// the following; reaching the bottom again starts it.
export const STICK_DISTANCE_PX = 60;

export interface ScrollPlace {
  scrollTop: number;
  scrollHeight: number;
  clientHeight: number;
}

export function stillFollowing(following: boolean, lastTop: number, now: ScrollPlace): boolean {
  const nearBottom = now.scrollHeight - now.scrollTop - now.clientHeight < STICK_DISTANCE_PX;
  return nearBottom || (following && now.scrollTop >= lastTop);
}
