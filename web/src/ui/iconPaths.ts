// Line drawings of the named icons on a 24-unit grid, drawn for this launcher. Each entry is
// the path data of the main part and, for two-part icons, of the accent part.

export interface IconDrawing {
  /** Path data of the main part (one path per entry). */
  d: string[];
  /** Path data of the part drawn in the accent colour. */
  accent?: string[];
  /** Filled with the current colour instead of stroked. */
  fill?: boolean;
  /** Stroke width that replaces the caller's. */
  strokeWidth?: number;
}

function circle(cx: number, cy: number, r: number): string {
  return `M${cx - r} ${cy}a${r} ${r} 0 1 0 ${2 * r} 0a${r} ${r} 0 1 0 ${-2 * r} 0z`;
}

function rect(x: number, y: number, w: number, h: number, r: number): string {
  return (
    `M${x + r} ${y}h${w - 2 * r}a${r} ${r} 0 0 1 ${r} ${r}v${h - 2 * r}a${r} ${r} 0 0 1 ${-r} ${r}` +
    `h${-(w - 2 * r)}a${r} ${r} 0 0 1 ${-r} ${-r}v${-(h - 2 * r)}a${r} ${r} 0 0 1 ${r} ${-r}z`
  );
}

const fmt = (n: number) => String(Math.round(n * 100) / 100);

/** A cog outline: `teeth` flat teeth between an outer and an inner radius. */
function cog(cx: number, cy: number, outer: number, inner: number, teeth: number): string {
  const parts: string[] = [];
  const step = (Math.PI * 2) / teeth;
  const half = step * 0.22;
  for (let i = 0; i < teeth; i++) {
    const a = i * step - Math.PI / 2;
    const pts: Array<[number, number]> = [
      [a - step / 2 + half * 0.9, inner],
      [a - half, outer],
      [a + half, outer],
      [a + step / 2 - half * 0.9, inner],
    ];
    for (const [ang, r] of pts) {
      const x = cx + Math.cos(ang) * r;
      const y = cy + Math.sin(ang) * r;
      parts.push(`${parts.length === 0 ? 'M' : 'L'}${fmt(x)} ${fmt(y)}`);
    }
  }
  return parts.join('') + 'z';
}

const person = (cx: number, headY: number, r: number, baseY: number, halfW: number) =>
  circle(cx, headY, r) +
  `M${cx - halfW} ${baseY}c.6-3.5 3.2-6 ${halfW} -6s${halfW - 0.6} 2.5 ${halfW} 6`;

const tray = 'M4 15v3.5A1.5 1.5 0 0 0 5.5 20h13a1.5 1.5 0 0 0 1.5-1.5V15';

