// The two families, compiled into the page. Each weight's stylesheet declares one face per
// script subset with its character range, so a Latin page only ever loads the Latin files. The
// build moves the faces beyond Latin to a family "<name> Scripts" that the font stacks name next
// (scripts/fonts.mjs says why).
// Display font: Montserrat 600 and 700 (cyrillic-ext, cyrillic, vietnamese, latin-ext, latin).
import '@fontsource/montserrat/600.css';
import '@fontsource/montserrat/700.css';
// Body font: Noto Sans 400, 600 and 700 (cyrillic-ext, cyrillic, devanagari, greek-ext, greek,
// vietnamese, latin-ext, latin). No CJK subset: such text falls back to the system font.
import '@fontsource/noto-sans/400.css';
import '@fontsource/noto-sans/600.css';
import '@fontsource/noto-sans/700.css';
