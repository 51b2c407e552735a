// The made-up news of the game page: Brackenmoor's patch notes, with pictures of our own, and the
// older game's archive by release. Every title, summary and picture here is invented for the
// launcher; none is taken from any real game's news.
import { GAMES_ORIGIN } from '../../config/services';
import mire from './pictures/news-mire.svg';
import lanterns from './pictures/news-lanterns.svg';
import heath from './pictures/news-heath.svg';
import tower from './pictures/news-tower.svg';
import frost from './pictures/news-frost.svg';
import engine from './pictures/news-engine.svg';
import harvest from './pictures/news-harvest.svg';

/** One of Brackenmoor's own entries; `source` says where the text came from and is never shown. */
export interface CompiledEntry {
  title: string;
  date: string;
  summary: string;
  image: string;
  category: 'Patch Notes' | 'Engine';
  source: string;
}

const NOTE = 'written for the launcher';

export const BRACKENMOOR_ENTRIES: readonly CompiledEntry[] = [
  {
    title: 'Patch 2.14: Lanterns over the Mire',
    date: '2025-11-18',
    summary: 'A night version of the Mire arrives, lantern bearers carry the capture points, and the fog rolls in faster after each round.',
    image: lanterns,
    category: 'Patch Notes',
    source: NOTE,
  },
  {
    title: 'Patch 2.13: The Heath Road',
    date: '2025-10-07',
    summary: 'A long escort route across the open heath, two new sightlines for scouts, and a fix for carts that stalled on the bridge.',
    image: heath,
    category: 'Patch Notes',
    source: NOTE,
  },
  {
    title: 'New renderer for the moor fog',
    date: '2025-09-16',
    summary: 'The fog now lights from within, so lanterns and muzzle flashes glow through it. Older graphics cards keep the previous look.',
    image: engine,
    category: 'Engine',
    source: NOTE,
  },
  {
    title: 'Patch 2.12: Harvest Festival',
    date: '2025-08-26',
    summary: 'The festival returns with the scarecrow brawl, a straw-bale arena and six new sprays for everyone who plays a match.',
    image: harvest,
    category: 'Patch Notes',
    source: NOTE,
  },
  {
    title: 'Patch 2.11: Signal Tower',
    date: '2025-07-15',
    summary: 'A new control map around the old signal tower, shorter respawn walks on the lower point, and a calmer announcer.',
    image: tower,
    category: 'Patch Notes',
    source: NOTE,
  },
  {
    title: 'Patch 2.10: Balance for the wardens',
    date: '2025-06-03',
    summary: 'Wardens lose a little of their shield and gain a quicker dash; trappers reload faster; peat bombs no longer bounce twice.',
    image: mire,
    category: 'Patch Notes',
    source: NOTE,
  },
  {
    title: 'Patch 2.9: First Frost',
    date: '2025-04-22',
    summary: 'Frozen ponds on the north moor can be crossed until they crack. Ranked seasons now start on the first Tuesday of the month.',
    image: frost,
    category: 'Patch Notes',
    source: NOTE,
  },
  {
    title: 'Patch 2.8: Quality of life',
    date: '2025-03-11',
    summary: 'A replay of the last match, a clearer scoreboard, group voice that remembers its volume, and forty smaller fixes.',
    image: heath,
    category: 'Patch Notes',
    source: NOTE,
  },
];

/** Brackenmoor's carousel: these three; the other five are the cards. */
export const BRACKENMOOR_SLIDE_TITLES: readonly string[] = [
  'Patch 2.14: Lanterns over the Mire',
  'New renderer for the moor fog',
  'Patch 2.12: Harvest Festival',
];

export interface ArchiveEntry {
  slug: string;
  date: string;
  title: string;
  summary: string;
  hero: string;
  /** The picture is borrowed from another entry. */
  standIn: boolean;
  patchNotes: boolean;
}

export interface ArchiveRelease {
  releaseDate: string;
  entries: ArchiveEntry[];
}

const hero = (release: string, id: string, ext = 'jpg') => `${GAMES_ORIGIN}/static/news/cf1/${release}/${id}.${ext}`;

function entry(release: string, slug: string, date: string, title: string, summary: string, picture: string, flags: { standIn?: boolean; patchNotes?: boolean; png?: boolean } = {}): ArchiveEntry {
  return {
    slug,
    date,
    title,
    summary,
    hero: hero(release, picture, flags.png ? 'png' : 'jpg'),
    standIn: !!flags.standIn,
    patchNotes: !!flags.patchNotes,
  };
}

