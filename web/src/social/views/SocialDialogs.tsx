// The friend dialogs of the main window: the note, removing or blocking a friend, Real ID, and
// the block list. Each is the content of the modal box that the dialog host draws.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useStore } from 'zustand';
import { ApiError, errorText } from '../../api/errors';
import { api } from '../../api/shared';
import type { Friend } from '../../api/records';
import { Avatar } from '../../ui';
import { registerDialogView } from '../../ui/DialogHost';
import { NOTE_MAX } from '../friendNotes';
import { namePart, realIdErrorText, realIdRequestsOf, SOMETHING_WRONG } from '../friendRules';
import { FriendNotesStore, SocialStore } from '../index';
import { AvatarDialog } from '../avatar/AvatarDialog';
import { ErrorLine } from './controls';

function useFriend(userId: string | null): Friend | undefined {
  return useStore(SocialStore, (s) => (userId ? s.friends.find((f) => f.userId === userId) : undefined));
}

export function FriendNoteDialog({ userId, close }: { userId: string; close: () => void }) {
  const friend = useFriend(userId);
  const current = useStore(FriendNotesStore, (s) => (Object.hasOwn(s.notes, userId) ? s.notes[userId] : ''));
  const [text, setText] = useState(current);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => area.current?.focus(), []);
  if (!friend) return null;
  const save = async () => {
    if (busy) return;
    setBusy(true);
    setError(null);
    try {
      await FriendNotesStore.getState().set(userId, text);
      close();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      void save();
    }
  };
  return (
    <div className="social-dialog note-dialog">
      <h2>Set Friend Note</h2>
      <textarea
        ref={area}
        maxLength={NOTE_MAX}
        aria-label="Friend note"
        placeholder={`Enter a note for ${namePart(friend.playerTag)}`}
        value={text}
        rows={3}
        onChange={(e) => setText(e.target.value)}
        onKeyDown={onKey}
      />
      <ErrorLine text={error} />
      <div className="dialog-buttons">
        <button type="button" className="btn-grey" onClick={close}>
          Cancel
        </button>
        <button type="button" className="btn-orange" disabled={busy} onClick={() => void save()}>
          Set Note
        </button>
      </div>
    </div>
  );
}

export function FriendRemoveDialog({ userId, kind, close }: { userId: string; kind: 'remove' | 'block'; close: () => void }) {
  const friend = useFriend(userId);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  if (!friend) return null;
  const name = namePart(friend.playerTag);
  const act = async () => {
    setBusy(true);
    setError(null);
    try {
      await (kind === 'remove' ? SocialStore.getState().remove(userId) : SocialStore.getState().block(userId));
      close();
    } catch (e) {
      setError(errorText(e));
      setBusy(false);
    }
  };
  return (
    <div className="social-dialog">
      <h2>{kind === 'remove' ? 'Remove Friend' : 'Block Player'}</h2>
      {kind === 'remove' ? (
        <p>
          Remove <b>{name}</b> from your friends?
        </p>
      ) : (
        <p>
          Block <b>{name}</b>? They are removed from your friends and cannot send you requests.
        </p>
      )}
      <ErrorLine text={error} />
      <div className="dialog-buttons">
        <button type="button" className="btn-grey" onClick={close}>
          Cancel
        </button>
        <button type="button" className="btn-orange" disabled={busy} onClick={() => void act()}>
          {kind === 'remove' ? 'Remove' : 'Block'}
        </button>
      </div>
    </div>
  );
}

