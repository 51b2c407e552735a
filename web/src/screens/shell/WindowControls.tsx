// The frameless main window's minimise, maximise/restore and close buttons, top right above
// everything. Outside the desktop shell they do nothing.
import { useEffect, useState } from 'react';
import { inShell } from '../../shell/env';
import { Icon } from '../../ui/Icon';

type WindowModule = typeof import('../../shell/window');
let windowModule: Promise<WindowModule> | null = null;
// Loaded the first time a control needs it.
const loadWindow = () => (windowModule ??= import('../../shell/window'));

async function onWindow(op: (w: ReturnType<WindowModule['currentWindow']>) => Promise<unknown>): Promise<void> {
  if (!inShell) return;
  try {
    const { currentWindow } = await loadWindow();
    await op(currentWindow());
  } catch (error) {
    console.warn('window control failed:', error);
  }
}

function startsMaximized(): boolean {
  return !inShell && typeof location !== 'undefined' && new URLSearchParams(location.search).has('maximized');
}

export function WindowControls() {
  const [maximized, setMaximized] = useState(startsMaximized);

  useEffect(() => {
    if (!inShell) return;
    let gone = false;
    let unlisten: (() => void) | null = null;
    void loadWindow().then(({ currentWindow }) => {
      if (gone) return;
      const win = currentWindow();
      const read = () =>
        win.isMaximized().then(
          (v) => !gone && setMaximized(v === true),
          () => !gone && setMaximized(false),
        );
      void read();
      win.onResized(() => void read()).then(
        (stop) => {
          // The controls went away before the subscription was made.
          if (gone) stop();
          else unlisten = stop;
        },
        () => {},
      );
    });
    return () => {
      gone = true;
      unlisten?.();
    };
  }, []);

  const maxLabel = maximized ? 'Restore' : 'Maximize';
  return (
    <div className="window-controls">
      <button type="button" aria-label="Minimize" title="Minimize" onClick={() => void onWindow((w) => w.minimize())}>
        <Icon name="minimize" size={13} />
      </button>
      <button type="button" aria-label={maxLabel} title={maxLabel} onClick={() => void onWindow((w) => w.toggleMaximize())}>
        <Icon name={maximized ? 'restore' : 'maximize'} size={13} />
      </button>
      <button type="button" className="close" aria-label="Close" title="Close" onClick={() => void onWindow((w) => w.close())}>
        <Icon name="close" size={13} />
      </button>
    </div>
  );
}
