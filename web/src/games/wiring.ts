// The main window's glue to the desktop: the tray menu and its requests, the shell preferences,
// deep links, play requests, play-error toasts, the start view, the scan for games, and the
// update checks and automatic update passes that follow the sign-in.
import { onNative, pushShellPrefs, setTrayMenu, showMainWindow, startDeepLink, startPlayRequest, toast } from '../bridge/nativeBridge';
import { ownEntry } from '../common/ownMap';
import { gameLink, parseDeepLink, waitsForSignIn, type DeepLinkTarget } from '../links/deepLinks';
import { gamePrefsOf } from '../prefs/store';
import type { Prefs } from '../prefs/prefs';
import type { GamesContext } from './context';
import type { LauncherState } from './launcher/state';
import { EMAIL_GATE_TEXT, isUnverified } from './rules/emailGate';
import { autoUpdateAllowed, inUpdateHours } from './rules/updatePolicy';
import type { InstallPhase } from './types';

export const TRAY_PLAY_WAIT = 30_000;
export const RECENT_PLAY_WINDOW = 30 * 86_400_000;
export const DEEP_LINK_DELAY = 600;
export const PLAY_REQUEST_TRIES = 60;
export const PLAY_REQUEST_STEP = 500;
export const UPDATE_CHECK_DELAY = 4000;
export const STAGE_START_DELAY = 2000;
export const FIRST_AUTO_UPDATE_DELAY = 20_000;
export const AUTO_UPDATE_INTERVAL = 30 * 60_000;

export type TrayDecision = 'open' | 'unverified' | 'play' | 'wait' | 'running';

export function trayPlayDecision(known: boolean, phase: InstallPhase | undefined, unverified = false): TrayDecision {
  if (!known || !phase) return 'open';
  if (unverified && phase !== 'playing' && phase !== 'launching') return 'unverified';
  if (phase === 'installed') return 'play';
  if (phase === 'verifying') return 'wait';
  if (phase === 'launching' || phase === 'playing') return 'running';
  return 'open';
}

/** The play errors worth a toast: only while the window is away, only of games started here. */
export function newPlayErrors(
  previous: Record<string, string>,
  current: Record<string, string>,
  visibleAndFocused: boolean,
  keys: ReadonlySet<string>,
): string[] {
  if (visibleAndFocused) return [];
  return Object.keys(current).filter((key) => {
    const text = ownEntry(current, key);
    return keys.has(key) && !!text && text !== ownEntry(previous, key);
  });
}

export interface Wiring {
  startShellWiring(): void;
  afterSignedIn(restored: boolean): void;
  hasRunAfterSignedIn(): boolean;
  scanForGames(): Promise<string>;
  autoUpdatePass(): Promise<void>;
  checkAllUpdates(): Promise<void>;
  handlePlayRequest(key: string): Promise<void>;
  handleTrayPlay(key: string): Promise<void>;
  handleDeepLink(url: string): void;
  openDeepLinkTarget(target: DeepLinkTarget): void;
}

const wait = (ms: number) => new Promise<void>((ok) => setTimeout(ok, ms));

