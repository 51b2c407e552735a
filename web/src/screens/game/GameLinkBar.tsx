// The pills above the news: the game's links, and a More menu with the launcher's own pages and
// the choice between icons with labels and icons only.
import { useRef, useState } from 'react';
import { useStore } from 'zustand';
import { openLink } from '../../auth/linkPolicy';
import type { GameLink } from '../../links/catalog';
import { webLinks } from '../../links/webLinks';
import { prefsStore } from '../../prefs/store';
import { Icon } from '../../ui';
import { PopMenu } from '../common/PopMenu';

export function GameLinkBar({ links }: { links: readonly GameLink[] }) {
  const iconsOnly = useStore(prefsStore, (s) => s.p.gameIconsOnly);
  const [open, setOpen] = useState(false);
  const area = useRef<HTMLDivElement>(null);
  const more = useRef<HTMLButtonElement>(null);
  return (
    <div className={iconsOnly ? 'link-bar icons-only' : 'link-bar'}>
      {links.map((l) => (
        <button
          key={l.label}
          type="button"
          className="link-pill"
          aria-label={l.label}
          title={iconsOnly ? l.label : undefined}
          onClick={() => (l.url ? void openLink(l.url) : undefined)}
        >
          <Icon name={l.icon} size={iconsOnly ? 15 : 13} />
          {iconsOnly ? null : (
            <>
              <span>{l.label}</span>
              <Icon name="external" size={11} className="pill-external" />
            </>
          )}
        </button>
      ))}
      <div ref={area} className="link-more">
        <button ref={more} type="button" className="link-pill" aria-label="More" title={iconsOnly ? 'More' : undefined} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
          <Icon name="more" size={iconsOnly ? 15 : 13} />
          {iconsOnly ? null : <span>More</span>}
        </button>
        <PopMenu
          open={open}
          onClose={() => setOpen(false)}
          trigger={more}
          area={area}
          label="More"
          items={[
            { label: 'Support', icon: 'help', external: true, onSelect: () => void openLink(webLinks.support) },
            { label: 'Website', icon: 'web', external: true, onSelect: () => void openLink(webLinks.website) },
            'separator',
            {
              label: iconsOnly ? 'Show Icons & Text' : 'Show Icons Only',
              icon: iconsOnly ? 'doc' : 'grid',
              onSelect: () => prefsStore.getState().set({ gameIconsOnly: !iconsOnly }),
            },
          ]}
        />
      </div>
    </div>
  );
}
