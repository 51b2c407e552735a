import { describe, expect, it } from 'vitest';
import { installGlobalGuards, isBlockedKey } from './guards';
import { roleFromQuery } from './roles';
import { ContextMenuStore } from '../ui/ContextMenuStore';

describe('roleFromQuery', () => {
  it.each([
    ['', { kind: 'main' }],
    ['?chat', { kind: 'chat' }],
    ['?chat=', { kind: 'chat' }],
    ['?chat&fw=friends', { kind: 'friendWidget', widget: 'friends' }],
    ['?fw=addFriend', { kind: 'friendWidget', widget: 'addFriend' }],
    ['?fw=sentRequests', { kind: 'friendWidget', widget: 'sentRequests' }],
    ['?fw=settings', { kind: 'main' }],
    ['?fw=settings&chat', { kind: 'chat' }],
    ['?signedin', { kind: 'main' }],
  ])('%j is %j', (search, role) => {
    expect(roleFromQuery(search)).toEqual(role);
  });
});

const key = (k: string, mods: Partial<{ ctrl: boolean; shift: boolean; alt: boolean; meta: boolean }> = {}) => ({
  key: k,
  ctrlKey: !!mods.ctrl,
  shiftKey: !!mods.shift,
  altKey: !!mods.alt,
  metaKey: !!mods.meta,
});

describe('isBlockedKey', () => {
  it.each([
    ['Ctrl+F', key('f', { ctrl: true }), true],
    ['Ctrl+Shift+I', key('I', { ctrl: true, shift: true }), true],
    ['Ctrl+R', key('r', { ctrl: true }), true],
    ['Ctrl+Shift+R', key('R', { ctrl: true, shift: true }), true],
    ['Meta+P', key('p', { meta: true }), true],
    ['Ctrl+=', key('=', { ctrl: true }), true],
    ['Ctrl+0', key('0', { ctrl: true }), true],
    ['F5', key('F5'), true],
    ['Alt+F12', key('F12', { alt: true }), true],
    ['F3', key('F3'), true],
    ['Ctrl+Alt+F', key('f', { ctrl: true, alt: true }), false],
    ['Ctrl+Shift+F', key('F', { ctrl: true, shift: true }), false],
    ['Ctrl+C', key('c', { ctrl: true }), false],
    ['Ctrl+A', key('a', { ctrl: true }), false],
    ['Ctrl+V', key('v', { ctrl: true }), false],
    ['Ctrl+Z', key('z', { ctrl: true }), false],
    ['plain f', key('f'), false],
    ['F11', key('F11'), false],
  ])('%s blocked: %s', (_name, e, blocked) => {
    expect(isBlockedKey(e)).toBe(blocked);
  });
});

describe('installGlobalGuards', () => {
  installGlobalGuards();

  it('suppresses the browser menu everywhere and offers the text-field menu only in text fields', () => {
    const box = document.createElement('input');
    box.type = 'checkbox';
    const pass = document.createElement('input');
    pass.type = 'password';
    document.body.append(box, pass);
    const click = (el: Element) => {
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: 5, clientY: 6 });
      el.dispatchEvent(e);
      return e.defaultPrevented;
    };
    expect(click(box)).toBe(true);
    expect(ContextMenuStore.getState().open).toBe(false);
    expect(click(pass)).toBe(true);
    const { open, items } = ContextMenuStore.getState();
    expect(open).toBe(true);
    expect(items.map((i) => ('label' in i ? [i.label, !!i.disabled] : '-'))).toEqual([
      ['Cut', true],
      ['Copy', true],
      ['Paste', false],
      '-',
      ['Select All', false],
    ]);
  });

  it('stops blocked keys before the page sees them and prevents Ctrl+wheel zoom', () => {
    const reached: string[] = [];
    document.addEventListener('keydown', (e) => reached.push(e.key));
    for (const k of [key('f', { ctrl: true }), key('F5'), key('c', { ctrl: true })]) {
      document.body.dispatchEvent(new KeyboardEvent('keydown', { ...k, bubbles: true, cancelable: true }));
    }
    expect(reached).toEqual(['c']);
    const zoom = new WheelEvent('wheel', { ctrlKey: true, bubbles: true, cancelable: true, deltaY: -100 });
    const scroll = new WheelEvent('wheel', { bubbles: true, cancelable: true, deltaY: -100 });
    document.body.dispatchEvent(zoom);
    document.body.dispatchEvent(scroll);
    expect([zoom.defaultPrevented, scroll.defaultPrevented]).toEqual([true, false]);
  });
});
