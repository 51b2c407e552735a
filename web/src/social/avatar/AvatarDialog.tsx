// The account picture dialog: the default picture, the current one, an upload that is checked
// before anything is sent, and the cropper that chooses the square everyone sees.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useStore } from 'zustand';
import { errorText } from '../../api/errors';
import { api } from '../../api/shared';
import { LauncherStore } from '../../games';
import { DialogFrame } from '../../ui';
import { DEFAULT_PICTURES } from '../../ui/portraits';
import {
  AVATAR_LIMITS,
  centredOffset,
  clampOffset,
  encodeSmallEnough,
  fileProblem,
  gifCrop,
  notLoadableText,
  sizeProblem,
  sourceSquare,
  TOO_BIG_TO_SHRINK,
  zoomAround,
  type Crop,
  type Offset,
} from './avatarRules';
import '../views/social.css';

interface Picked {
  url: string;
  w: number;
  h: number;
  file: File;
}

export async function uploadAvatar(file: Blob, crop?: Crop | null): Promise<void> {
  const answer = await api().setAvatar(file, crop ?? null);
  const me = LauncherStore.getState().me;
  if (me) LauncherStore.setState({ me: { ...me, avatarUrl: answer.avatarUrl } });
}

export async function removeAvatar(): Promise<void> {
  await api().clearAvatar();
  const me = LauncherStore.getState().me;
  if (me) LauncherStore.setState({ me: { ...me, avatarUrl: null } });
}

function loadPicture(url: string): Promise<HTMLImageElement> {
  return new Promise((ok, fail) => {
    const img = new Image();
    img.onload = () => ok(img);
    img.onerror = () => fail(new Error('not a picture'));
    img.src = url;
  });
}

export function AvatarDialog({ close }: { close: () => void }) {
  return (
    <DialogFrame title="Select an Avatar" width={730} height={600} minWidth={440} minHeight={400} resizable maximizable className="avatar-dialog" onClose={close} onMinimize={close}>
      <AvatarPicker close={close} />
    </DialogFrame>
  );
}

