import { describe, expect, it } from 'vitest';
import { gamePresentation, presentationOf } from './catalog';
import { chatLink, gameLink, isIdle, parseDeepLink, requestsLink, waitsForSignIn } from './deepLinks';

describe('parseDeepLink', () => {
  it.each([
    ['  TARNWICK://Chat/Global  ', { kind: 'chat', peer: null }],
    ['tarnwick://chat', { kind: 'chat', peer: null }],
    ['tarnwick://chat/UserA_9', { kind: 'chat', peer: 'UserA_9' }],
    ['tarnwick://chat//UserA/', { kind: 'chat', peer: 'UserA' }],
    ['tarnwick://friends/Requests', { kind: 'requests' }],
    ['tarnwick://game/brackenmoor', { kind: 'game', game: 'brackenmoor' }],
    ['tarnwick://open', { kind: 'open' }],
    ['tarnwick://open/', { kind: 'open' }],
    ['tarnwick://game/cf1.beta', null],
    ['tarnwick://friends/requests/extra', null],
    ['tarnwick://open/now', null],
    ['tarnwick://', null],
    ['tarnwick://game', null],
    ['tarnwick://chat/a?b=1', null],
    ['tarnwick://settings', null],
    ['https://games.example/game/cf1', null],
  ])('%j gives %j', (text, target) => {
    expect(parseDeepLink(text)).toEqual(target);
  });

  it('a link over 200 characters gives null even with valid pieces', () => {
    const link = 'tarnwick://chat/' + 'a'.repeat(64);
    const padded = link + '/'.repeat(201 - link.length);
    expect(padded).toHaveLength(201);
    expect(parseDeepLink(padded)).toBeNull();
    expect(parseDeepLink(padded.slice(0, 200))).toEqual({ kind: 'chat', peer: 'a'.repeat(64) });
  });
});

describe('building links', () => {
  it('falls back when an id does not fit', () => {
    expect(chatLink('a'.repeat(65))).toBe('tarnwick://chat');
    expect(chatLink('u-1')).toBe('tarnwick://chat/u-1');
    expect(chatLink(null)).toBe('tarnwick://chat');
    expect(gameLink('cf1.beta')).toBe('tarnwick://open');
    expect(gameLink('cf1')).toBe('tarnwick://game/cf1');
    expect(requestsLink()).toBe('tarnwick://friends/requests');
    expect(parseDeepLink(requestsLink())).toEqual({ kind: 'requests' });
  });

  it('only "open" can run before sign-in; idle starts at ten minutes', () => {
    expect(waitsForSignIn({ kind: 'open' })).toBe(false);
    expect(waitsForSignIn({ kind: 'requests' })).toBe(true);
    expect(isIdle(599_999)).toBe(false);
    expect(isIdle(600_000)).toBe(true);
  });
});

describe('presentationOf', () => {
  it('a version line looks like its game; an unknown game is made from the server art', () => {
    expect(presentationOf({ id: 'cf1.launch' })).toBe(gamePresentation.cf1);
    expect(presentationOf({ id: 'cf1.beta' })).toBe(gamePresentation['cf1.beta']);
    expect(presentationOf({ id: 'ashfall', art: { icon: 'i.png', hero: 'h.png' } })).toEqual({
      id: 'ashfall',
      icon: 'i.png',
      logo: 'i.png',
      sideArt: 'h.png',
      artPosition: '0% 0%',
      tint: '#f07e0f',
      region: 'Europe',
      links: [],
    });
    expect(presentationOf({ id: '.x' }).tint).toBe('#f07e0f');
    // A server id that names an inherited member of a plain object is still an unknown game.
    for (const id of ['constructor', 'toString.beta']) expect(presentationOf({ id }).id).toBe(id);
  });
});
