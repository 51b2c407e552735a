import { afterEach, describe, expect, it } from 'vitest';
import { DialogStore } from './DialogStore';
import { ContextMenuStore } from './ContextMenuStore';
import type { MenuItem } from './menuItem';
import { prefsStore } from '../prefs/store';

afterEach(() => {
  DialogStore.getState().close();
  ContextMenuStore.setState({ open: false, x: 0, y: 0, items: [] });
});

const { show: showContextMenu, close: closeContextMenu } = ContextMenuStore.getState();
const isContextMenuOpen = () => ContextMenuStore.getState().open;

describe('DialogStore', () => {
  it('stores a missing target as null and replaces an open dialog', () => {
    const { show } = DialogStore.getState();
    show('install', 'cf1.beta');
    expect(DialogStore.getState()).toMatchObject({ open: 'install', target: 'cf1.beta' });
    show('tour');
    expect(DialogStore.getState()).toMatchObject({ open: 'tour', target: null });
    show('friendNote', undefined);
    expect(DialogStore.getState().target).toBeNull();
  });

  it('close clears both id and target', () => {
    DialogStore.getState().show('friendRemove', 'u-7');
    DialogStore.getState().close();
    expect(DialogStore.getState()).toMatchObject({ open: null, target: null });
  });
});

describe('ContextMenuStore', () => {
  const items: MenuItem[] = [{ label: 'One' }, { sep: true }, { label: 'Two' }];

  it('opens under an element: its left edge, 2 px below its bottom', () => {
    const el = document.createElement('button');
    el.getBoundingClientRect = () => ({ left: 40, top: 100, right: 90, bottom: 124, width: 50, height: 24, x: 40, y: 100, toJSON: () => ({}) });
    showContextMenu(el, items);
    expect(ContextMenuStore.getState()).toMatchObject({ open: true, x: 40, y: 126, items });
  });

  it('opens at a point and replaces an open menu', () => {
    showContextMenu({ x: 5, y: 6 }, items);
    const other: MenuItem[] = [{ label: 'Other' }];
    showContextMenu({ x: 300, y: 200 }, other);
    expect(ContextMenuStore.getState()).toMatchObject({ open: true, x: 300, y: 200, items: other });
    expect(isContextMenuOpen()).toBe(true);
  });

  it('keeps the last items after closing, for the exit animation', () => {
    showContextMenu({ x: 1, y: 2 }, items);
    closeContextMenu();
    expect(isContextMenuOpen()).toBe(false);
    expect(ContextMenuStore.getState().items).toBe(items);
  });
});

describe('store shape', () => {
  // Views and module code reach every store the same way: state and actions in one object.
  it.each([
    ['DialogStore', DialogStore, ['show', 'close']],
    ['ContextMenuStore', ContextMenuStore, ['show', 'close']],
    ['PrefsStore', prefsStore, ['set', 'resetTab', 'setGame', 'reloadPrefs']],
  ] as const)('%s holds its actions in its state', (_name, store, actions) => {
    const state = store.getState() as unknown as Record<string, unknown>;
    for (const action of actions) expect(typeof state[action], action).toBe('function');
  });
});
