// The third-party notices of the About section, laid out from the build's own package list, so
// it names exactly what this build ships and links.
import { hostLibraries, packages } from 'virtual:tw-notices';

export interface NoticePackage {
  name: string;
  version: string;
  license: string;
  homepage: string | null;
  text: string | null;
}

export interface NoticeLibrary {
  name: string;
  version: string;
  license: string;
}

const ICONS_SECTION = [
  '==== Icons and pictures ====',
  'The line icons, the game emblems and the default player pictures are drawn for Tarnwick and are part of this program.',
];

const FONTS_SECTION = [
  '==== Fonts ====',
  'Montserrat and Noto Sans are bundled with the page (WOFF2 files) and used under the SIL Open Font License 1.1; their',
  'full licence texts are in the @fontsource/montserrat and @fontsource/noto-sans entries above. No font is fetched at run time.',
];

export function noticesText(page: readonly NoticePackage[], host: readonly NoticeLibrary[] | null): string {
  const lines = ['Tarnwick uses these open source packages. Each keeps its own licence.', ''];
  for (const p of page) {
    lines.push(`==== ${p.name} ${p.version}  (${p.license}) ====`);
    if (p.homepage) lines.push(`Source: ${p.homepage}`);
    lines.push('', p.text ?? `The package ships no licence file; it is used under ${p.license}.`, '');
  }
  lines.push(...ICONS_SECTION, '', ...FONTS_SECTION, '', '==== Desktop program ====');
  if (host && host.length > 0) {
    lines.push('The desktop program links these libraries, in the versions it was built with:');
    for (const l of host) lines.push(`${l.name} ${l.version}  (${l.license})`);
  } else {
    lines.push('This page was built without the desktop program; its libraries are listed in the installed app.');
  }
  return lines.join('\n') + '\n';
}

export const THIRD_PARTY_NOTICES: string = noticesText(packages, hostLibraries);
