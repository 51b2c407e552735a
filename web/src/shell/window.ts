// The current window and the other windows of the program, by label.
import { requireShell } from './env';
import type { MonitorInfo, ShellEvent, Unlisten, WindowOptions } from './injected';

export type { MonitorInfo, WindowOptions };
export type ResizeEdge = 'n' | 's' | 'e' | 'w' | 'ne' | 'nw' | 'se' | 'sw';
export interface Position {
  x: number;
  y: number;
}
export interface Size {
  width: number;
  height: number;
}

export class ShellWindow {
  constructor(readonly label: string) {}

  private async op<T = void>(name: string, args: Record<string, unknown> = {}): Promise<T> {
    return requireShell().op<T>(`window.${name}`, { label: this.label, ...args });
  }

  show() { return this.op('show'); }
  hide() { return this.op('hide'); }
  setFocus() { return this.op('focus'); }
  unminimize() { return this.op('unminimize'); }
  minimize() { return this.op('minimize'); }
  toggleMaximize() { return this.op('toggle_maximize'); }
  /** A close request: the host may veto it (the main window hides to the tray). */
  close() { return this.op('close'); }
  destroy() { return this.op('destroy'); }
  startDragging() { return this.op('start_dragging'); }
  startResizeDragging(edge: ResizeEdge) { return this.op('start_resize_dragging', { edge }); }
  requestUserAttention(critical = false) { return this.op('request_user_attention', { critical }); }
  setTitle(title: string) { return this.op('set_title', { title }); }
  setPosition(position: Position) { return this.op('set_position', { ...position }); }
  setSize(size: Size) { return this.op('set_size', { ...size }); }

  isMaximized() { return this.op<boolean>('is_maximized'); }
  isMinimized() { return this.op<boolean>('is_minimized'); }
  isVisible() { return this.op<boolean>('is_visible'); }
  isFocused() { return this.op<boolean>('is_focused'); }
  isDecorated() { return this.op<boolean>('is_decorated'); }
  isResizable() { return this.op<boolean>('is_resizable'); }
  innerPosition() { return this.op<Position>('inner_position'); }
  outerPosition() { return this.op<Position>('outer_position'); }
  innerSize() { return this.op<Size>('inner_size'); }
  outerSize() { return this.op<Size>('outer_size'); }
  scaleFactor() { return this.op<number>('scale_factor'); }
  title() { return this.op<string>('title'); }

  onMoved(handler: (p: Position) => void): Promise<Unlisten> {
    return this.onOwn<Position & { label: string }>('window-moved', (p) => handler({ x: p.x, y: p.y }));
  }
  onResized(handler: (s: Size) => void): Promise<Unlisten> {
    return this.onOwn<Size & { label: string }>('window-resized', (s) => handler({ width: s.width, height: s.height }));
  }
  onFocusChanged(handler: (focused: boolean) => void): Promise<Unlisten> {
    return this.onOwn<{ label: string; focused: boolean }>('window-focus', (f) => handler(f.focused));
  }
  onDestroyed(handler: () => void): Promise<Unlisten> {
    return this.onOwn('window-destroyed', () => handler());
  }

  // Window events go to every window; each handle only hears its own.
  private async onOwn<T extends { label: string }>(event: string, handler: (payload: T) => void): Promise<Unlisten> {
    return requireShell().listen<T>(event, (e: ShellEvent<T>) => {
      // Window events come from the host alone; a page's emit of the same name carries a source.
      if (e.source) return;
      if (e.payload && e.payload.label === this.label) handler(e.payload);
    });
  }
}

export function currentWindow(): ShellWindow {
  return new ShellWindow(requireShell().label);
}

export async function getWindow(label: string): Promise<ShellWindow | null> {
  const exists = await requireShell().op<boolean>('window.exists', { label });
  return exists ? new ShellWindow(label) : null;
}

export async function allWindows(): Promise<ShellWindow[]> {
  const labels = await requireShell().op<string[]>('window.labels');
  return labels.map((label) => new ShellWindow(label));
}

/** Rejects when a window with that label already exists. */
export async function createWindow(label: string, options: WindowOptions): Promise<ShellWindow> {
  await requireShell().op('window.create', { label, ...options });
  return new ShellWindow(label);
}

export async function availableMonitors(): Promise<MonitorInfo[]> {
  return requireShell().op<MonitorInfo[]>('window.available_monitors');
}
export async function currentMonitor(): Promise<MonitorInfo | null> {
  return requireShell().op<MonitorInfo | null>('window.current_monitor');
}
export async function primaryMonitor(): Promise<MonitorInfo | null> {
  return requireShell().op<MonitorInfo | null>('window.primary_monitor');
}
