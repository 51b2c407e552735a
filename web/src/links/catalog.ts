// What the server's game list does not carry: each game's pictures, colours and links.
import type { GameArt } from '../api/records';
import brackenmoorIcon from './art/brackenmoor-icon.svg';
import brackenmoorLogo from './art/brackenmoor-logo.svg';
import brackenmoorSide from './art/brackenmoor-side.svg';
import cf1Emblem from './art/cf1-emblem.svg';
import cf1Logo from './art/cf1-logo.svg';
import cf1Side from './art/cf1-side.svg';
import cf1BetaLogo from './art/cf1-beta-logo.svg';
import cf1BetaSide from './art/cf1-beta-side.svg';
import { webLinks } from './webLinks';

export interface GameLink {
  label: string;
  icon: string;
  url: string;
}

export interface GamePresentation {
  id: string;
  icon: string;
  logo: string;
  sideArt: string;
  artPosition: string;
  coverPosition?: string;
  genre?: string;
  tags?: string[];
  tint: string;
  region: string;
  links: GameLink[];
}

const shooter = { artPosition: '0% 0%', genre: 'Hero Shooter', tags: ['Shooters'], region: 'Europe' };

export const gamePresentation: Record<string, GamePresentation> = {
  brackenmoor: {
    id: 'brackenmoor',
    icon: brackenmoorIcon,
    logo: brackenmoorLogo,
    sideArt: brackenmoorSide,
    ...shooter,
    coverPosition: '8% 50%',
    tint: '#ff0844',
    links: [{ label: 'Patch Notes', icon: 'notes', url: webLinks.brackenmoorPatchNotes }],
  },
  cf1: {
    id: 'cf1',
    icon: cf1Emblem,
    logo: cf1Logo,
    sideArt: cf1Side,
    ...shooter,
    coverPosition: '30% 50%',
    tint: '#f99e1a',
    links: [{ label: 'Patch Notes', icon: 'notes', url: webLinks.cf1PatchNotes }],
  },
  'cf1.beta': {
    id: 'cf1.beta',
    icon: cf1Emblem,
    logo: cf1BetaLogo,
    sideArt: cf1BetaSide,
    ...shooter,
    coverPosition: '30% 50%',
    tint: '#f99e1a',
    links: [{ label: 'Patch Notes', icon: 'notes', url: webLinks.cf1BetaPatchNotes }],
  },
};

/** A game or version line: its own record, its base game's (every "cf1." line looks like cf1), or one made from the server's art. */
export function presentationOf(game: { id: string; art?: GameArt | null }): GamePresentation {
  // Ids come from the server: only the catalog's own entries count, never inherited members.
  const entry = (id: string) => (Object.hasOwn(gamePresentation, id) ? gamePresentation[id] : undefined);
  const own = entry(game.id);
  if (own) return own;
  const dot = game.id.indexOf('.');
  if (dot > 0) {
    const base = entry(game.id.slice(0, dot));
    if (base) return base;
  }
  const art = game.art ?? {};
  return {
    id: game.id,
    icon: art.icon || '',
    logo: art.logo || art.icon || '',
    sideArt: art.hero || '',
    artPosition: '0% 0%',
    tint: '#f07e0f',
    region: 'Europe',
    links: [],
  };
}
