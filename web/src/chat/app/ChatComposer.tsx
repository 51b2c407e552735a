// The text box with its counter, the GIF picker and, in direct conversations, pictures.
import { useEffect, useLayoutEffect, useRef, useState, type ClipboardEvent, type KeyboardEvent } from 'react';
import { Icon, Popover } from '../../ui';
import { GifPicker } from '../gif/GifPicker';
import type { GifItem } from '../gif/gifClient';
import { CHAT_MAX_CHARS, codePointCount, gifAttachment, peerOfKey, TOO_LONG_TEXT, validateMessage } from '../rules';
import { MAX_PICTURE_BYTES } from '../window/dataUrl';
import { useChatEnv, useChatWindow } from './modelContext';

export const COMPOSER_MAX_HEIGHT_PX = 96;
export const COUNTER_FROM = 120;
export const PICTURE_TYPES = ['image/png', 'image/jpeg', 'image/webp', 'image/gif'];

/** What stops a picture before any upload, or nothing. */
export function pictureProblem(file: { type: string; size: number }): string | null {
  if (!PICTURE_TYPES.includes(file.type)) return 'Use a PNG, JPEG, WebP or GIF picture.';
  if (file.size > MAX_PICTURE_BYTES) return 'Pictures can be at most 8 MB.';
  return null;
}

export function ChatComposer({ activeKey }: { activeKey: string }) {
  const { model, gifs } = useChatEnv();
  const me = useChatWindow((s) => s.snap?.me ?? '');
  const dm = peerOfKey(activeKey) !== null;
  const [text, setText] = useState('');
  const [note, setNote] = useState('');
  const [picking, setPicking] = useState(false);
  const [uploading, setUploading] = useState(false);
  const box = useRef<HTMLTextAreaElement>(null);
  const file = useRef<HTMLInputElement>(null);
  const count = codePointCount(text);

  useEffect(() => {
    setText('');
    setNote('');
    setPicking(false);
    box.current?.focus();
  }, [activeKey]);

  // One row, growing with the text up to its most.
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    el.style.height = 'auto';
    el.style.height = `${Math.min(el.scrollHeight, COMPOSER_MAX_HEIGHT_PX)}px`;
  }, [text]);

  async function sendText() {
    if (count > CHAT_MAX_CHARS) {
      setNote(TOO_LONG_TEXT);
      return;
    }
    const invalid = validateMessage(dm ? 'dm' : 'global', { text });
    if (invalid) {
      setNote(invalid);
      return;
    }
    const sent = text;
    const error = await model.send(activeKey, { text: sent });
    if (error) setNote(error);
    else {
      setText((now) => (now === sent ? '' : now));
      setNote('');
    }
  }

  async function sendPicture(picture: File) {
    const problem = pictureProblem(picture);
    if (problem) {
      setNote(problem);
      return;
    }
    setUploading(true);
    setNote('Uploading picture...');
    try {
      setNote((await model.sendImage(activeKey, picture)) ?? '');
    } finally {
      setUploading(false);
    }
  }

  async function pickGif(item: GifItem) {
    setPicking(false);
    const attachment = gifAttachment(item.url, item.previewUrl, gifs.trusted);
    if (!attachment) {
      setNote('That GIF cannot be sent.');
      return;
    }
    const error = await model.send(activeKey, { text: '', attachment });
    if (error) setNote(error);
  }

  const onKeyDown = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
      e.preventDefault();
      void sendText();
    }
  };

  const onPaste = (e: ClipboardEvent<HTMLTextAreaElement>) => {
    if (!dm) return;
    const picture = Array.from(e.clipboardData?.files ?? []).find((f) => f.type.startsWith('image/'));
    if (!picture) return;
    e.preventDefault();
    void sendPicture(picture);
  };

  return (
    <div className="chat-composer">
      <Popover show={picking}>
        <div className="gif-pop">
          <GifPicker userId={me} available={gifs.available} search={gifs.search} onPick={(item) => void pickGif(item)} onClose={() => setPicking(false)} />
        </div>
      </Popover>
      {note ? (
        <div className="chat-note" role="status">
          {note}
        </div>
      ) : null}
      <div className="chat-compose-row">
        {dm ? (
          <>
            <button
              type="button"
              className="chat-tool"
              aria-label="Send a picture"
              title="Send a picture"
              disabled={uploading}
              onClick={() => file.current?.click()}
            >
              <Icon name="image" size={18} />
            </button>
            <input
              ref={file}
              type="file"
              hidden
              accept="image/png,image/jpeg,image/webp,image/gif"
              onChange={(e) => {
                const chosen = e.target.files?.[0];
                e.target.value = '';
                if (chosen) void sendPicture(chosen);
              }}
            />
          </>
        ) : (
          <span className="chat-tool-slot" />
        )}
        <button
          type="button"
          className={`chat-tool${picking ? ' active' : ''}`}
          aria-label="Send a GIF"
          title="Send a GIF"
          onClick={() => setPicking((p) => !p)}
        >
          <Icon name="gif" size={18} />
        </button>
        <textarea
          ref={box}
          className="chat-input"
          rows={1}
          value={text}
          placeholder={dm ? 'Type a message...' : 'Message everyone...'}
          aria-label={dm ? 'Type a message...' : 'Message everyone...'}
          onChange={(e) => {
            setText(e.target.value);
            setNote('');
            model.noteTyping(activeKey);
          }}
          onKeyDown={onKeyDown}
          onPaste={onPaste}
        />
        {count >= COUNTER_FROM ? (
          <span className={`chat-counter${count > CHAT_MAX_CHARS ? ' over' : ''}`}>
            {count}/{CHAT_MAX_CHARS}
          </span>
        ) : null}
      </div>
    </div>
  );
}
