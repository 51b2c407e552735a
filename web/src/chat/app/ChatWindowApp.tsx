// What the "chat" window shows: its own title strip and buttons, then the chat once the main
// window has sent its first snapshot.
import { useEffect } from 'react';
import { traceMark } from '../../common/traceMark';
import { inShell } from '../../shell/env';
import { currentWindow } from '../../shell/window';
import { DRAG_REGION_ATTR } from '../../styles/dragRegions';
import { Icon } from '../../ui';
import { saveChatBounds } from '../window/placement';
import { ChatLayout } from './ChatLayout';
import { chatWindowEnv } from './instance';
import { ChatEnvContext, useChatWindow, type ChatWindowEnv } from './modelContext';
import './chat.css';

// On the timeline once this window's own code has arrived and run.
traceMark('tw-chat-code');

function windowButton(op: 'minimize' | 'toggleMaximize' | 'close') {
  return () => {
    if (!inShell) {
      if (op === 'close') window.close();
      return;
    }
    const w = currentWindow();
    void (op === 'minimize' ? w.minimize() : op === 'toggleMaximize' ? w.toggleMaximize() : w.close()).catch(() => {});
  };
}

function startBoundsSaving(): () => void {
  if (!inShell) return () => {};
  const w = currentWindow();
  return saveChatBounds(
    {
      onMoved: (h) => w.onMoved(h),
      onResized: (h) => w.onResized(h),
      async facts() {
        const [position, size, scale, minimized, maximized] = await Promise.all([
          w.outerPosition(),
          w.innerSize(),
          w.scaleFactor(),
          w.isMinimized(),
          w.isMaximized(),
        ]);
        return { x: position.x, y: position.y, width: size.width, height: size.height, scale, minimized, maximized };
      },
    },
    localStorage,
  );
}

function ChatFrame() {
  const ready = useChatWindow((s) => s.snap !== null);
  return (
    <div className="chat-window" data-window="chat">
      <div className="chat-strip" {...{ [DRAG_REGION_ATTR]: '' }} />
      <div className="chat-controls">
        <button type="button" className="chat-ctl" aria-label="Minimize" title="Minimize" onClick={windowButton('minimize')}>
          <Icon name="minimize" size={14} />
        </button>
        <button type="button" className="chat-ctl" aria-label="Maximize" title="Maximize" onClick={windowButton('toggleMaximize')}>
          <Icon name="maximize" size={14} />
        </button>
        <button type="button" className="chat-ctl chat-ctl-close" aria-label="Close" title="Close" onClick={windowButton('close')}>
          <Icon name="close" size={14} />
        </button>
      </div>
      {ready ? <ChatLayout /> : <div className="chat-connecting">Connecting to Tarnwick...</div>}
    </div>
  );
}

export function ChatWindowApp({ env }: { env?: ChatWindowEnv }) {
  const chosen = env ?? chatWindowEnv();
  useEffect(() => startBoundsSaving(), []);
  return (
    <ChatEnvContext.Provider value={chosen}>
      <ChatFrame />
    </ChatEnvContext.Provider>
  );
}
