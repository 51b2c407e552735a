import { useState, type ImgHTMLAttributes, type SyntheticEvent } from 'react';

export interface FallbackImageProps extends Omit<ImgHTMLAttributes<HTMLImageElement>, 'src'> {
  src: string;
  fallback?: string | null;
}

/** A picture that shows `fallback` once when `src` fails to load; a new `src` starts over. */
export function FallbackImage({ src, fallback, onError, ...rest }: FallbackImageProps) {
  // The shown source is remembered together with the source it was chosen for, so a new
  // src resets it during render instead of one frame late.
  const [shown, setShown] = useState({ for: src, url: src });
  const current = shown.for === src ? shown.url : src;
  if (shown.for !== src) setShown({ for: src, url: src });

  const handleError = (e: SyntheticEvent<HTMLImageElement, Event>) => {
    if (fallback && current !== fallback) setShown({ for: src, url: fallback });
    onError?.(e);
  };
  return <img {...rest} src={current} onError={handleError} />;
}
