import { describe, expect, it } from 'vitest';
import {
  applyAck,
  conversationKey,
  countUnread,
  gifAddressAllowed,
  gifAttachment,
  groupMessages,
  markSendFailed,
  maskProfanity,
  mergeMessages,
  messageOrder,
  messageTimeText,
  newClientMessageId,
  originLabel,
  splitLinks,
  typingText,
  validateMessage,
  type ChatMessage,
  type GifAddressRules,
} from '.';

const MEDIA = 'https://games.example/media/';

function msg(id: string, patch: Partial<ChatMessage> = {}): ChatMessage {
  return {
    id,
    channel: 'global',
    dmPeerId: null,
    senderId: 'u-a',
    text: id,
    attachment: null,
    clientMessageId: null,
    sentAt: '2026-01-01T10:00:00.000Z',
    origin: 'launcher',
    ...patch,
  };
}

const at = (minute: number, second = 0) =>
  `2026-01-01T10:${String(minute).padStart(2, '0')}:${String(second).padStart(2, '0')}.000Z`;

describe('keys and client ids', () => {
  it.each([
    [msg('1'), 'global'],
    [msg('1', { channel: 'dm', senderId: 'me', dmPeerId: 'u-b' }), 'dm:u-b'],
    [msg('1', { channel: 'dm', senderId: 'u-b', dmPeerId: 'me' }), 'dm:u-b'],
    // A direct message of mine without its recipient names no conversation: the caller drops it.
    [msg('1', { channel: 'dm', senderId: 'me', dmPeerId: null }), 'dm:'],
  ])('conversationKey %#', (message, key) => {
    expect(conversationKey(message, 'me')).toBe(key);
  });

  it('a client id is "c", the time in base 36 and two random runs, only id characters, at most 64', () => {
    const id = newClientMessageId(() => 1_700_000_000_000, () => 0.5);
    expect(id).toBe('c' + (1_700_000_000_000).toString(36) + 'ii');
    expect(newClientMessageId()).toMatch(/^c[a-z0-9]{8,63}$/);
    expect(newClientMessageId(() => Number.MAX_SAFE_INTEGER, () => 0.123456789).length).toBeLessThanOrEqual(64);
  });
});

describe('ordering and merging', () => {
  it('orders by time, then by id; equal ids give 1', () => {
    expect(messageOrder(msg('b', { sentAt: at(1) }), msg('a', { sentAt: at(2) }))).toBe(-1);
    expect(messageOrder(msg('b'), msg('a'))).toBe(1);
    expect(messageOrder(msg('a'), msg('b'))).toBe(-1);
    expect(messageOrder(msg('a'), msg('a'))).toBe(1);
  });

  it('a server message with the client id and sender of a failed echo replaces it and clears its status', () => {
    const echo = msg('local-c1', { clientMessageId: 'c1', status: 'failed', error: 'Not sent.', text: 'hi', sentAt: at(1) });
    const server = msg('m-9', { clientMessageId: 'c1', text: 'hi', sentAt: at(2) });
    const merged = mergeMessages([echo], [server]);
    expect(merged).toEqual([server]);
    expect(merged[0]).not.toHaveProperty('status');
    expect(merged[0]).not.toHaveProperty('error');
  });

  it('another sender with the same client id, or messages without one, never pair up', () => {
    const mine = msg('local-c1', { clientMessageId: 'c1', senderId: 'me', status: 'sending' });
    const theirs = msg('m-1', { clientMessageId: 'c1', senderId: 'u-b' });
    expect(mergeMessages([mine], [theirs])).toHaveLength(2);
    const replies = [msg('r1', { sentAt: at(1) }), msg('r2', { sentAt: at(2) })];
    expect(mergeMessages([replies[0]], [replies[1]])).toEqual(replies);
  });

  it('keeps the newest `keep`; a kept id does not add to the count', () => {
    const hundred = Array.from({ length: 100 }, (_, i) => msg(`m${String(i).padStart(3, '0')}`, { sentAt: at(0, i % 60) }))
      .sort(messageOrder);
    const newest = msg('z', { sentAt: at(5) });
    const merged = mergeMessages(hundred, [newest], 100);
    expect(merged).toHaveLength(100);
    expect(merged[0]).toBe(hundred[1]);
    expect(merged[99]).toBe(newest);
    expect(mergeMessages(hundred, [{ ...hundred[50], text: 'edited' }], 100)).toHaveLength(100);
  });

  it('an ack settles only messages still sending, and resorts by the server time', () => {
    const list = [
      msg('local-c1', { clientMessageId: 'c1', status: 'sending', sentAt: at(9) }),
      msg('m-2', { sentAt: at(5) }),
      msg('local-c2', { clientMessageId: 'c2', status: 'failed', error: 'x', sentAt: at(1) }),
    ];
    const acked = applyAck(list, { clientMessageId: 'c1', id: 'm-1', sentAt: at(3) });
    expect(acked.map((m) => m.id)).toEqual(['local-c2', 'm-1', 'm-2']);
    expect(acked[1]).not.toHaveProperty('status');
    expect(applyAck(list, { clientMessageId: 'c2', id: 'm-3', sentAt: at(4) })[0].status).toBe('failed');
  });

  it('a send fails only while sending; an empty client id changes nothing', () => {
    const list = [msg('local-c1', { clientMessageId: 'c1', status: 'sending' }), msg('m-1', { clientMessageId: 'c1' })];
    const failed = markSendFailed(list, 'c1', 'Not connected.');
    expect(failed[0]).toMatchObject({ status: 'failed', error: 'Not connected.' });
    expect(failed[1]).toBe(list[1]);
    expect(markSendFailed(failed, 'c1', 'later')[0].error).toBe('Not connected.');
    expect(markSendFailed(list, '', 'x')).toEqual(list);
  });

  it.each([
    ['after the marker', 'm2', 1],
    ['without a marker', undefined, 2],
    ['with a marker that scrolled out of the list', 'gone', 2],
  ])('countUnread %s', (_, lastRead, count) => {
    const list = [msg('m1', { senderId: 'u-b' }), msg('m2', { senderId: 'me' }), msg('m3', { senderId: 'u-b' })];
    expect(countUnread(list, 'me', lastRead)).toBe(count);
  });
});