export function AvatarPicker({ close }: { close: () => void }) {
  const current = useStore(LauncherStore, (s) => s.me?.avatarUrl ?? null);
  const [picked, setPicked] = useState<Picked | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const input = useRef<HTMLInputElement>(null);
  const pickedRef = useRef<Picked | null>(null);
  pickedRef.current = picked;
  // Closing with a picture picked releases it too.
  useEffect(() => () => {
    if (pickedRef.current) URL.revokeObjectURL(pickedRef.current.url);
  }, []);

  const serverAction = async (action: () => Promise<void>) => {
    setBusy(true);
    setError('');
    try {
      await action();
      close();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };

  const choose = async (file: File) => {
    const problem = fileProblem(file);
    if (problem) return setError(problem);
    const url = URL.createObjectURL(file);
    try {
      const img = await loadPicture(url);
      const tooBig = sizeProblem(img.naturalWidth, img.naturalHeight);
      if (tooBig) {
        URL.revokeObjectURL(url);
        return setError(tooBig);
      }
      setError('');
      setPicked({ url, w: img.naturalWidth, h: img.naturalHeight, file });
    } catch {
      URL.revokeObjectURL(url);
      setError(notLoadableText(file));
    }
  };

  const back = () => {
    if (picked) URL.revokeObjectURL(picked.url);
    setPicked(null);
    setError('');
  };

  const save = async (offset: Offset, zoom: number) => {
    if (!picked) return;
    if (picked.file.type === 'image/gif') {
      return serverAction(() => uploadAvatar(picked.file, gifCrop(offset, picked.w, picked.h, zoom)));
    }
    setBusy(true);
    setError('');
    let blob: Blob | null = null;
    try {
      const img = await loadPicture(picked.url);
      const canvas = document.createElement('canvas');
      canvas.width = canvas.height = AVATAR_LIMITS.canvas;
      const ctx = canvas.getContext('2d');
      if (ctx) {
        const { sx, sy, side } = sourceSquare(offset, picked.w, picked.h, zoom);
        ctx.drawImage(img, sx, sy, side, side, 0, 0, AVATAR_LIMITS.canvas, AVATAR_LIMITS.canvas);
        blob = await encodeSmallEnough((type, quality) => new Promise((ok) => canvas.toBlob(ok, type, quality)));
      }
    } catch {
      blob = null;
    }
    setBusy(false);
    // Nothing is sent when no encoding fits: the server would only refuse it.
    if (!blob) return setError(TOO_BIG_TO_SHRINK);
    await serverAction(() => uploadAvatar(blob!, null));
  };

  if (picked) return <AvatarCropper picture={picked} busy={busy} error={error} onBack={back} onSave={(o, z) => void save(o, z)} />;

  return (
    <div className="avatar-picker">
      <button type="button" className="btn-orange" disabled={busy} onClick={() => input.current?.click()}>
        Upload
      </button>
      <input
        ref={input}
        type="file"
        hidden
        accept={AVATAR_LIMITS.types.join(',')}
        onChange={(e) => {
          const file = e.target.files?.[0];
          e.target.value = '';
          if (file) void choose(file);
        }}
      />
      <div className="avatar-grid">
        <button
          type="button"
          className={current ? 'avatar-tile' : 'avatar-tile selected'}
          aria-label="Default avatar"
          disabled={busy}
          onClick={() => (current ? void serverAction(removeAvatar) : close())}
        >
          <img src={DEFAULT_PICTURES.list} alt="" />
        </button>
        {current ? (
          <button type="button" className="avatar-tile selected" aria-label="Your current avatar" disabled>
            <img src={current} alt="" />
          </button>
        ) : null}
      </div>
      <p className="avatar-hint">Upload: PNG, JPEG, WebP or GIF (animated GIFs stay animated), up to 8 MB, cropped to a square next.</p>
      <p className="error-line" role={error ? 'alert' : undefined}>
        {error}
      </p>
    </div>
  );
}

export function AvatarCropper({
  picture,
  busy,
  error,
  onBack,
  onSave,
}: {
  picture: { url: string; w: number; h: number };
  busy: boolean;
  error: string;
  onBack: () => void;
  onSave: (offset: Offset, zoom: number) => void;
}) {
  const W = AVATAR_LIMITS.window;
  const { w, h } = picture;
  const [zoom, setZoom] = useState(1);
  const [offset, setOffset] = useState<Offset>(() => centredOffset(w, h));
  const scale = (W / Math.min(w, h)) * zoom;

  const drag = (e: ReactPointerEvent<HTMLDivElement>) => {
    if (e.button !== 0) return;
    e.preventDefault();
    const start = { x: e.clientX, y: e.clientY, o: offset };
    try {
      e.currentTarget.setPointerCapture(e.pointerId);
    } catch {
      // A synthetic pointer cannot be captured.
    }
    const move = (ev: PointerEvent) =>
      setOffset(clampOffset({ x: start.o.x + ev.clientX - start.x, y: start.o.y + ev.clientY - start.y }, w, h, zoom));
    const end = () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', end);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', end);
  };

  return (
    <div className="avatar-cropper">
      <h3>Crop your avatar</h3>
      <div className="crop-window" style={{ width: W, height: W }} onPointerDown={drag} data-testid="crop-window">
        <img
          src={picture.url}
          alt=""
          draggable={false}
          style={{ width: w * scale, height: h * scale, transform: `translate(${offset.x}px, ${offset.y}px)` }}
        />
        <div className="crop-ring" />
      </div>
      <label className="crop-zoom">
        Zoom
        <input
          type="range"
          aria-label="Zoom"
          min={AVATAR_LIMITS.zoomMin}
          max={AVATAR_LIMITS.zoomMax}
          step={0.01}
          value={zoom}
          onChange={(e) => {
            const next = Number(e.target.value);
            setOffset((o) => zoomAround(o, w, h, zoom, next));
            setZoom(next);
          }}
        />
      </label>
      <p className="avatar-hint">Drag the picture to move it. Everyone sees the round middle.</p>
      <p className="error-line" role={error ? 'alert' : undefined}>
        {error}
      </p>
      <div className="dialog-buttons">
        <button type="button" className="btn-grey" disabled={busy} onClick={onBack}>
          Back
        </button>
        <button type="button" className="btn-orange" disabled={busy} onClick={() => onSave(offset, zoom)}>
          {busy ? 'Saving...' : 'Save'}
        </button>
      </div>
    </div>
  );
}
