import { describe, expect, it, vi } from 'vitest';
import { startRoleEarly } from './RoleRoot';
import { UNTIL_HANG } from '../testing/waits';

function heard(): { messages: unknown[]; close(): void } {
  const channel = new BroadcastChannel('tw-chat-window');
  const messages: unknown[] = [];
  channel.onmessage = (e) => messages.push(e.data);
  return { messages, close: () => channel.close() };
}

const settle = () => new Promise((done) => setTimeout(done, 50));

describe('startRoleEarly', () => {
  it('the chat window says hello before its root is made; the other roles say nothing', async () => {
    const main = heard();
    await startRoleEarly({ kind: 'main' });
    await startRoleEarly({ kind: 'friendWidget', widget: 'friends' });
    await settle();
    expect(main.messages).toEqual([]);
    await startRoleEarly({ kind: 'chat' });
    // The hello is waited for, not a timer: under load a timer can come before a message sent
    // ahead of it. Anything the other roles had said would have come first.
    await vi.waitFor(() => expect(main.messages).not.toEqual([]), UNTIL_HANG);
    expect(main.messages).toEqual([{ from: 'win', t: 'hello', focused: expect.any(Boolean) }]);
    main.close();
  });
});