describe('validateMessage', () => {
  const gif = { kind: 'gif' as const, url: 'https://static1.klipy.com/a.gif', previewUrl: 'https://static1.klipy.com/b.gif' };
  const picture = { kind: 'gif' as const, url: MEDIA + 'uploads/x.png', previewUrl: MEDIA + 'uploads/x.png' };
  it.each([
    ['200 code points with blanks around', 'global', { text: `  ${'a'.repeat(200)}  ` }, null],
    ['201 code points', 'global', { text: 'a'.repeat(201) }, 'A message is at most 200 characters.'],
    ['200 emoji (400 units)', 'global', { text: '😀'.repeat(200) }, null],
    ['201 emoji', 'dm', { text: '😀'.repeat(201) }, 'A message is at most 200 characters.'],
    ['blank without attachment', 'dm', { text: '   ' }, 'Write something first.'],
    ['blank with a GIF in global', 'global', { text: ' ', attachment: gif }, null],
    ['a picture under the media base in global, whatever it declares', 'global', { text: '', attachment: picture }, 'Images can only be sent in direct messages.'],
    ['a picture in a direct message', 'dm', { text: '', attachment: picture }, null],
    ['too long wins over the picture rule', 'global', { text: 'a'.repeat(201), attachment: picture }, 'A message is at most 200 characters.'],
  ] as const)('%s', (_, channel, message, error) => {
    expect(validateMessage(channel, message, MEDIA)).toBe(error);
  });
});

describe('GIF addresses', () => {
  const production: GifAddressRules = { domain: 'klipy.com', standInOrigin: null };
  const loopback: GifAddressRules = { domain: '127.0.0.1', standInOrigin: 'http://127.0.0.1:47805' };
  it.each([
    ['https://static.klipy.com/a/b.gif', true],
    ['https://static12.klipy.com/ii/x.gif?w=200', true],
    ['https://static1.klipy.com/', false],
    ['http://static1.klipy.com/a.gif', false],
    ['https://media.klipy.com/a.gif', false],
    ['https://staticx.klipy.com/a.gif', false],
    ['https://a.static1.klipy.com/a.gif', false],
    ['https://static1.klipy.com.evil.example/x.gif', false],
    ['https://evil.example/static1.klipy.com/x.gif', false],
    ['https://evil.example/?https://static1.klipy.com/x.gif', false],
    ['https://static1.klipy.com:8443/a.gif', false],
    ['https://user@static1.klipy.com/a.gif', false],
    ['https://static1.klipy.com/a b.gif', false],
    ['https://static1.klipy.com/a\tb.gif', false],
    ['https://static1.klipy.com/a\u007fb.gif', false],
    ['https://static1.klipy.com/a\u00a0b.gif', false],
    [' https://static1.klipy.com/a.gif', false],
    ['https://STATIC1.klipy.com/a.gif', false],
    // The pattern refuses blanks and controls only: what the parser would re-encode passes as given.
    ['https://static1.klipy.com/café/été.gif', true],
    ['https://static1.klipy.com/caf%C3%A9.gif', true],
    ['https://static1.klipy.com/a|b[1]^{x}.gif', true],
    ['https://static1.klipy.com/a.gif#top', true],
    ['https://static1.klipy.com', false],
    ['https://static1.klipy.com?x=1', false],
    ['https://static1.klipy.com./a.gif', false],
    ['https://static1.klipy.com@evil.example/a.gif', false],
    ['https://static1.klipy.com\\@evil.example/a.gif', false],
    ['https://static1.klipy.com/a\u2028b.gif', false],
    ['https://static1.klipy.com/a\nb.gif', false],
    ['javascript:alert(1)', false],
    ['', false],
  ])('production %j: %s', (address, ok) => {
    expect(gifAddressAllowed(address, production)).toBe(ok);
  });

  it.each([
    ['http://127.0.0.1:47805/media/gifs/trend-1-sm.gif', true],
    ['http://127.0.0.1:47806/media/gifs/x.gif', false],
    ['http://127.0.0.2/http://127.0.0.1:47805/media/gifs/x.gif', false],
    ['http://127.0.0.1:47805/media/gifs/a b.gif', false],
    ['http://127.0.0.1:47805/media/gifs/é.gif', true],
    ['http://127.0.0.1:478050/media/gifs/x.gif', false],
    ['http://127.0.0.1:47805', false],
    ['http://127.0.0.1:47805/', false],
  ])('loopback %j: %s', (address, ok) => {
    expect(gifAddressAllowed(address, loopback)).toBe(ok);
  });

  it('gifAttachment needs both addresses to pass, unless the caller vouches for them', () => {
    const good = 'https://static1.klipy.com/a.gif';
    expect(gifAttachment(good, good, false, production)).toEqual({ kind: 'gif', url: good, previewUrl: good });
    expect(gifAttachment(good, 'https://evil.example/a.gif', false, production)).toBeNull();
    expect(gifAttachment('data:image/svg+xml,x', 'data:image/svg+xml,y', true, production)).toMatchObject({ kind: 'gif' });
  });
});

