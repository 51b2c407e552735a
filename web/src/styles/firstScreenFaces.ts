// The engine fetches a face only once laid-out text needs it: for the main window that is after
// the start has decided its first screen, and the sign-in heading then waits for its file. Asked
// for as the page starts, the faces of that first screen (the heading and buttons, the body text)
// arrive while the start's first calls are under way.
const FIRST_SCREEN_FACES = ['700 24px Montserrat', '400 13px "Noto Sans"'];
// The faces' files are split by script; this text picks the ones the first screen draws.
const FIRST_SCREEN_TEXT = 'Tarnwick Games';

export function loadFirstScreenFaces(fonts: FontFaceSet | undefined = document.fonts): void {
  if (!fonts) return;
  for (const face of FIRST_SCREEN_FACES) void fonts.load(face, FIRST_SCREEN_TEXT).catch(() => {});
}
