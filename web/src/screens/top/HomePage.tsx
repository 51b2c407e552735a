// The home page: a welcome line and a tile per game.
import { useStore } from 'zustand';
import { LauncherStore } from '../../games';
import { presentationOf } from '../../links/catalog';
import { cssBackground } from '../game/cssPicture';

export function HomePage() {
  const games = useStore(LauncherStore, (s) => s.games);
  const name = useStore(LauncherStore, (s) => s.me?.displayName ?? '');
  return (
    <div className="home-page rise-in">
      <h1 className="home-welcome">Welcome back, {name}</h1>
      <h2 className="section-title">Your games</h2>
      <div className="home-tiles">
        {games.map((g) => {
          const p = presentationOf(g);
          return (
            <button
              key={g.id}
              type="button"
              className="home-tile"
              aria-label={g.name}
              style={{ backgroundImage: cssBackground(p.sideArt), backgroundPosition: p.artPosition }}
              onClick={() => LauncherStore.getState().navigate('game', g.id)}
            >
              <span className="tile-shade" />
              {p.logo ? <img src={p.logo} alt="" className="tile-logo" /> : null}
            </button>
          );
        })}
      </div>
    </div>
  );
}
