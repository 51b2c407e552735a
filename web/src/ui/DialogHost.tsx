import { useEffect, type MouseEvent, type ReactNode } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { DialogStore, useDialogStore, type DialogId } from './DialogStore';
import { Icon } from './Icon';
import './ui.css';

/** What the host shows for a dialog id; the dialogs themselves live with their features. */
export interface DialogView {
  render: (target: string | null, close: () => void) => ReactNode;
  /** Shows nothing while the store has no target. */
  needsTarget?: boolean;
}

const views = new Map<DialogId, DialogView>();

/** The id a dialog gives its heading, so the modal box is named by it. */
export const MODAL_HEADING_ID = 'modal-heading';

/** Makes `DialogHost` show `view` for `id` (the feature that owns the dialog calls this once). */
export function registerDialogView(id: DialogId, view: DialogView): void {
  views.set(id, view);
}

const close = () => DialogStore.getState().close();

/** Shows the main window's one open dialog, by its id in `DialogStore`. */
export function DialogHost() {
  const { open, target } = useDialogStore(useShallow((s) => ({ open: s.open, target: s.target })));

  useEffect(() => {
    if (!open) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === 'Escape') close();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [open]);

  if (!open) return null;
  const view = views.get(open);
  if (view?.needsTarget && target === null) return null;
  const content = view?.render(target, close) ?? null;

  // The picture picker brings its own movable frame.
  if (open === 'avatar') return <>{content}</>;

  const onBackdropDown = (e: MouseEvent<HTMLDivElement>) => {
    if (e.target === e.currentTarget) close();
  };
  return (
    <div className="modal-backdrop" onMouseDown={onBackdropDown}>
      <div className={`modal modal-${open}`} role="dialog" aria-modal="true" aria-labelledby={MODAL_HEADING_ID}>
        <button type="button" className="modal-close" aria-label="Close" title="Close" onClick={close}>
          <Icon name="close" size={16} />
        </button>
        {content}
      </div>
    </div>
  );
}