describe('text', () => {
  it.each([
    ['BASTARDS!', '********!'],
    ['what the fuckers said', 'what the ******* said'],
    ['FuCkInG great', '******* great'],
    ['Dickens and shitty stay', 'Dickens and shitty stay'],
    ['shit_head', 'shit_head'],
    ['(shit)', '(****)'],
  ])('maskProfanity(%j)', (text, masked) => {
    expect(maskProfanity(text)).toBe(masked);
  });

  it.each([
    ['', []],
    ['no links', [{ t: 'text', v: 'no links' }]],
    [
      'see (https://a.example/x).',
      [
        { t: 'text', v: 'see (' },
        { t: 'link', v: 'https://a.example/x' },
        { t: 'text', v: ').' },
      ],
    ],
    ['http://a.example stays text', [{ t: 'text', v: 'http://a.example stays text' }]],
    [
      'https://a.example/"><img>',
      [
        { t: 'link', v: 'https://a.example/' },
        { t: 'text', v: '"><img>' },
      ],
    ],
    [
      'two https://a.example, https://b.example!',
      [
        { t: 'text', v: 'two ' },
        { t: 'link', v: 'https://a.example' },
        { t: 'text', v: ', ' },
        { t: 'link', v: 'https://b.example' },
        { t: 'text', v: '!' },
      ],
    ],
  ])('splitLinks(%j)', (text, pieces) => {
    expect(splitLinks(text)).toEqual(pieces);
  });

  it('origin labels name only the two games', () => {
    expect(originLabel('cf1')).toEqual({ game: 'cf1', label: 'Sent from Cairnfall 1' });
    expect(originLabel('brackenmoor')?.label).toBe('Sent from Brackenmoor');
    for (const other of ['', 'launcher', 'constructor', undefined]) expect(originLabel(other)).toBeNull();
  });

  it('groups split at another sender, another game, or a gap over five minutes between neighbours', () => {
    const list = [
      msg('1', { sentAt: at(0) }),
      msg('2', { sentAt: at(4) }),
      msg('3', { sentAt: at(8) }),
      msg('4', { sentAt: at(14) }),
      msg('5', { sentAt: at(15), origin: undefined }),
      msg('6', { sentAt: at(16), origin: 'cf1' }),
      msg('7', { sentAt: at(17), senderId: 'u-b', origin: 'cf1' }),
    ];
    const groups = groupMessages(list);
    expect(groups.map((g) => g.items.map((m) => m.id))).toEqual([['1', '2', '3'], ['4', '5'], ['6'], ['7']]);
    expect(groups[2]).toMatchObject({ origin: 'cf1', sentAt: at(16), senderId: 'u-a' });
  });

  it.each([
    [[], ''],
    [['Ann'], 'Ann is typing...'],
    [['Ann', 'Bo'], 'Ann and Bo are typing...'],
    [['Ann', 'Bo', 'Cy'], 'Several people are typing...'],
  ])('typingText(%j)', (names, text) => {
    expect(typingText(names)).toBe(text);
  });
});

describe('messageTimeText', () => {
  const local = (y: number, mo: number, d: number, h: number, mi: number) => new Date(y, mo, d, h, mi).toISOString();
  const now = new Date(2026, 2, 15, 9, 30).getTime();
  it.each([
    [local(2026, 2, 15, 0, 0), '00:00'],
    [local(2026, 2, 15, 9, 5), '09:05'],
    [local(2026, 2, 14, 23, 59), 'Yesterday 23:59'],
    [local(2026, 2, 14, 0, 0), 'Yesterday 00:00'],
    [local(2026, 2, 13, 23, 59), '13 Mar 23:59'],
    [local(2026, 0, 3, 7, 8), '3 Jan 07:08'],
    [local(2026, 2, 16, 8, 0), '08:00'],
  ])('%s', (sentAt, text) => {
    expect(messageTimeText(sentAt, now)).toBe(text);
  });
});
