import { afterEach, describe, expect, it, vi } from 'vitest';
import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { Icon } from './Icon';
import { Avatar } from './Avatar';
import { FallbackImage } from './FallbackImage';
import { Popover, POPOVER_EXIT_MS } from './Popover';
import { Dropdown } from './Dropdown';
import { DialogHost, registerDialogView } from './DialogHost';
import { DialogStore } from './DialogStore';
import { ContextMenu } from './ContextMenu';
import { ContextMenuStore } from './ContextMenuStore';
import { DEFAULT_PICTURES } from './portraits';

const NAMES =
  'userCircle upload copy help bulb bug flag chevronDown chevronRight caretDown caretRight userGear arrowLeft arrowRight moveRight moveLeft bell popout plus pause play download globe cart notes web external search addFriend addGroup star users more close minimize maximize folder logout user settings mic flask doc chevronUp pencil repair trash refresh info check headset eye eyeOff chat image send block volume keyboard gif smile gamepad'.split(
    ' ',
  );
const TWO_PART = ['userGear', 'bell', 'popout', 'external', 'addFriend', 'addGroup', 'headset'];
const FILLED = ['play', 'caretDown', 'caretRight'];

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  DialogStore.getState().close();
  ContextMenuStore.setState({ open: false, x: 0, y: 0, items: [] });
  document.getElementById('overlay')?.remove();
});

describe('Icon', () => {
  it('draws every named icon, stroked round, hidden from assistive technology', () => {
    for (const name of NAMES) {
      const { container } = render(<Icon name={name} />);
      const svg = container.querySelector('svg')!;
      expect(svg.getAttribute('class'), name).toBe(`ic ic-${name}`);
      expect(svg.getAttribute('viewBox')).toBe('0 0 24 24');
      expect(svg.getAttribute('aria-hidden')).toBe('true');
      expect(svg.getAttribute('stroke-linecap')).toBe('round');
      const paths = [...svg.querySelectorAll('path')];
      expect(paths.length, name).toBeGreaterThan(0);
      expect(paths.every((p) => (p.getAttribute('d') ?? '').length > 2), name).toBe(true);
      expect(svg.querySelector('.ic-accent') !== null, name).toBe(TWO_PART.includes(name));
      expect(svg.getAttribute('fill'), name).toBe(FILLED.includes(name) ? 'currentColor' : 'none');
      cleanup();
    }
  });

  it('takes size, stroke width and extra class; more keeps its heavy dots', () => {
    const { container, rerender } = render(<Icon name="settings" size={20} className="cog" strokeWidth={2} />);
    const svg = container.querySelector('svg')!;
    expect([svg.getAttribute('width'), svg.getAttribute('class'), svg.getAttribute('stroke-width')]).toEqual([
      '20',
      'ic ic-settings cog',
      '2',
    ]);
    rerender(<Icon name="more" />);
    expect(container.querySelector('svg')!.getAttribute('stroke-width')).toBe('3.2');
    expect(container.querySelector('svg')!.getAttribute('fill')).toBe('none');
  });

  it.each([['nope'], ['constructor']])('draws an empty path for the name %j outside the list', (name) => {
    const { container } = render(<Icon name={name} />);
    const paths = container.querySelectorAll('path');
    expect(paths).toHaveLength(1);
    expect(paths[0].getAttribute('d')).toBe('');
  });
});

describe('FallbackImage', () => {
  it('falls back once, and a new src starts over', () => {
    const { container, rerender } = render(<FallbackImage src="a.png" fallback="b.png" alt="" />);
    const img = () => container.querySelector('img')!;
    fireEvent.error(img());
    expect(img().getAttribute('src')).toBe('b.png');
    fireEvent.error(img());
    expect(img().getAttribute('src')).toBe('b.png');
    rerender(<FallbackImage src="c.png" fallback="b.png" alt="" />);
    expect(img().getAttribute('src')).toBe('c.png');
  });

  it('keeps a failed picture without a fallback', () => {
    const { container } = render(<FallbackImage src="a.png" alt="" />);
    fireEvent.error(container.querySelector('img')!);
    expect(container.querySelector('img')!.getAttribute('src')).toBe('a.png');
  });
});

describe('Avatar', () => {
  it('shows the variant default picture when there is no picture', () => {
    const { container } = render(<Avatar variant="profile" presence="online" />);
    const img = container.querySelector('img')!;
    expect(img.className).toBe('av-img av-default av-default-profile');
    expect(img.getAttribute('src')).toBe(DEFAULT_PICTURES.profile);
    expect(img.getAttribute('alt')).toBe('');
    expect(img.getAttribute('draggable')).toBe('false');
    expect(container.querySelector('.pres')!.className).toBe('pres online');
  });

  it('does not replace a player picture that fails, and draws no dot for "none"', () => {
    const { container } = render(<Avatar icon="me.png" presence="none" />);
    fireEvent.error(container.querySelector('img')!);
    expect(container.querySelector('img')!.getAttribute('src')).toBe('me.png');
    expect(container.querySelector('.pres')).toBeNull();
  });

  it('morphs only once the game picture has loaded, and forgets it when it goes away', () => {
    const { container, rerender } = render(<Avatar icon="me.png" gameIcon="g.png" gameFallback="gf.png" morph />);
    const box = () => container.querySelector('.avatar')!;
    expect(box().className).toBe('avatar morphable');
    fireEvent.error(container.querySelector('.av-game')!);
    expect(container.querySelector('.av-game')!.getAttribute('src')).toBe('gf.png');
    fireEvent.load(container.querySelector('.av-game')!);
    expect(box().className).toBe('avatar morphable morphed');
    rerender(<Avatar icon="me.png" morph />);
    expect(box().className).toBe('avatar');
    rerender(<Avatar icon="me.png" gameIcon="g.png" morph />);
    expect(box().className).toBe('avatar morphable');
  });
});

