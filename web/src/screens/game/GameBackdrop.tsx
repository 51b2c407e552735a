// The side art behind the game page's main column: one layer per distinct picture of every game
// and version line, so a change of the shown record cross-fades from one to the next.
import { useEffect, useState } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { LauncherStore } from '../../games';
import { lineGame, MAIN_TRACK } from '../../games/rules/versionLines';
import { presentationOf } from '../../links/catalog';
import { cssBackground } from './cssPicture';
import { useShownRecord } from './shownRecord';

function ArtLayer({ art, position, shown }: { art: string; position: string; shown: boolean }) {
  // One frame after it is created, so a new layer fades in rather than appearing. Its picture is
  // asked for then too: the window's first frame shows none of the layers, and a picture that
  // arrives before a frame is built (an SVG as a document of its own) ahead of it.
  const [armed, setArmed] = useState(false);
  useEffect(() => {
    const frame = requestAnimationFrame(() => setArmed(true));
    return () => cancelAnimationFrame(frame);
  }, []);
  return <div className={shown && armed ? 'backdrop-art on' : 'backdrop-art'} style={{ backgroundImage: armed ? cssBackground(art) : undefined, backgroundPosition: position }} />;
}

export function GameBackdrop() {
  const { games, versions } = useStore(LauncherStore, useShallow((s) => ({ games: s.games, versions: s.versions })));
  const shown = useShownRecord();
  const pairs = new Map<string, { art: string; position: string }>();
  const add = (p: { sideArt: string; artPosition: string }) => {
    if (p.sideArt) pairs.set(`${p.sideArt}|${p.artPosition}`, { art: p.sideArt, position: p.artPosition });
  };
  for (const g of games) {
    add(presentationOf(g));
    for (const line of Object.hasOwn(versions, g.id) ? versions[g.id] : []) {
      if (line && line.id !== MAIN_TRACK) add(presentationOf(lineGame(g, line)));
    }
  }
  const current = shown ? presentationOf(shown.record) : null;
  const currentKey = current ? `${current.sideArt}|${current.artPosition}` : '';
  return (
    <div className="game-backdrop" aria-hidden="true">
      {[...pairs.entries()].map(([key, p]) => (
        <ArtLayer key={key} art={p.art} position={p.position} shown={key === currentKey} />
      ))}
      <div className="backdrop-shade" />
    </div>
  );
}