export function RealIdDialog({ userId, kind, close }: { userId: string; kind: 'upgrade' | 'remove'; close: () => void }) {
  const friend = useFriend(userId);
  const requests = useStore(SocialStore, (s) => s.requests);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [sent, setSent] = useState(false);
  const done = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    if (sent) done.current?.focus();
  }, [sent]);
  if (!friend) return null;
  const name = namePart(friend.playerTag);
  const asked = !!realIdRequestsOf(userId, requests).incoming;
  if (sent) {
    return (
      <div className="social-dialog">
        <h2>Real ID Friend</h2>
        <p>Real ID request sent. {name} must accept.</p>
        <div className="dialog-buttons">
          <button ref={done} type="button" className="btn-orange" onClick={close}>
            Done
          </button>
        </div>
      </div>
    );
  }
  const act = async () => {
    setBusy(true);
    setError(null);
    try {
      if (kind === 'remove') {
        await SocialStore.getState().realIdRemove(userId);
        close();
        return;
      }
      const answer = await SocialStore.getState().realIdRequest(userId);
      if (answer?.status === 'accepted') close();
      else setSent(true);
    } catch (e) {
      setError(e instanceof ApiError ? realIdErrorText(e, name, kind) : SOMETHING_WRONG);
    } finally {
      setBusy(false);
    }
  };
  const [heading, body, action] =
    kind === 'remove'
      ? ['Remove Real ID', <>Stop being Real ID friends with <b>{name}</b>? You stay PlayerTag friends; neither of you sees the other’s real name any more.</>, 'Remove Real ID']
      : asked
        ? ['Accept Real ID Request', <>Real ID friends see each other’s real names. <b>{name}</b> already asked, so you become Real ID friends at once.</>, 'Accept']
        : ['Upgrade to Real ID Friend', <>Real ID friends see each other’s real names. <b>{name}</b> must accept.</>, 'Send Request'];
  return (
    <div className="social-dialog">
      <h2>{heading}</h2>
      <p>{body}</p>
      <ErrorLine text={error} />
      <div className="dialog-buttons">
        <button type="button" className="btn-grey" onClick={close}>
          Cancel
        </button>
        <button type="button" className="btn-orange" disabled={busy} onClick={() => void act()}>
          {action}
        </button>
      </div>
    </div>
  );
}

interface Blocked {
  userId: string;
  name: string;
  picture: string | null;
}

export function BlockListDialog({ close }: { close: () => void }) {
  const [entries, setEntries] = useState<Blocked[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const live = useRef(true);
  const load = async () => {
    try {
      const blocked = await api().blocks();
      const ids = (Array.isArray(blocked) ? blocked : []).map((b) => b.userId).filter((id) => typeof id === 'string');
      const cards = await api()
        .players(ids)
        .catch(() => []);
      if (!live.current) return;
      setEntries(
        ids.map((id) => {
          const card = cards.find((c) => c.userId === id);
          return { userId: id, name: card?.playerTag ?? 'Blocked player', picture: card?.avatarUrl ?? null };
        }),
      );
      setError(null);
    } catch (e) {
      if (!live.current) return;
      setError(errorText(e));
      setEntries([]);
    }
  };
  useEffect(() => {
    live.current = true;
    void load();
    return () => {
      live.current = false;
    };
  }, []);
  const unblock = async (id: string) => {
    await api()
      .unblock(id)
      .catch(() => {});
    await load();
  };
  return (
    <div className="social-dialog block-list">
      <h2>Block List</h2>
      <ErrorLine text={error} />
      {entries === null ? (
        <p className="pw-muted">Loading...</p>
      ) : entries.length === 0 ? (
        <p className="pw-muted">You have not blocked anyone.</p>
      ) : (
        <div className="block-rows">
          {entries.map((e) => (
            <div key={e.userId} className="block-row">
              <Avatar icon={e.picture} size={28} />
              <span className="block-name">{e.name}</span>
              <button type="button" className="btn-grey" onClick={() => void unblock(e.userId)}>
                Unblock
              </button>
            </div>
          ))}
        </div>
      )}
      <div className="dialog-buttons">
        <button type="button" className="btn-orange" onClick={close}>
          Done
        </button>
      </div>
    </div>
  );
}

let registered = false;

/** Makes the dialog host show the social dialogs by their ids (once per page). */
export function registerSocialDialogs(): void {
  if (registered) return;
  registered = true;
  registerDialogView('friendNote', { needsTarget: true, render: (t, close) => <FriendNoteDialog userId={t!} close={close} /> });
  registerDialogView('friendRemove', { needsTarget: true, render: (t, close) => <FriendRemoveDialog userId={t!} kind="remove" close={close} /> });
  registerDialogView('friendBlock', { needsTarget: true, render: (t, close) => <FriendRemoveDialog userId={t!} kind="block" close={close} /> });
  registerDialogView('realIdUpgrade', { needsTarget: true, render: (t, close) => <RealIdDialog userId={t!} kind="upgrade" close={close} /> });
  registerDialogView('realIdRemove', { needsTarget: true, render: (t, close) => <RealIdDialog userId={t!} kind="remove" close={close} /> });
  registerDialogView('blockList', { render: (_t, close) => <BlockListDialog close={close} /> });
  registerDialogView('avatar', { render: (_t, close) => <AvatarDialog close={close} /> });
}
