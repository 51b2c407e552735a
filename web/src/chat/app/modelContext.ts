import { createContext, useContext } from 'react';
import { useStore } from 'zustand';
import type { SearchGifs } from '../gif/gifClient';
import type { ChatWindowModel, ChatWindowState } from './windowModel';

export interface ChatWindowEnv {
  model: ChatWindowModel;
  inShell: boolean;
  /** Whether the chat window's link list lets it open this address (outside the shell: all). */
  linkAllowed(url: string): boolean;
  openLink(url: string): void;
  copyText(text: string): void;
  gifs: { available: boolean; search: SearchGifs; trusted: boolean };
  now(): number;
}

export const ChatEnvContext = createContext<ChatWindowEnv | null>(null);

export function useChatEnv(): ChatWindowEnv {
  const env = useContext(ChatEnvContext);
  if (!env) throw new Error('chat views need their window');
  return env;
}

export function useChatWindow<T>(selector: (s: ChatWindowState) => T): T {
  return useStore(useChatEnv().model.store, selector);
}