function stubReducedMotion(reduce: boolean) {
  vi.stubGlobal('matchMedia', (q: string) => ({ matches: reduce && q.includes('reduce'), media: q, addEventListener() {}, removeEventListener() {} }));
}

describe('Popover', () => {
  const layer = () => document.querySelector('#overlay .pop-layer');

  it('mounts its content in the overlay root and keeps it for the exit animation', () => {
    stubReducedMotion(false);
    vi.useFakeTimers();
    const { rerender } = render(<Popover show><div className="box">hi</div></Popover>);
    expect(layer()?.textContent).toBe('hi');
    rerender(<Popover show={false}><div className="box">hi</div></Popover>);
    expect(layer()?.classList.contains('closing')).toBe(true);
    act(() => vi.advanceTimersByTime(POPOVER_EXIT_MS - 1));
    expect(layer()).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(layer()).toBeNull();
  });

  it('reopening during the exit animation cancels it', () => {
    stubReducedMotion(false);
    vi.useFakeTimers();
    const { rerender } = render(<Popover show><div>hi</div></Popover>);
    rerender(<Popover show={false}><div>hi</div></Popover>);
    rerender(<Popover show><div>hi</div></Popover>);
    act(() => vi.advanceTimersByTime(POPOVER_EXIT_MS * 2));
    expect(layer()?.classList.contains('closing')).toBe(false);
  });

  it('without its exit animation it is hidden at once and still unmounts after the exit time', () => {
    stubReducedMotion(false);
    vi.useFakeTimers();
    const { rerender } = render(<Popover show exitAnimation={false}><div>hi</div></Popover>);
    expect(layer()?.className).toBe('pop-layer');
    rerender(<Popover show={false} exitAnimation={false}><div>hi</div></Popover>);
    expect(layer()?.className).toBe('pop-layer closing at-once');
    act(() => vi.advanceTimersByTime(POPOVER_EXIT_MS - 1));
    expect(layer()).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    expect(layer()).toBeNull();
  });

  it('unmounts at once under reduced motion', () => {
    stubReducedMotion(true);
    const { rerender } = render(<Popover show><div>hi</div></Popover>);
    rerender(<Popover show={false}><div>hi</div></Popover>);
    expect(layer()).toBeNull();
  });
});