export const ICONS: Record<string, IconDrawing> = {
  userCircle: {
    d: [circle(12, 12, 9.5), circle(12, 10, 3.2), 'M6.4 18.4c1.3-2.3 3.3-3.5 5.6-3.5s4.3 1.2 5.6 3.5'],
  },
  upload: { d: ['M12 15V4', 'M7.5 8.5 12 4l4.5 4.5', tray] },
  download: { d: ['M12 4v11M7.5 10.5 12 15l4.5-4.5', tray] },
  copy: {
    d: [rect(8.5, 8.5, 11.5, 11.5, 2), 'M15.5 8.5V5.5A1.5 1.5 0 0 0 14 4H5.5A1.5 1.5 0 0 0 4 5.5V14a1.5 1.5 0 0 0 1.5 1.5h3'],
  },
  help: {
    d: [circle(12, 12, 9.5), 'M9.4 9.4a2.6 2.6 0 1 1 3.7 2.4c-.7.3-1.1.9-1.1 1.7v.5', 'M12 17.2h.01'],
  },
  bulb: {
    d: [
      'M12 3a6 6 0 0 0-3.7 10.7c.5.4.7 1 .7 1.6V16h6v-.7c0-.6.2-1.2.7-1.6A6 6 0 0 0 12 3z',
      'M9.3 18.5h5.4',
      'M10.3 21h3.4',
    ],
  },
  bug: {
    d: [
      'M12 20.5a4.3 4.3 0 0 1-4.3-4.3v-4.4a4.3 4.3 0 0 1 8.6 0v4.4a4.3 4.3 0 0 1-4.3 4.3z',
      'M9.5 7.8 8 5.5M14.5 7.8 16 5.5',
      'M7.7 12.5H4M16.3 12.5H20M7.8 16.8l-3 1.4M16.2 16.8l3 1.4M8 9.3 5 8M16 9.3 19 8',
      'M12 12v8.3',
    ],
  },
  flag: { d: ['M5.5 21V4', 'M5.5 4.5h11l-2.2 4 2.2 4h-11'] },
  chevronDown: { d: ['M6 9.5l6 6 6-6'] },
  chevronRight: { d: ['M9.5 6l6 6-6 6'] },
  chevronUp: { d: ['M6 14.5l6-6 6 6'] },
  caretDown: { d: ['M6.5 9.5h11L12 16z'], fill: true },
  caretRight: { d: ['M9.5 6.5v11L16 12z'], fill: true },
  userGear: {
    d: [circle(10, 7.5, 3.6), 'M3.5 20c.6-3.7 3.1-6 6.5-6 1 0 1.9.2 2.7.6'],
    accent: [
      circle(17.5, 17.5, 1.7),
      'M17.5 13.6v1.4M17.5 20v1.4M13.6 17.5H15M20 17.5h1.4M14.7 14.7l1 1M19.3 19.3l1 1M14.7 20.3l1-1M19.3 15.7l1-1',
    ],
  },
  arrowLeft: { d: ['M19 12H5', 'M11 6l-6 6 6 6'] },
  arrowRight: { d: ['M5 12h14', 'M13 6l6 6-6 6'] },
  moveRight: { d: ['M3.5 12h12', 'M11.5 7.5 16 12l-4.5 4.5', 'M20 5v14'] },
  moveLeft: { d: ['M20.5 12h-12', 'M12.5 7.5 8 12l4.5 4.5', 'M4 5v14'] },
  bell: {
    d: ['M6 16.5V11a6 6 0 0 1 12 0v5.5l1.5 1.5h-15z'],
    accent: ['M10 20.5a2.1 2.1 0 0 0 4 0'],
  },
  popout: {
    d: [rect(3.5, 9, 11.5, 11.5, 1.8)],
    accent: ['M9 6V5.3A1.8 1.8 0 0 1 10.8 3.5h7.9a1.8 1.8 0 0 1 1.8 1.8v7.9a1.8 1.8 0 0 1-1.8 1.8H18'],
  },
  external: {
    d: ['M19.5 13.5v5a1.5 1.5 0 0 1-1.5 1.5H6a1.5 1.5 0 0 1-1.5-1.5V6A1.5 1.5 0 0 1 6 4.5h5'],
    accent: ['M14.5 4H20v5.5', 'M20 4l-8.5 8.5'],
  },
  plus: { d: ['M12 5v14', 'M5 12h14'] },
  pause: { d: ['M9 5.5v13', 'M15 5.5v13'] },
  play: {
    d: ['M7.5 5.3v13.4a.9.9 0 0 0 1.4.8l10.4-6.7a.9.9 0 0 0 0-1.5L8.9 4.5a.9.9 0 0 0-1.4.8z'],
    fill: true,
  },
  globe: {
    d: [
      circle(12, 12, 9.5),
      'M2.5 12h19',
      'M12 2.5c2.5 2.7 3.8 5.9 3.8 9.5s-1.3 6.8-3.8 9.5',
      'M12 2.5C9.5 5.2 8.2 8.4 8.2 12s1.3 6.8 3.8 9.5',
    ],
  },
  web: { d: [rect(3, 4.5, 18, 15, 2), 'M3 9h18', 'M6 6.8h.01M8.6 6.8h.01M11.2 6.8h.01', 'M7 13h6M7 16h10'] },
  cart: {
    d: [
      'M3 4h2.3l2.1 10.3a1.5 1.5 0 0 0 1.5 1.2h8.2a1.5 1.5 0 0 0 1.5-1.1L20.5 8H6.2',
      circle(9.5, 19.5, 1.3),
      circle(17, 19.5, 1.3),
    ],
  },
  notes: {
    d: [
      'M5.5 4h13A1.5 1.5 0 0 1 20 5.5v9L14.5 20h-9A1.5 1.5 0 0 1 4 18.5v-13A1.5 1.5 0 0 1 5.5 4z',
      'M14.5 20v-4a1.5 1.5 0 0 1 1.5-1.5h4',
      'M8 8.5h8M8 12h5',
    ],
  },
  doc: {
    d: [
      'M6.5 3.5H14l4.5 4.5v11a1.5 1.5 0 0 1-1.5 1.5H6.5A1.5 1.5 0 0 1 5 19V5a1.5 1.5 0 0 1 1.5-1.5z',
      'M13.5 3.5v5h5',
      'M8.5 13h7M8.5 16.5h5',
    ],
  },
  search: { d: [circle(10.5, 10.5, 6.5), 'M15.3 15.3 20 20'] },
  addFriend: {
    d: [person(9.5, 7.5, 3.6, 20, 6.5)],
    accent: ['M19 8v6M16 11h6'],
  },
  addGroup: {
    d: [
      person(8.5, 8.5, 3.2, 19.5, 5.7),
      'M13.2 5.5a3.2 3.2 0 0 1 .4 6.1',
      'M16 14.2c1.6.7 2.7 2.5 3 5.3',
    ],
    accent: ['M19.5 3v5.5M16.8 5.7h5.4'],
  },
  star: {
    d: ['M12 3.5l2.6 5.3 5.9.9-4.3 4.1 1 5.8L12 16.9l-5.2 2.7 1-5.8-4.3-4.1 5.9-.9z'],
  },
  users: {
    d: [
      person(9, 8, 3.5, 20, 6.5),
      'M15.3 4.4a3.5 3.5 0 0 1 0 7',
      'M17.8 14.4c2 .8 3.3 2.8 3.7 5.6',
    ],
  },
  more: { d: ['M5 12h.01M12 12h.01M19 12h.01'], strokeWidth: 3.2 },
  close: { d: ['M6 6l12 12', 'M18 6 6 18'] },
  minimize: { d: ['M5 12h14'] },
  maximize: { d: [rect(5, 5, 14, 14, 1.5)] },
  restore: { d: [rect(4.5, 8.5, 11, 11, 1.5), 'M8.5 8.5V6a1.5 1.5 0 0 1 1.5-1.5h8A1.5 1.5 0 0 1 19.5 6v8a1.5 1.5 0 0 1-1.5 1.5h-2.5'] },
  lock: { d: [rect(5, 10.5, 14, 10, 2), 'M8 10.5V7.5a4 4 0 0 1 8 0v3', 'M12 14.5v2'] },
  starFilled: {
    d: ['M12 3.5l2.6 5.3 5.9.9-4.3 4.1 1 5.8L12 16.9l-5.2 2.7 1-5.8-4.3-4.1 5.9-.9z'],
    fill: true,
  },
  clock: { d: [circle(12, 12, 9), 'M12 7v5l3.5 2'] },
  home: { d: ['M4 11 12 4.5l8 6.5', 'M6.5 9.5V19.5h11V9.5'] },
  grid: { d: [rect(4, 4, 7, 7, 1.5), rect(13, 4, 7, 7, 1.5), rect(4, 13, 7, 7, 1.5), rect(13, 13, 7, 7, 1.5)] },
  folder: {
    d: [
      'M3.5 6A1.5 1.5 0 0 1 5 4.5h4.4l2.1 2.3H19a1.5 1.5 0 0 1 1.5 1.5V18a1.5 1.5 0 0 1-1.5 1.5H5A1.5 1.5 0 0 1 3.5 18z',
      'M3.5 10h17',
    ],
  },
  logout: {
    d: ['M13.5 4.5H6A1.5 1.5 0 0 0 4.5 6v12A1.5 1.5 0 0 0 6 19.5h7.5', 'M10 12h10', 'M16.5 8.5 20 12l-3.5 3.5'],
  },
  user: { d: [circle(12, 8, 4), 'M4.5 20.5c.7-4 3.6-6.5 7.5-6.5s6.8 2.5 7.5 6.5'] },
  settings: { d: [cog(12, 12, 9.5, 7, 8), circle(12, 12, 3)] },
  mic: {
    d: ['M12 3a3 3 0 0 1 3 3v5a3 3 0 0 1-6 0V6a3 3 0 0 1 3-3z', 'M5.5 11a6.5 6.5 0 0 0 13 0', 'M12 17.5V21M9 21h6'],
  },
  flask: {
    d: [
      'M9.5 3.5h5',
      'M10.5 3.5v5.6l-5.4 9.4a1.3 1.3 0 0 0 1.1 2h11.6a1.3 1.3 0 0 0 1.1-2l-5.4-9.4V3.5',
      'M7.6 14.5h8.8',
    ],
  },
  pencil: {
    d: ['M4 20l1-4.4L15.6 5a2 2 0 0 1 2.8 0l.6.6a2 2 0 0 1 0 2.8L8.4 19z', 'M13.6 7l3.4 3.4'],
  },
  repair: {
    d: [
      'M14.8 3.8a4.6 4.6 0 0 0-4.3 6.3l-6.1 6.1a2 2 0 0 0 2.8 2.8l6.1-6.1a4.6 4.6 0 0 0 6.3-4.3l-2.8 2.8-2.8-.5-.5-2.8 2.8-2.8a4.6 4.6 0 0 0-1.5-.5z',
    ],
  },
  trash: {
    d: [
      'M4.5 7h15',
      'M9.5 7V4.5h5V7',
      'M6.5 7l.8 11.8a1.6 1.6 0 0 0 1.6 1.5h6.2a1.6 1.6 0 0 0 1.6-1.5L17.5 7',
      'M10 11v5.5M14 11v5.5',
    ],
  },
  refresh: { d: ['M19.5 12a7.5 7.5 0 1 1-2.3-5.4L19.5 9', 'M19.5 4v5h-5'] },
  info: { d: [circle(12, 12, 9.5), 'M12 11v5.5', 'M12 7.8h.01'] },
  check: { d: ['M5 12.5l4.5 4.5L19 7.5'] },
  headset: {
    d: [
      'M4.5 15v-3a7.5 7.5 0 0 1 15 0v3',
      'M4.5 14h2a1 1 0 0 1 1 1v3a1 1 0 0 1-1 1h-1a1 1 0 0 1-1-1z',
      'M19.5 14h-2a1 1 0 0 0-1 1v3a1 1 0 0 0 1 1h1a1 1 0 0 0 1-1z',
    ],
    accent: ['M19.5 18.5c0 1.4-1.1 2.5-2.5 2.5h-3'],
  },
  eye: {
    d: ['M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z', circle(12, 12, 2.8)],
  },
  eyeOff: {
    d: [
      'M9.9 5.7c.7-.1 1.4-.2 2.1-.2 6 0 9.5 6.5 9.5 6.5a16 16 0 0 1-2.3 3.1',
      'M14 14a2.8 2.8 0 0 1-4-4',
      'M6.7 6.8C4.1 8.6 2.5 12 2.5 12s3.5 6.5 9.5 6.5c1.8 0 3.4-.6 4.7-1.4',
      'M4 4l16 16',
    ],
  },
  chat: {
    d: [
      'M6.5 4h11A2.5 2.5 0 0 1 20 6.5v7a2.5 2.5 0 0 1-2.5 2.5H10.5l-4.5 3.8V16h.5A2.5 2.5 0 0 1 4 13.5v-7A2.5 2.5 0 0 1 6.5 4z',
    ],
  },
  image: {
    d: [rect(3.5, 4.5, 17, 15, 2), circle(9, 9.8, 1.6), 'M4 17.5l4.5-4.5 3.5 3.5 2.5-2.5 5.5 5'],
  },
  send: { d: ['M20.5 3.5 3.5 10.5l7 3 3 7z', 'M20.5 3.5l-10 10'] },
  block: { d: [circle(12, 12, 9), 'M5.6 5.6l12.8 12.8'] },
  volume: {
    d: ['M4 9.5h3.5L12 5.5v13l-4.5-4H4z', 'M15.5 9a4.2 4.2 0 0 1 0 6', 'M18.2 6.5a7.8 7.8 0 0 1 0 11'],
  },
  keyboard: {
    d: [
      rect(2.5, 6, 19, 12, 2),
      'M6.3 9.6h.01M9.4 9.6h.01M12.5 9.6h.01M15.6 9.6h.01M18 9.6h.01',
      'M6.3 12.3h.01M9.4 12.3h.01M12.5 12.3h.01M15.6 12.3h.01M18 12.3h.01',
      'M8 15h8',
    ],
  },
  gif: {
    d: [
      rect(2.5, 5, 19, 14, 2.2),
      'M10 9.8H7.8a1.2 1.2 0 0 0-1.2 1.2v2a1.2 1.2 0 0 0 1.2 1.2H10V12H8.7',
      'M12.5 9.8v4.4',
      'M17.8 9.8H15v4.4M15 12h2.2',
    ],
  },
  smile: { d: [circle(12, 12, 9.5), 'M8.3 14a4.3 4.3 0 0 0 7.4 0', 'M9 9.5h.01M15 9.5h.01'] },
  gamepad: {
    d: [
      'M7.6 7h8.8a4.5 4.5 0 0 1 4.4 3.6l.9 4.9a2.3 2.3 0 0 1-4 1.9L15.9 15.5H8.1l-1.8 1.9a2.3 2.3 0 0 1-4-1.9l.9-4.9A4.5 4.5 0 0 1 7.6 7z',
      'M7.6 10v3M6.1 11.5h3',
      'M15.3 10.7h.01M17.4 12.5h.01',
    ],
  },
};
