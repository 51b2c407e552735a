// Outside the shell the page must not reach the servers, not even for a picture: the preview
// registers bundled stand-ins for the server addresses it knows pictures for.
let standIn: ((url: string) => string | null) | null = null;

export function registerPictureStandIns(lookup: (url: string) => string | null): void {
  standIn = lookup;
}

/** The picture to draw for a server address: its stand-in where one is registered. */
export function shownPicture(url: string): string {
  return (url && standIn?.(url)) || url;
}