describe('Dropdown', () => {
  const options = [
    { id: 'a', label: 'Alpha' },
    { id: 'b', label: 'Beta' },
    { id: 'c', label: 'Gamma' },
  ];

  it('steps with the arrow keys while closed, clamped, reporting only changes', () => {
    const onChange = vi.fn();
    const { getByRole, rerender } = render(<Dropdown value="a" options={options} onChange={onChange} label="Letter" />);
    const button = getByRole('button', { name: 'Letter' });
    fireEvent.keyDown(button, { key: 'ArrowUp' });
    expect(onChange).not.toHaveBeenCalled();
    fireEvent.keyDown(button, { key: 'ArrowDown' });
    expect(onChange).toHaveBeenLastCalledWith('b');
    rerender(<Dropdown value="c" options={options} onChange={onChange} label="Letter" />);
    fireEvent.keyDown(button, { key: 'ArrowDown' });
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('shows the first option for an unknown value; choosing reports and closes', () => {
    const onChange = vi.fn();
    const { getByRole } = render(<Dropdown value="zz" options={options} onChange={onChange} label="Letter" />);
    expect(getByRole('button').textContent).toBe('Alpha');
    fireEvent.click(getByRole('button'));
    const list = document.querySelector('[role="listbox"]')!;
    expect(list.getAttribute('aria-label')).toBe('Letter');
    fireEvent.click(list.querySelectorAll('[role="option"]')[2]);
    expect(onChange).toHaveBeenCalledWith('c');
    expect(getByRole('button').getAttribute('aria-expanded')).toBe('false');
  });

  it('a press outside closes the list; a press in the list does not', () => {
    stubReducedMotion(true);
    const { getByRole } = render(<Dropdown value="a" options={options} onChange={() => {}} label="Letter" />);
    fireEvent.click(getByRole('button'));
    fireEvent.mouseDown(document.querySelector('[role="option"]')!);
    expect(document.querySelector('[role="listbox"]')).not.toBeNull();
    fireEvent.mouseDown(document.body);
    expect(document.querySelector('[role="listbox"]')).toBeNull();
  });

  it('Escape inside a modal closes only the list', () => {
    stubReducedMotion(true);
    registerDialogView('tour', { render: () => <Dropdown value="a" options={options} onChange={() => {}} label="Letter" /> });
    render(<DialogHost />);
    act(() => DialogStore.getState().show('tour'));
    fireEvent.click(document.querySelector('.modal button[aria-label="Letter"]')!);
    expect(document.querySelector('[role="listbox"]')).not.toBeNull();
    fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Escape' });
    expect(document.querySelector('[role="listbox"]')).toBeNull();
    expect(DialogStore.getState().open).toBe('tour');
    fireEvent.keyDown(document.body, { key: 'Escape' });
    expect(DialogStore.getState().open).toBeNull();
  });
});

describe('DialogHost', () => {
  it('closes on a press on the backdrop itself, not on the box', () => {
    registerDialogView('feedback', { render: () => <p className="body">Feedback</p> });
    render(<DialogHost />);
    act(() => DialogStore.getState().show('feedback'));
    const box = document.querySelector('.modal.modal-feedback')!;
    fireEvent.mouseDown(box.querySelector('.body')!);
    expect(DialogStore.getState().open).toBe('feedback');
    fireEvent.mouseDown(document.querySelector('.modal-backdrop')!);
    expect(DialogStore.getState().open).toBeNull();
  });

  it('shows nothing for a dialog that needs a target without one; passes the target', () => {
    registerDialogView('friendNote', { needsTarget: true, render: (t) => <p className="note">{t}</p> });
    render(<DialogHost />);
    act(() => DialogStore.getState().show('friendNote'));
    expect(document.querySelector('.modal')).toBeNull();
    act(() => DialogStore.getState().show('friendNote', 'u-9'));
    expect(document.querySelector('.modal-friendNote .note')!.textContent).toBe('u-9');
    fireEvent.click(document.querySelector('.modal-close[aria-label="Close"]')!);
    expect(DialogStore.getState().open).toBeNull();
  });

  it('shows the picture picker without the modal box', () => {
    registerDialogView('avatar', { render: () => <div className="picker" /> });
    render(<DialogHost />);
    act(() => DialogStore.getState().show('avatar'));
    expect(document.querySelector('.picker')).not.toBeNull();
    expect(document.querySelector('.modal-backdrop')).toBeNull();
  });
});

describe('ContextMenu', () => {
  it('runs an entry after closing the menu; disabled entries do nothing', () => {
    stubReducedMotion(true);
    const order: string[] = [];
    const run = vi.fn(() => order.push(ContextMenuStore.getState().open ? 'open' : 'closed'));
    const off = vi.fn();
    render(<ContextMenu />);
    act(() => ContextMenuStore.getState().show({ x: 10, y: 10 }, [{ label: 'Off', disabled: true, onClick: off }, { sep: true }, { label: 'Run', onClick: run }]));
    const items = document.querySelectorAll('[role="menuitem"]');
    fireEvent.click(items[0]);
    expect(off).not.toHaveBeenCalled();
    expect(ContextMenuStore.getState().open).toBe(true);
    expect(document.querySelectorAll('.menu-sep')).toHaveLength(1);
    fireEvent.click(items[1]);
    expect(order).toEqual(['closed']);
  });

  it('hover opens a submenu and closes the other; an entry without one closes it', () => {
    stubReducedMotion(true);
    const deep = vi.fn();
    render(<ContextMenu />);
    act(() =>
      ContextMenuStore.getState().show({ x: 10, y: 10 }, [
        { label: 'Chat' },
        { label: 'View', sub: [{ label: 'Profile', onClick: deep }] },
        { label: 'Manage', sub: [{ label: 'Remove', danger: true }] },
      ]),
    );
    const row = (label: string) => [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent === label)!;
    fireEvent.mouseEnter(row('View'));
    expect(row('Profile')).toBeTruthy();
    fireEvent.mouseEnter(row('Manage'));
    expect(row('Profile')).toBeUndefined();
    expect(row('Remove').className).toContain('danger');
    fireEvent.mouseEnter(row('Chat'));
    expect(row('Remove')).toBeUndefined();
    fireEvent.click(row('View'));
    fireEvent.click(row('Profile'));
    expect(deep).toHaveBeenCalled();
    expect(ContextMenuStore.getState().open).toBe(false);
  });

  it('closes on a press outside, wheel, blur, resize and Escape; not on a press inside', () => {
    stubReducedMotion(true);
    render(<ContextMenu />);
    const open = () => act(() => ContextMenuStore.getState().show({ x: 10, y: 10 }, [{ label: 'A' }]));
    const isOpen = () => ContextMenuStore.getState().open;
    open();
    fireEvent.mouseDown(document.querySelector('[role="menuitem"]')!);
    expect(isOpen()).toBe(true);
    for (const fire of [
      () => fireEvent.mouseDown(document.body),
      () => fireEvent.wheel(document.body),
      () => fireEvent.blur(window),
      () => fireEvent(window, new Event('resize')),
      () => fireEvent.keyDown(document.body, { key: 'Escape' }),
    ]) {
      open();
      act(fire);
      expect(isOpen()).toBe(false);
    }
  });
});
