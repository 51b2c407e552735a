import { ICONS } from './iconPaths';

export interface IconProps {
  name: string;
  size?: number;
  strokeWidth?: number;
  className?: string;
}

/** A line icon by name, stroked in the current text colour; unknown names draw nothing. */
export function Icon({ name, size = 16, strokeWidth = 1.8, className }: IconProps) {
  const drawing = Object.hasOwn(ICONS, name) ? ICONS[name] : undefined;
  const classes = `ic ic-${name}${className ? ' ' + className : ''}`;
  const filled = drawing?.fill === true;
  return (
    <svg
      className={classes}
      width={size}
      height={size}
      viewBox="0 0 24 24"
      fill={filled ? 'currentColor' : 'none'}
      stroke={filled ? 'none' : 'currentColor'}
      strokeWidth={drawing?.strokeWidth ?? strokeWidth}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {drawing ? (
        <>
          {drawing.d.map((d, i) => (
            <path key={i} d={d} />
          ))}
          {drawing.accent?.map((d, i) => (
            <path key={`a${i}`} className="ic-accent" d={d} />
          ))}
        </>
      ) : (
        <path d="" />
      )}
    </svg>
  );
}
