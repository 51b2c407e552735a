// The main window's side of the pop-out windows themselves: one opener per kind that reveals the
// window when it exists and makes it otherwise, centred on the main window's monitor, and that
// lowers the kind's flag when the window goes.
import { listen } from '../../shell/event';
import type { MonitorInfo, WindowOptions } from '../../shell/injected';
import { createWindow, currentMonitor, getWindow } from '../../shell/window';
import { widgetInfo, type FriendWidgetKind } from './protocol';

/** A window that neither appears nor fails within this long counts as failed. */
export const CREATE_TIMEOUT_MS = 15_000;

export interface PopoutOpener {
  open(kind: FriendWidgetKind, focus: boolean): Promise<void>;
  close(kind: FriendWidgetKind): Promise<void>;
}

const ignore = () => {};

/** Where a window of this size sits centred on a monitor's work area (device pixels). */
export function centredOn(monitor: MonitorInfo, width: number, height: number): { x: number; y: number } {
  const scale = monitor.scaleFactor > 0 ? monitor.scaleFactor : 1;
  const area = monitor.workArea;
  return {
    x: Math.round(area.position.x + (area.size.width - width * scale) / 2),
    y: Math.round(area.position.y + (area.size.height - height * scale) / 2),
  };
}

/** Host events carry no source; one that claims to come from a window is some page's. */
function onHostEvent<T>(event: string, handler: (payload: T) => void): Promise<() => void> {
  return listen<T>(event, (e) => {
    if (e.source === undefined || e.source === '') handler(e.payload);
  });
}

/** The main window's opener (the shell's window interface is its own). */
export function createPopoutOpener(closedByWindow: (kind: FriendWidgetKind) => void): PopoutOpener {
  const creating = new Map<FriendWidgetKind, Promise<void>>();

  async function reveal(label: string, focus: boolean): Promise<void> {
    const win = await getWindow(label).catch(() => null);
    if (!win) return;
    await win.unminimize().catch(ignore);
    await win.show().catch(ignore);
    if (focus) await win.setFocus().catch(ignore);
  }

  async function placement(width: number, height: number): Promise<Partial<WindowOptions>> {
    try {
      // The caller is the main window: its monitor.
      const monitor = await currentMonitor();
      if (monitor) return centredOn(monitor, width, height);
    } catch {
      // No monitor to ask: the shell centres it.
    }
    return { center: true };
  }

  async function create(kind: FriendWidgetKind, focus: boolean): Promise<void> {
    const info = widgetInfo(kind);
    const label = info.label;
    let settle: (error: string | null) => void = ignore;
    const answered = new Promise<string | null>((ok) => (settle = ok));
    const stops = await Promise.all([
      onHostEvent<{ label: string }>('window-created', (p) => {
        if (p?.label === label) settle(null);
      }),
      onHostEvent<{ label: string; error: string }>('window-error', (p) => {
        if (p?.label === label) settle(String(p.error ?? 'the window could not be made'));
      }),
    ]);
    const timer = setTimeout(() => settle('the window did not appear'), CREATE_TIMEOUT_MS);
    try {
      const options: WindowOptions = {
        url: `index.html?fw=${kind}`,
        title: `${info.title} - Tarnwick`,
        width: info.width,
        height: info.height,
        minWidth: info.minWidth,
        minHeight: info.minHeight,
        resizable: info.resizable,
        maximizable: info.maximizable,
        decorations: false,
        focus,
        ...(await placement(info.width, info.height)),
      };
      await createWindow(label, options);
      const error = await answered;
      if (error !== null) throw error;
    } finally {
      clearTimeout(timer);
      for (const stop of stops) stop();
    }
    const stopDestroyed = await onHostEvent<{ label: string }>('window-destroyed', (p) => {
      if (p?.label !== label) return;
      stopDestroyed();
      closedByWindow(kind);
    });
  }

  async function openOnce(kind: FriendWidgetKind, focus: boolean): Promise<void> {
    const label = widgetInfo(kind).label;
    const existing = await getWindow(label).catch(() => null);
    if (existing) return reveal(label, focus);
    await create(kind, focus);
  }

  return {
    async open(kind, focus) {
      const running = creating.get(kind);
      if (running) {
        await running.catch(ignore);
        if (focus) await reveal(widgetInfo(kind).label, true);
        return;
      }
      const job = openOnce(kind, focus);
      creating.set(kind, job);
      try {
        await job;
      } catch (error) {
        console.warn('pop-out window not opened:', error);
        closedByWindow(kind);
      } finally {
        creating.delete(kind);
      }
    },
    async close(kind) {
      const win = await getWindow(widgetInfo(kind).label).catch(() => null);
      await win?.close().catch(ignore);
    },
  };
}
