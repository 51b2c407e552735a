// The signed-in main window, in its order: the window controls, the main column (the game page's
// art, the top bar, the favourites bar and the current page), the friends column, the in-page
// friend frames, the floating profile windows, the dialogs and the settings dialog.
import { useStore } from 'zustand';
import { useShallow } from 'zustand/react/shallow';
import { LauncherStore } from '../../games';
import { SocialColumn, SocialOverlays } from '../../social/views/SocialLayer';
import { DialogHost } from '../../ui';
import { GameBackdrop } from '../game/GameBackdrop';
import { GamePage } from '../game/GamePage';
import { FavoritesBar } from '../top/FavoritesBar';
import { HomePage } from '../top/HomePage';
import { LibraryPage } from '../top/LibraryPage';
import { TopBar } from '../top/TopBar';
import { shellSlot } from './slots';
import { WindowControls } from './WindowControls';

export function SignedInShell() {
  const { tab, gameId } = useStore(LauncherStore, useShallow((s) => ({ tab: s.tab, gameId: s.gameId })));
  const Settings = shellSlot('settingsDialog');
  return (
    <div className="app" data-tab={tab} data-shown={gameId ?? ''}>
      <WindowControls />
      <div className="main-col">
        {tab === 'game' ? <GameBackdrop /> : null}
        <TopBar />
        <FavoritesBar />
        <div className="content">
          {tab === 'game' ? <GamePage /> : tab === 'home' ? <HomePage /> : <LibraryPage />}
        </div>
      </div>
      <SocialColumn />
      <SocialOverlays />
      <DialogHost />
      {Settings ? <Settings /> : null}
    </div>
  );
}
