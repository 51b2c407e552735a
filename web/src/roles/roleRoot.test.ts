import { describe, expect, it } from 'vitest';
import { startRoleEarly } from './RoleRoot';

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
    await settle();
    expect(main.messages).toEqual([{ from: 'win', t: 'hello', focused: expect.any(Boolean) }]);
    main.close();
  });
});
