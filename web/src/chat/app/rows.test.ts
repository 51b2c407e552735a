import { describe, expect, it } from 'vitest';
import { chatMessage } from '../store/testing';
import type { ChatMessage } from '../rules';
import { sameMessage } from './rows';

// Every snapshot brings new objects: a row is drawn again only when what it shows changed.
describe('sameMessage', () => {
  const base = chatMessage('m1', { clientMessageId: 'c1', attachment: { kind: 'gif', url: 'https://a/x.gif', previewUrl: 'https://a/s.gif' } });
  const cases: Array<[string, Partial<ChatMessage>, boolean]> = [
    ['a copy of the same message', {}, true],
    ['the acknowledgement gave it its server id', { id: 'server-1' }, false],
    ['its send failed', { status: 'failed', error: 'Could not send.' }, false],
    ['it is still sending', { status: 'sending' }, false],
    ['its text changed', { text: 'edited' }, false],
    ['its time changed', { sentAt: '2026-01-01T10:00:01.000Z' }, false],
    ['its picture was removed', { attachment: { ...base.attachment!, removed: true } }, false],
    ['its picture has another address', { attachment: { ...base.attachment!, url: 'https://a/y.gif' } }, false],
    ['it lost its picture', { attachment: null }, false],
  ];
  it.each(cases)('%s', (_, patch, same) => {
    const copy: ChatMessage = { ...JSON.parse(JSON.stringify(base)), ...patch };
    expect(sameMessage(base, copy)).toBe(same);
  });
});
