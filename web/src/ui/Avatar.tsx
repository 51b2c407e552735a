import { useState } from 'react';
import { FallbackImage } from './FallbackImage';
import { DEFAULT_PICTURES, type AvatarVariant } from './portraits';
import './ui.css';

export interface AvatarProps {
  /** The player's picture; none shows the variant's default picture. */
  icon?: string | null;
  /** Presence class of the dot ("online", "away", "busy", "offline", ...); "none" draws no dot. */
  presence?: string;
  size?: number;
  /** A game picture the avatar can morph into. */
  gameIcon?: string | null;
  gameFallback?: string | null;
  morph?: boolean;
  variant?: AvatarVariant;
}

/** The circular player picture with its presence dot and optional game picture. */
export function Avatar({
  icon,
  presence = 'none',
  size = 32,
  gameIcon,
  gameFallback,
  morph = false,
  variant = 'list',
}: AvatarProps) {
  const [loaded, setLoaded] = useState<string | null>(null);
  // A player picture that fails stays failed (no stand-in), but the browser's broken-picture
  // mark is not shown: the empty circle is.
  const [broken, setBroken] = useState<string | null>(null);
  // Loaded belongs to the game picture it was reported for; when that goes away, it clears.
  const gameLoaded = !!gameIcon && loaded === gameIcon;
  if (!gameIcon && loaded !== null) setLoaded(null);

  let cls = 'avatar';
  if (gameIcon) cls += ' morphable';
  if (morph && gameIcon && gameLoaded) cls += ' morphed';

  const base = icon
    ? { src: icon, className: broken === icon ? 'av-img av-broken' : 'av-img' }
    : { src: DEFAULT_PICTURES[variant], className: `av-img av-default av-default-${variant}` };

  return (
    <div className={cls} style={{ width: size, height: size }}>
      <img
        className={base.className}
        src={base.src}
        alt=""
        draggable={false}
        onError={icon ? () => setBroken(icon) : undefined}
      />
      {gameIcon ? (
        <FallbackImage
          className="av-game"
          src={gameIcon}
          fallback={gameFallback}
          alt=""
          draggable={false}
          onLoad={() => setLoaded(gameIcon)}
        />
      ) : null}
      {presence !== 'none' ? <span className={`pres ${presence}`} /> : null}
    </div>
  );
}
