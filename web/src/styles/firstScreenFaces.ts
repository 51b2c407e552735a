// The engine fetches a face only once laid-out text needs it: for the main window that is after
// the start has decided its first screen, and the sign-in heading then waits for its file. Asked
// for as the page starts, the faces of that first screen (the heading and buttons, the body text)
// arrive while the start's first calls are under way.
const FIRST_SCREEN_FACES = ['700 24px Montserrat', '400 13px "Noto Sans"'];
// The signed-in window's body text in its heavier weights (names, titles, labels). Asked for by
// that window's first layout, their files came in after its first frame, which drew that text in
// a fallback face and was laid out again once they were in. Asked for when the window's code
// starts loading, they come in while that code loads.
const SIGNED_IN_FACES = ['600 13px "Noto Sans"', '700 13px "Noto Sans"'];
// The faces' files are split by script; this text picks the ones the first screen draws.
const FIRST_SCREEN_TEXT = 'Tarnwick Games';

function loadFaces(faces: readonly string[], fonts: FontFaceSet | undefined): void {
  if (!fonts) return;
  for (const face of faces) void fonts.load(face, FIRST_SCREEN_TEXT).catch(() => {});
}

export function loadFirstScreenFaces(fonts: FontFaceSet | undefined = document.fonts): void {
  loadFaces(FIRST_SCREEN_FACES, fonts);
}

export function loadSignedInFaces(fonts: FontFaceSet | undefined = document.fonts): void {
  loadFaces(SIGNED_IN_FACES, fonts);
}
