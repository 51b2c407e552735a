import { useEffect, useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from 'react';
import { useShallow } from 'zustand/react/shallow';
import { ContextMenuStore, useContextMenuStore } from './ContextMenuStore';
import { Icon } from './Icon';
import { isSeparator, type MenuEntry, type MenuItem } from './menuItem';
import { EDGE } from './placement';
import { Popover } from './Popover';
import './ui.css';

const listIds = new WeakMap<MenuItem[], number>();
let nextListId = 1;
function listId(items: MenuItem[]): number {
  let id = listIds.get(items);
  if (id === undefined) {
    id = nextListId++;
    listIds.set(items, id);
  }
  return id;
}

/** The window's own right-click menu; render one per window, beside the root component. */
export function ContextMenu() {
  const { open, x, y, items } = useContextMenuStore(
    useShallow((s) => ({ open: s.open, x: s.x, y: s.y, items: s.items })),
  );
  const boxRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const close = () => ContextMenuStore.getState().close();
    const onDown = (e: MouseEvent) => {
      if (!boxRef.current?.contains(e.target as Node | null)) close();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      // The menu is the topmost layer: Escape closes it and nothing under it.
      e.preventDefault();
      e.stopImmediatePropagation();
      close();
    };
    window.addEventListener('mousedown', onDown, true);
    window.addEventListener('keydown', onKey, true);
    window.addEventListener('blur', close);
    window.addEventListener('resize', close);
    window.addEventListener('wheel', close, { capture: true, passive: true });
    return () => {
      window.removeEventListener('mousedown', onDown, true);
      window.removeEventListener('keydown', onKey, true);
      window.removeEventListener('blur', close);
      window.removeEventListener('resize', close);
      window.removeEventListener('wheel', close, { capture: true });
    };
  }, [open]);

  return (
    <Popover show={open}>
      <MenuBox key={`${x},${y},${listId(items)}`} boxRef={boxRef} x={x} y={y} items={items} />
    </Popover>
  );
}

function MenuBox({ boxRef, x, y, items }: { boxRef: React.RefObject<HTMLDivElement | null>; x: number; y: number; items: MenuItem[] }) {
  const [pos, setPos] = useState({ left: x, top: y });

  // After layout: a menu that would leave the window opens to the other side of the point.
  // Its size can still change after the first layout (a font arriving late makes its rows
  // taller), so it is placed again whenever its box changes size.
  useLayoutEffect(() => {
    const box = boxRef.current;
    if (!box) return;
    const place = () => {
      // Layout sizes: the entrance animation's transform must not count.
      const w = box.offsetWidth;
      const h = box.offsetHeight;
      let left = x;
      let top = y;
      if (x + w > window.innerWidth - EDGE) left = Math.max(EDGE, x - w);
      if (y + h > window.innerHeight - EDGE) top = Math.max(EDGE, y - h);
      setPos((p) => (p.left === left && p.top === top ? p : { left, top }));
    };
    place();
    if (typeof ResizeObserver !== 'function') return;
    const watch = new ResizeObserver(place);
    watch.observe(box);
    return () => watch.disconnect();
  }, [boxRef, x, y]);

  const keepFocus = (e: ReactMouseEvent) => {
    // A press on the menu must not take the focus (or the selection) from a text field.
    e.preventDefault();
  };
  const ignoreRightClick = (e: ReactMouseEvent) => {
    e.preventDefault();
    e.stopPropagation();
  };

  return (
    <div
      ref={boxRef}
      role="menu"
      className="menu ctx-menu"
      style={{ left: pos.left, top: pos.top }}
      onMouseDown={keepFocus}
      onContextMenu={ignoreRightClick}
    >
      <MenuList items={items} />
    </div>
  );
}

function MenuList({ items }: { items: MenuItem[] }) {
  const [openSub, setOpenSub] = useState<number | null>(null);
  return (
    <>
      {items.map((item, i) =>
        isSeparator(item) ? (
          <div key={i} className="menu-sep" role="separator" />
        ) : (
          <MenuRow
            key={i}
            item={item}
            subOpen={openSub === i}
            onHover={() => {
              if (item.sub && !item.disabled) setOpenSub(i);
              else if (!item.sub) setOpenSub(null);
            }}
            onOpenSub={() => setOpenSub(i)}
          />
        ),
      )}
    </>
  );
}

function MenuRow({
  item,
  subOpen,
  onHover,
  onOpenSub,
}: {
  item: MenuEntry;
  subOpen: boolean;
  onHover: () => void;
  onOpenSub: () => void;
}) {
  const hasSub = !!item.sub;
  let cls = 'menu-item ctx-item';
  if (item.danger) cls += ' danger';
  if (item.disabled) cls += ' disabled';
  if (subOpen) cls += ' active';

  const onClick = () => {
    if (item.disabled) return;
    if (hasSub) {
      onOpenSub();
      return;
    }
    ContextMenuStore.getState().close();
    item.onClick?.();
  };

  return (
    <div className="ctx-row">
      <button
        type="button"
        role="menuitem"
        className={cls}
        aria-disabled={item.disabled ? true : undefined}
        aria-haspopup={hasSub ? 'menu' : undefined}
        aria-expanded={hasSub ? subOpen : undefined}
        onMouseEnter={onHover}
        onClick={onClick}
      >
        {item.icon ? <Icon name={item.icon} size={15} className="ctx-icon" /> : null}
        <span className="ctx-label">{item.label}</span>
        {item.external ? <Icon name="external" size={12} className="ctx-external" /> : null}
        {hasSub ? <Icon name="chevronRight" size={14} className="ctx-chevron" /> : null}
      </button>
      {hasSub && subOpen ? <SubMenu items={item.sub!} /> : null}
    </div>
  );
}

/** A submenu's first entry lines up with its row: the menu's top padding and border. */
const SUB_TOP = -7;

function SubMenu({ items }: { items: MenuItem[] }) {
  const ref = useRef<HTMLDivElement>(null);
  const [side, setSide] = useState<{ left: boolean; lift: number }>({ left: false, lift: 0 });

  // After layout: to the left when there is no room on the right; lifted when it would
  // leave the window at the bottom.
  useLayoutEffect(() => {
    const sub = ref.current;
    const row = sub?.parentElement;
    if (!sub || !row) return;
    const rowBox = row.getBoundingClientRect();
    const left = rowBox.right + sub.offsetWidth > window.innerWidth - EDGE;
    const bottom = rowBox.top + sub.offsetTop + sub.offsetHeight;
    const lift = Math.max(0, bottom - (window.innerHeight - EDGE));
    setSide({ left, lift });
  }, [items]);

  return (
    <div
      ref={ref}
      role="menu"
      className={side.left ? 'menu ctx-sub to-left' : 'menu ctx-sub'}
      style={{ top: SUB_TOP - side.lift }}
    >
      <MenuList items={items} />
    </div>
  );
}