export function createWiring(ctx: GamesContext): Wiring {
  const { deps } = ctx;
  const launcher = () => ctx.launcher.getState();
  const prefs = () => deps.prefs.getState().p;
  const phaseOf = (key: string) => ownEntry(launcher().install, key)?.phase;
  const signedIn = () => launcher().auth === 'signedIn';
  const accessible = (key: string) => launcher().games.some((g) => g.id === key);
  const nameOf = (key: string) => launcher().games.find((g) => g.id === key)?.name;

  // Install keys seen starting or running, or started from the tray: only their errors are toasted.
  const launchedKeys = new Set<string>();
  let pendingDeepLink: DeepLinkTarget | null = null;
  let shellWired = false;
  let deepLinksStarted = false;
  let signedInRan = false;

  async function syncShellPrefs(explicit: boolean): Promise<void> {
    if (!deps.inShell) return;
    const p = prefs();
    const refusal = await pushShellPrefs(p.onClose === 'tray', p.startWithWindows, p.startMinimized, explicit);
    ctx.launcher.setState({ autostartError: refusal });
  }

  function pushTrayMenu(): void {
    const s = launcher();
    const on = s.auth === 'signedIn';
    void setTrayMenu(on ? s.games.map((g) => ({ id: g.id, name: g.name })) : [], on);
  }

  async function handleTrayPlay(key: string): Promise<void> {
    const known = () => signedIn() && accessible(key);
    let decision = trayPlayDecision(known(), phaseOf(key), isUnverified(launcher().me));
    if (decision === 'wait') decision = await waitForDecision(key);
    const name = nameOf(key) ?? 'The game';
    if (decision === 'play') {
      launchedKeys.add(key);
      await launcher().primaryAction(key);
      return;
    }
    if (decision === 'running') {
      void toast(`${name} is already running`, 'Close it first to start it again.', gameLink(key));
      return;
    }
    if (decision === 'unverified') void toast(name, EMAIL_GATE_TEXT, gameLink(key));
    await showMainWindow();
    if (known()) launcher().navigate('game', key);
  }

  /** Until the verify ends, or TRAY_PLAY_WAIT passes (then the game page only opens). */
  function waitForDecision(key: string): Promise<TrayDecision> {
    return new Promise((done) => {
      const decide = () => trayPlayDecision(signedIn(), phaseOf(key), isUnverified(launcher().me));
      const timer = setTimeout(() => {
        stop();
        done('open');
      }, TRAY_PLAY_WAIT);
      const stop = ctx.launcher.subscribe(() => {
        const d = decide();
        if (d === 'wait') return;
        clearTimeout(timer);
        stop();
        done(d);
      });
    });
  }

  function startPlayErrorToasts(): void {
    let last = launcher().playError;
    ctx.launcher.subscribe((state: LauncherState) => {
      for (const [key, s] of Object.entries(state.install)) {
        if (s.phase === 'launching' || s.phase === 'playing') launchedKeys.add(key);
      }
      if (state.playError === last) return;
      const focused = deps.page.visible() && deps.page.focused();
      for (const key of newPlayErrors(last, state.playError, focused, launchedKeys)) {
        void toast(nameOf(key) ?? 'The game', ownEntry(state.playError, key)!, gameLink(key));
      }
      last = state.playError;
    });
  }

  function openDeepLinkTarget(target: DeepLinkTarget): void {
    if (target.kind === 'game' && accessible(target.game)) launcher().navigate('game', target.game);
    else if (target.kind === 'requests' || target.kind === 'chat') deps.session?.deepLink(target);
  }

  function handleDeepLink(url: string): void {
    const target = parseDeepLink(String(url ?? ''));
    if (!target) return;
    void showMainWindow();
    // A later link replaces one that waits for the sign-in.
    if (waitsForSignIn(target) && !signedIn()) {
      pendingDeepLink = target;
      return;
    }
    openDeepLinkTarget(target);
  }

  function startDeepLinks(): void {
    if (deepLinksStarted) return;
    deepLinksStarted = true;
    void onNative<string>('deep-link', handleDeepLink);
    void startDeepLink().then((link) => {
      if (link) handleDeepLink(link);
    });
    ctx.launcher.subscribe((state) => {
      if (!pendingDeepLink || state.auth !== 'signedIn' || state.games.length === 0) return;
      const target = pendingDeepLink;
      pendingDeepLink = null;
      setTimeout(() => openDeepLinkTarget(target), DEEP_LINK_DELAY);
    });
  }

  function startShellWiring(): void {
    if (shellWired) return;
    shellWired = true;
    void syncShellPrefs(false);
    deps.prefs.subscribe((state, previous) => {
      const a: Prefs = state.p;
      const b: Prefs = previous.p;
      if (a.onClose !== b.onClose || a.startWithWindows !== b.startWithWindows || a.startMinimized !== b.startMinimized) {
        void syncShellPrefs(true);
      }
    });
    if (!deps.inShell) return;
    pushTrayMenu();
    ctx.launcher.subscribe((state, previous) => {
      if (state.auth !== previous.auth || state.games !== previous.games) pushTrayMenu();
    });
    void onNative<string>('tray-play-game', (key) => void handleTrayPlay(key));
    startPlayErrorToasts();
    startDeepLinks();
    void onNative('tray-settings', () => {
      if (signedIn()) launcher().openSettings();
    });
    void onNative('tray-sign-out', () => {
      if (signedIn()) launcher().signOut();
    });
  }

  function applyStartView(restored: boolean): void {
    // A tab the page address names (preview mode) stays.
    if (restored || ctx.query.has('tab')) return;
    const view = prefs().startView;
    if (view === 'home') ctx.launcher.setState({ tab: 'home' });
    else if (view === 'games') ctx.launcher.setState({ tab: 'games' });
    else if (view === 'last' && launcher().gameId) ctx.launcher.setState({ tab: 'game' });
  }

  async function scanForGames(): Promise<string> {
    const before = launcher().install;
    await ctx.installs.findLegacyInstall();
    const after = launcher().install;
    const found = Object.keys(before)
      .filter((key) => ownEntry(before, key)?.phase === 'not_installed' && ownEntry(after, key)?.phase !== 'not_installed')
      .map((key) => nameOf(key) ?? key);
    if (found.length > 0) return `Found ${found.join(', ')}.`;
    if (Object.values(after).some((s) => s.phase !== 'not_installed')) {
      return 'No new games found. Your installed games are already in the list.';
    }
    return 'No games found on this PC. Use Locate the game in a game\'s options to point to one.';
  }

  async function checkAllUpdates(): Promise<void> {
    if (isUnverified(launcher().me)) return;
    for (const game of launcher().games) {
      if (phaseOf(game.id) === 'installed') await launcher().checkUpdates(game.id);
    }
  }

  async function autoUpdatePass(): Promise<void> {
    const p = prefs();
    if (p.autoUpdate === 'never' || isUnverified(launcher().me)) return;
    const gameRunning = Object.values(launcher().install).some((s) => s.phase === 'playing');
    // Main lines only: a version line is never updated on its own.
    for (const game of launcher().games) {
      const key = game.id;
      if (phaseOf(key) === 'installed') await launcher().checkUpdates(key);
      if (phaseOf(key) !== 'update_available') continue;
      const now = deps.now();
      const allowed = autoUpdateAllowed({
        policy: p.autoUpdate,
        gamePolicyOn: gamePrefsOf(p, key).autoUpdate,
        playedRecently: now - (ownEntry(launcher().lastPlayed, key) ?? 0) < RECENT_PLAY_WINDOW,
        windowOk: inUpdateHours(p.hoursOn, p.hoursFrom, p.hoursTo, new Date(now)),
        gameRunning,
        pauseOnLaunch: p.pauseOnLaunch,
      });
      if (!allowed) continue;
      if (p.notifyAutoUpdate) {
        ctx.installs.notify(`Updating ${game.name}`, 'Tarnwick is installing the latest update in the background.', gameLink(key));
      }
      void launcher().primaryAction(key);
    }
  }

  async function handlePlayRequest(key: string): Promise<void> {
    for (let i = 0; i < PLAY_REQUEST_TRIES; i++) {
      const phase = phaseOf(key);
      if (phase === 'installed') {
        launcher().navigate('game', key);
        await launcher().primaryAction(key);
        return;
      }
      if (phase === 'update_available') {
        launcher().navigate('game', key);
        return;
      }
      if (phase !== undefined && phase !== 'verifying') return;
      await wait(PLAY_REQUEST_STEP);
    }
  }

  function afterSignedIn(restored: boolean): void {
    if (signedInRan) return;
    signedInRan = true;
    applyStartView(restored);
    if (prefs().scanOnLaunch) void scanForGames();
    setTimeout(() => void checkAllUpdates(), UPDATE_CHECK_DELAY);
    setTimeout(() => ctx.stage.getState().start(), STAGE_START_DELAY);
    setTimeout(() => void autoUpdatePass(), FIRST_AUTO_UPDATE_DELAY);
    if (deps.inShell) {
      void startPlayRequest().then((key) => {
        if (key) void handlePlayRequest(key);
      });
      void onNative<string>('play-request', (key) => void handlePlayRequest(key));
    }
    setInterval(() => void autoUpdatePass(), AUTO_UPDATE_INTERVAL);
    ctx.launcher.subscribe((state, previous) => {
      // Sign-out stopped the staging; each later sign-in starts it again.
      if (state.auth === 'signedIn' && previous.auth !== 'signedIn') {
        setTimeout(() => {
          if (launcher().auth === 'signedIn') ctx.stage.getState().start();
        }, STAGE_START_DELAY);
      }
      if (isUnverified(previous.me) && state.me && !isUnverified(state.me)) {
        void checkAllUpdates().then(autoUpdatePass);
        ctx.stage.getState().afterVerified();
      }
    });
  }

  return {
    startShellWiring,
    afterSignedIn,
    hasRunAfterSignedIn: () => signedInRan,
    scanForGames,
    autoUpdatePass,
    checkAllUpdates,
    handlePlayRequest,
    handleTrayPlay,
    handleDeepLink,
    openDeepLinkTarget,
  };
}
