// The GIF picker above the composer: trending at once, a search 350 ms after the last key, pages,
// and only the newest answer counts.
import { useEffect, useRef, useState } from 'react';
import { Icon } from '../../ui';
import { GIF_QUERY_MAX, GIF_SEARCH_DEBOUNCE_MS, type GifItem, type SearchGifs } from './gifClient';

export interface GifPickerProps {
  userId: string;
  available: boolean;
  search: SearchGifs;
  onPick(item: GifItem): void;
  onClose(): void;
}

export function GifPicker({ userId, available, search, onPick, onClose }: GifPickerProps) {
  const [query, setQuery] = useState('');
  const [items, setItems] = useState<GifItem[]>([]);
  const [page, setPage] = useState(1);
  const [hasNext, setHasNext] = useState(false);
  const [loading, setLoading] = useState(false);
  const [note, setNote] = useState('');
  const counter = useRef(0);
  const input = useRef<HTMLInputElement>(null);
  const queryNow = useRef(query);
  queryNow.current = query;

  const load = useRef(async (q: string, p: number) => {
    const mine = ++counter.current;
    setLoading(true);
    setNote('');
    try {
      const answer = await search(q, p, userId);
      if (mine !== counter.current) return;
      setItems((old) => (p === 1 ? answer.items : [...old, ...answer.items]));
      setHasNext(answer.hasNext);
      setPage(p);
      if (p === 1 && answer.items.length === 0) {
        setNote(queryNow.current !== '' ? 'No GIFs found for that.' : 'No GIFs to show right now.');
      }
    } catch {
      if (mine === counter.current) setNote('Could not reach the GIF service. Try again in a moment.');
    } finally {
      if (mine === counter.current) setLoading(false);
    }
  });

  useEffect(() => {
    if (!available) return;
    const timer = setTimeout(() => void load.current(query, 1), query ? GIF_SEARCH_DEBOUNCE_MS : 0);
    return () => clearTimeout(timer);
  }, [query, available]);

  useEffect(() => {
    input.current?.focus();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      onClose();
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [onClose]);

  return (
    <div className="gif-picker" role="dialog" aria-label="Choose a GIF">
      <div className="gif-head">
        <Icon name="search" size={15} />
        <input
          ref={input}
          className="gif-search"
          value={query}
          maxLength={GIF_QUERY_MAX}
          placeholder="Search KLIPY"
          aria-label="Search KLIPY"
          disabled={!available}
          onChange={(e) => setQuery(e.target.value)}
        />
        <button type="button" className="gif-close" aria-label="Close GIF picker" title="Close GIF picker" onClick={onClose}>
          <Icon name="close" size={14} />
        </button>
      </div>
      {available ? (
        <div className="gif-body">
          <div className="gif-grid">
            {items.map((item) => (
              <button key={item.id} type="button" className="gif-tile" title={item.title} onClick={() => onPick(item)}>
                <img src={item.previewUrl} alt={item.title || 'GIF'} loading="lazy" width={item.width} height={item.height} />
              </button>
            ))}
          </div>
          {note ? <div className="gif-note">{note}</div> : null}
          {loading ? <div className="gif-loading">Loading...</div> : null}
          {!loading && hasNext ? (
            <button type="button" className="btn-grey gif-more" onClick={() => void load.current(query, page + 1)}>
              Load more
            </button>
          ) : null}
        </div>
      ) : (
        <div className="gif-note gif-off">GIFs are not available in this build of Tarnwick.</div>
      )}
      <div className="gif-foot">Powered by KLIPY</div>
    </div>
  );
}
