// The chat window's page-wide objects: its model over the window channel, and the GIF search.
import { chatLinkAllowed, openLink } from '../../auth/linkPolicy';
import { GIF_API_BASE, GIF_API_KEY, GIF_CUSTOMER_PREFIX } from '../../config/services';
import { inShell } from '../../shell/env';
import { fetch as shellFetch } from '../../shell/http';
import { injectedShell } from '../../shell/injected';
import { currentWindow } from '../../shell/window';
import { createGifSearch, gifsAvailable } from '../gif/gifClient';
import { windowChannel } from '../window/channel';
import type { ChatWindowEnv } from './modelContext';
import { createChatWindowModel } from './windowModel';

function readDataUrl(file: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === 'string' ? resolve(reader.result) : reject(new Error('no text')));
    reader.onerror = () => reject(reader.error);
    reader.readAsDataURL(file);
  });
}

let env: ChatWindowEnv | null = null;

/** Made once per chat window, on first use. */
export function chatWindowEnv(): ChatWindowEnv {
  if (env) return env;
  const model = createChatWindowModel({
    channel: windowChannel(injectedShell()),
    hasFocus: () => document.hasFocus(),
    onFocusChange(listener) {
      const on = () => listener(true);
      const off = () => listener(false);
      window.addEventListener('focus', on);
      window.addEventListener('blur', off);
      return () => {
        window.removeEventListener('focus', on);
        window.removeEventListener('blur', off);
      };
    },
    onUnload(listener) {
      window.addEventListener('pagehide', listener);
      return () => window.removeEventListener('pagehide', listener);
    },
    closeSelf: () => {
      if (inShell) void currentWindow().close().catch(() => {});
      else window.close();
    },
    readDataUrl,
  });
  env = {
    model,
    inShell,
    linkAllowed: (url) => !inShell || chatLinkAllowed(url),
    openLink: (url) => void openLink(url, 'chat'),
    copyText: (text) => void navigator.clipboard?.writeText(text).catch(() => {}),
    gifs: {
      available: gifsAvailable(inShell, GIF_API_KEY),
      trusted: !inShell,
      search: createGifSearch({
        inShell,
        base: GIF_API_BASE,
        key: GIF_API_KEY,
        customerPrefix: GIF_CUSTOMER_PREFIX,
        fetcher: (address, init) => (inShell ? shellFetch(address, init) : globalThis.fetch(address, init).then((r) => ({ status: r.status, text: () => r.text() }))),
      }),
    },
    now: Date.now,
  };
  return env;
}