/** The archive by release key: "1.74", "1.28", "1.23" and the beta. */
export const CF1_ARCHIVE: Readonly<Record<string, ArchiveRelease>> = {
  '1.74': {
    releaseDate: '2022-09-06',
    entries: [
      entry('1.74', 'patch-1-74', '2022-09-06', 'Patch notes 1.74', 'The last update of the original servers: matchmaking tidied up, custom games kept, and every event unlocked at once.', 'a3f19c0e77d24b18', { patchNotes: true }),
      entry('1.74', 'farewell-week', '2022-09-01', 'A farewell week', 'Every map in rotation, every skin on sale for nothing, and a final week of double rewards for old friends.', '5b0e8d21f4c6a930'),
      entry('1.74', 'archive-servers', '2022-09-13', 'How the archive servers work', 'What stays, what changes and how to keep playing the original rules with your group after the switch-over.', '0c7d2e91ab3f5816'),
      entry('1.74', 'patch-1-73', '2022-08-16', 'Patch notes 1.73', 'Smaller fixes to the arcade modes and the last balance pass for the tank heroes.', '91e4c07a5d2b3f68', { patchNotes: true }),
      entry('1.74', 'summer-event-last', '2022-08-02', 'The last summer games', 'The summer event returns one last time, with the beach map lit up at night.', '5b0e8d21f4c6a930', { standIn: true }),
      entry('1.74', 'community-map-vote', '2022-09-20', 'Community map vote', 'Players chose the three maps that stay in every archive playlist.', 'd6a2f3b0c94e1175', { png: true }),
      entry('1.74', 'patch-1-72', '2022-07-12', 'Patch notes 1.72', 'A new spectator view for tournaments and steadier frame times on older machines.', '2f8c61d09e7a4b53', { patchNotes: true }),
      entry('1.74', 'tournament-wrap', '2022-10-04', 'The last tournament', 'Eight teams, one weekend, and a final decided on the very last point.', '7e13b9a4c05d2f86'),
      entry('1.74', 'developer-letter', '2022-08-23', 'A letter from the team', 'Six years of matches, and what the team learnt from them.', '0c7d2e91ab3f5816', { standIn: true }),
      entry('1.74', 'patch-1-71', '2022-06-14', 'Patch notes 1.71', 'Fixes for voice chat dropping after a match and for the scoreboard overlapping on wide screens.', 'b84e0f2a19c7d365', { patchNotes: true }),
      entry('1.74', 'hall-of-plays', '2022-10-25', 'Hall of plays', 'The community picked its favourite highlight of every season.', 'd6a2f3b0c94e1175', { standIn: true, png: true }),
    ],
  },
  '1.28': {
    releaseDate: '2018-09-11',
    entries: [
      entry('1.28', 'patch-1-28', '2018-09-11', 'Patch notes 1.28', 'A new support hero joins, the payload moves a little faster in overtime, and the arcade gets a weekly rotation.', '4c9a1e7f03b6d258', { patchNotes: true }),
      entry('1.28', 'new-support-hero', '2018-08-28', 'Meet the new support hero', 'A field medic with a tether that heals allies and slows the enemies it passes through.', 'e07b3d95a1f2c846'),
      entry('1.28', 'autumn-event', '2018-10-09', 'The autumn event returns', 'The haunted town map, the lantern brawl and twelve new skins for the darker evenings.', '38f6c2a0d9e15b74'),
      entry('1.28', 'patch-1-27', '2018-08-14', 'Patch notes 1.27', 'Balance changes for snipers and a fix for heroes stuck on ladders.', 'a61d8e4b2c07f395', { patchNotes: true }),
      entry('1.28', 'competitive-season-12', '2018-09-01', 'Competitive season 12', 'New placement rules and a clearer rank screen at the end of each match.', '4c9a1e7f03b6d258', { standIn: true }),
      entry('1.28', 'map-workshop', '2018-09-25', 'Inside the map workshop', 'How a new map goes from a sketch to the test servers in nine months.', 'f2b07c6e91a4d385', { png: true }),
      entry('1.28', 'patch-1-29', '2018-10-16', 'Patch notes 1.29', 'Event fixes, shorter queues at night and steadier servers in the east.', '0d5e9a3c7b14f682', { patchNotes: true }),
      entry('1.28', 'world-cup-group', '2018-08-18', 'The group stage', 'Thirty-two teams, four nights and a few upsets nobody saw coming.', 'e07b3d95a1f2c846', { standIn: true }),
      entry('1.28', 'patch-1-26', '2018-07-24', 'Patch notes 1.26', 'Quality-of-life changes to the hero gallery and the replay of highlights.', '6b2f8d0e4a91c573', { patchNotes: true }),
      entry('1.28', 'fan-art-roundup', '2018-10-30', 'Fan art of the autumn', 'Our favourite drawings, models and costumes from the event.', '38f6c2a0d9e15b74', { standIn: true }),
    ],
  },
  '1.23': {
    releaseDate: '2018-05-03',
    entries: [
      entry('1.23', 'patch-1-23', '2018-05-03', 'Patch notes 1.23', 'The spring event, a new arena map and faster loading on every map with a long intro.', '9a7c2e0f5d31b864', { patchNotes: true }),
      entry('1.23', 'spring-event', '2018-04-24', 'Spring event preview', 'Blossoms, a relay race mode and the return of the paper lantern skins.', '1f4b8d6a02e9c735'),
      entry('1.23', 'arena-map', '2018-05-15', 'A new arena map', 'A compact courtyard built for the elimination modes, with one high ground and three ways up.', 'c3e05a9f7b2d1648'),
      entry('1.23', 'patch-1-22', '2018-04-10', 'Patch notes 1.22', 'Changes to the assault maps and an end to the respawn door bug.', '7d1a4f93e0c2b586', { patchNotes: true }),
      entry('1.23', 'anniversary-recap', '2018-05-24', 'Two years of matches', 'A look back at two years of heroes, maps and events.', '9a7c2e0f5d31b864', { standIn: true }),
      entry('1.23', 'patch-1-24', '2018-06-05', 'Patch notes 1.24', 'Event fixes and a better way to report players in custom games.', '24e8b6c1a9f05d73', { patchNotes: true, png: true }),
      entry('1.23', 'pro-league-stage', '2018-04-18', 'League stage three', 'The third stage ends with a close final and a new fan favourite.', '1f4b8d6a02e9c735', { standIn: true }),
      entry('1.23', 'hero-design-notes', '2018-05-09', 'Notes on hero design', 'Why some abilities change between the test servers and the release.', 'e5b20d7c4f9a1386'),
      entry('1.23', 'patch-1-21', '2018-03-20', 'Patch notes 1.21', 'A new ranked season and the first version of the looking-for-group screen.', '83c6f1a0d2e7b945', { patchNotes: true }),
    ],
  },
  beta: {
    releaseDate: '2015-10-27',
    entries: [
      entry('beta', 'closed-beta-opens', '2015-10-27', 'The closed beta opens', 'The first invitations go out today. Here is what is in the beta and how to give feedback.', '5e1c9b07a3d4f286', { patchNotes: true }),
      entry('beta', 'beta-heroes', '2015-10-20', 'The heroes of the beta', 'Twelve heroes to start with, and how the team chose them.', 'b72a0f4e19c3d658'),
      entry('beta', 'beta-patch-1', '2015-11-10', 'Beta patch 1', 'The first round of balance changes from your feedback, and a new control map.', 'f0d83a6c2b91e475', { patchNotes: true }),
      entry('beta', 'beta-maps', '2015-10-13', 'The maps of the beta', 'Four maps to begin with, from a harbour at dawn to a snowy temple.', '2a9e5c1f07b4d368', { png: true }),
      entry('beta', 'beta-faq', '2015-10-29', 'Beta questions and answers', 'How invitations work, what carries over and when the next wave goes out.', '5e1c9b07a3d4f286', { standIn: true }),
      entry('beta', 'beta-patch-2', '2015-12-01', 'Beta patch 2', 'Faster matchmaking, a first ranked mode to try and a lot of fixes.', '6c4b2e8a0f9d1357', { patchNotes: true }),
      entry('beta', 'beta-wave-2', '2015-11-17', 'The second wave of invitations', 'More players join the beta, and the servers in the south open.', 'b72a0f4e19c3d658', { standIn: true }),
      entry('beta', 'beta-break', '2015-12-15', 'A break for the holidays', 'The beta pauses over the holidays while the team works on your feedback.', 'd91f6a3b5c0e2748'),
      entry('beta', 'announcement', '2015-09-22', 'A new team shooter', 'The first look at the game, its heroes and what comes next.', '2a9e5c1f07b4d368', { standIn: true, png: true }),
    ],
  },
};

/** The install keys the archive serves, and the release each one is shown around. */
export const CF1_KEYS: Readonly<Record<string, string>> = {
  cf1: '1.74',
  'cf1.v1-28': '1.28',
  'cf1.v1-23': '1.23',
  'cf1.beta': 'beta',
};
