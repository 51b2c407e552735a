// The version lines of a game: its main line and every line the account may install.
import { useRef, useState } from 'react';
import type { VersionLine } from '../../api/records';
import { LauncherStore } from '../../games';
import { installKey, MAIN_TRACK, versionLineLabel, visibleLines } from '../../games/rules/versionLines';
import { Icon, Popover, watchOutsidePress } from '../../ui';
import { menuKeyHandler, useFocusOnOpen } from '../common/menuKeys';

export function VersionLinePicker({ gameId, lines, shownKey }: { gameId: string; lines: readonly VersionLine[]; shownKey: string }) {
  const [open, setOpen] = useState(false);
  const area = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);
  const list = useRef<HTMLDivElement>(null);
  watchOutsidePress(area, () => setOpen(false));
  useFocusOnOpen(open, list);
  const offered = visibleLines(lines);
  const current = offered.find((l) => installKey(gameId, l.id) === shownKey) ?? offered.find((l) => l.id === MAIN_TRACK) ?? offered[0];
  if (!current) return null;
  const choose = (line: VersionLine) => {
    LauncherStore.getState().selectLine(gameId, line.id);
    setOpen(false);
    button.current?.focus();
  };
  return (
    <div ref={area} className="version-picker">
      <span className="version-label" id="version-picker-label">
        Game Version
      </span>
      <button ref={button} type="button" className="version-button" aria-haspopup="listbox" aria-expanded={open} aria-labelledby="version-picker-label version-picker-value" onClick={() => setOpen((o) => !o)}>
        <span id="version-picker-value">{current.name}</span>
        <Icon name="chevronDown" size={14} />
      </button>
      <Popover show={open}>
        <div ref={list} role="listbox" aria-label="Game Version" className="menu version-list" onKeyDown={menuKeyHandler(list, button, () => setOpen(false))}>
          {offered.map((line) => {
            const label = versionLineLabel(line);
            const selected = line === current;
            return (
              <button
                key={line.id}
                type="button"
                role="option"
                aria-selected={selected}
                className={selected ? 'menu-item version-option selected' : 'menu-item version-option'}
                title={line.version ?? undefined}
                onClick={() => choose(line)}
              >
                <span className="version-name">{line.name}</span>
                <span className={line.playable ? 'version-note' : 'version-note archive'}>{label}</span>
              </button>
            );
          })}
        </div>
      </Popover>
    </div>
  );
}
