// "Add a Friend" and "Sent Friend Requests": the views of the two dialog-like pop-outs. Both act
// through the social store, which in a pop-out window relays to the main window.
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { LauncherStore } from '../../games';
import { Avatar, Icon } from '../../ui';
import logo from '../art/tarnwick-mark.svg';
import { filterByName, mutualFriendsText, namePart, sentText } from '../friendRules';
import { SocialStore } from '../index';
import type { AddFriendResult, FriendOfFriendEntry } from '../socialStore';
import './social.css';

const FALLBACK_GAME_NAMES: Record<string, string> = { cf1: 'Cairnfall', brackenmoor: 'Brackenmoor' };

type EntryState = { busy?: boolean; sent?: boolean; error?: string };

export function AddFriendView() {
  const { fof, fofTotal } = useStore(SocialStore, useShallow((s) => ({ fof: s.fof, fofTotal: s.fofTotal })));
  const [text, setText] = useState('');
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState<AddFriendResult | null>(null);
  const [filter, setFilter] = useState('');
  const [groupOpen, setGroupOpen] = useState(false);
  const [entries, setEntries] = useState<Record<string, EntryState>>({});
  const [added, setAdded] = useState<FriendOfFriendEntry[]>([]);
  const field = useRef<HTMLInputElement>(null);

  useEffect(() => {
    void SocialStore.getState().loadFof();
    field.current?.focus();
  }, []);

  const shake = () => {
    const el = field.current;
    if (!el) return;
    el.classList.remove('is-shaking');
    void el.offsetWidth;
    el.classList.add('is-shaking');
  };

  const disabled = text.trim() === '' || busy;
  const send = async (e?: FormEvent) => {
    e?.preventDefault();
    if (disabled) return;
    setBusy(true);
    const r = await SocialStore.getState().addFriend(text);
    setBusy(false);
    setResult(r);
    if (r.ok) setText('');
    else shake();
  };

  const patch = (id: string, p: EntryState) => setEntries((all) => ({ ...all, [id]: { ...(Object.hasOwn(all, id) ? all[id] : {}), ...p } }));
  const add = async (entry: FriendOfFriendEntry) => {
    patch(entry.userId, { busy: true, error: undefined });
    const r = await SocialStore.getState().addFriend(entry.playerTag);
    if (r.ok) {
      setAdded((list) => (list.some((a) => a.userId === entry.userId) ? list : [...list, entry]));
      patch(entry.userId, { busy: false, sent: true });
    } else {
      patch(entry.userId, { busy: false, error: r.message });
    }
  };

  const all = [...fof, ...added.filter((a) => !fof.some((f) => f.userId === a.userId))];
  const sorted = all
    .map((e, i) => ({ e, i }))
    .sort((a, b) => b.e.mutualFriends - a.e.mutualFriends || a.i - b.i)
    .map(({ e }) => e);
  const shown = filterByName(sorted, filter);
  const count = Math.max(fofTotal, all.length);

  return (
    <div className="add-friend-view">
      <div className="af-tabs" role="tablist">
        <div className="af-tab" role="tab" aria-selected="true">
          <img src={logo} alt="" className="af-logo" /> Tarnwick
        </div>
      </div>
      <form className="af-form" onSubmit={(e) => void send(e)}>
        <input
          ref={field}
          className={result && !result.ok ? 'af-field has-error' : 'af-field'}
          placeholder="PlayerTag"
          aria-label="PlayerTag"
          spellCheck={false}
          autoComplete="off"
          autoCorrect="off"
          autoCapitalize="off"
          value={text}
          onChange={(e) => {
            setText(e.target.value);
            setResult(null);
          }}
          onAnimationEnd={(e) => e.currentTarget.classList.remove('is-shaking')}
        />
        <button type="submit" className="btn-orange" disabled={disabled}>
          Send Request
        </button>
      </form>
      {result ? (
        <p className={result.ok ? 'af-status' : 'af-status error-line'} role={result.ok ? 'status' : 'alert'}>
          {result.message}
        </p>
      ) : null}
      <h3 className="af-heading">Suggested friends</h3>
      <div className="af-filter">
        <Icon name="search" size={14} />
        <input
          type="search"
          style={{ paddingLeft: 30 }}
          placeholder="Filter"
          aria-label="Filter suggested friends"
          value={filter}
          onChange={(e) => {
            setFilter(e.target.value);
            if (e.target.value.trim() !== '') setGroupOpen(true);
          }}
        />
      </div>
      <button type="button" className="fp-group-head af-group" aria-expanded={groupOpen} onClick={() => setGroupOpen((o) => !o)}>
        <Icon name={groupOpen ? 'caretDown' : 'caretRight'} size={10} />
        <span> Friends of Friends ({count})</span>
      </button>
      {groupOpen ? (
        <div className="af-list">
          {shown.length === 0 ? (
            <p className="af-empty">{all.length === 0 ? 'No suggestions right now.' : 'Nobody matches that filter.'}</p>
          ) : (
            shown.map((entry) => {
              const st = Object.hasOwn(entries, entry.userId) ? entries[entry.userId] : {};
              const name = namePart(entry.playerTag);
              return (
                <div className="af-row" key={entry.userId} data-user={entry.userId}>
                  <Avatar icon={entry.avatarUrl} size={32} variant="profile" />
                  <div className="af-row-text">
                    <div className="af-name">{name}</div>
                    <div className={st.error ? 'af-sub error-line' : 'af-sub'}>{st.error ?? mutualFriendsText(entry.mutualFriends)}</div>
                  </div>
                  {st.sent ? (
                    <span className="af-sent">
                      <Icon name="check" size={14} /> Sent
                    </span>
                  ) : (
                    <button type="button" className="btn-grey af-add" aria-label={`Add ${name}`} disabled={!!st.busy} onClick={() => void add(entry)}>
                      Add
                    </button>
                  )}
                </div>
              );
            })
          )}
        </div>
      ) : null}
    </div>
  );
}

export function SentRequestsView() {
  const outgoing = useStore(SocialStore, (s) => s.requests.outgoing);
  const games = useStore(LauncherStore, (s) => s.games);
  const [rows, setRows] = useState<Record<string, { busy?: boolean; error?: string }>>({});
  const gameName = (id: string) => games.find((g) => g.id === id)?.name ?? (Object.hasOwn(FALLBACK_GAME_NAMES, id) ? FALLBACK_GAME_NAMES[id] : null);
  const cancel = async (id: string) => {
    setRows((r) => ({ ...r, [id]: { busy: true } }));
    try {
      await SocialStore.getState().cancel(id);
      setRows((r) => ({ ...r, [id]: {} }));
    } catch {
      setRows((r) => ({ ...r, [id]: { error: 'Could not cancel it, try again.' } }));
    }
  };
  if (outgoing.length === 0) return <p className="sr-empty">You have no friend requests waiting for an answer.</p>;
  return (
    <div className="sent-requests-view">
      {outgoing.map((r) => {
        const st = Object.hasOwn(rows, r.id) ? rows[r.id] : {};
        return (
          <div className="sr-row" key={r.id} data-request={r.id}>
            <Avatar icon={r.avatarUrl} size={28} variant="profile" />
            <div className="sr-text">
              <div className="sr-tag">{r.playerTag}</div>
              <div className={st.error ? 'sr-sub error-line' : 'sr-sub'}>{st.error ?? sentText(r.createdAt, r.source, gameName)}</div>
            </div>
            <button type="button" className="btn-grey sr-cancel" disabled={!!st.busy} onClick={() => void cancel(r.id)}>
              Cancel
            </button>
          </div>
        );
      })}
    </div>
  );
}
