// The sign-in half of the games store: the account and its games, favourites and last-played
// times, the main window's tab and history, own game profiles, version lines, and the Play button.
import { ApiError, badReply } from '../../api/errors';
import type { GameInfo, VersionLine } from '../../api/records';
import { afterGameLaunch, exitMessage, launchGame, registerExisting, toast } from '../../bridge/nativeBridge';
import { hasEntry, ownEntry, putEntry, withEntry, withoutEntry, type IdMap } from '../../common/ownMap';
import { createPeriods } from '../../common/periods';
import { gameLink } from '../../links/deepLinks';
import { gamePrefsOf } from '../../prefs/store';
import type { GamesContext } from '../context';
import { classifyRefusal, EMAIL_REFUSED_TEXT, isUnverified, resendResultText, shouldRefreshMe } from '../rules/emailGate';
import { languageChoice } from '../rules/languages';
import { closedProgramsNotice, installKey, lineGame, MAIN_TRACK, splitInstallKey, unplayableText } from '../rules/versionLines';
import type { InstallState } from '../types';
import { failureText, loginErrorText } from './failures';
import type { InstallSide } from './installSide';
import { previewInitialState } from '../preview/previewStates';
import type { OwnProfile, Place, SessionActions, Tab } from './state';
import { isTextList, readStored, writeStored } from './storedView';

export const FAVORITES_KEY = 'tw-favorites';
export const LAST_PLAYED_KEY = 'tw-last-played';
export const VERSION_LINES_KEY = 'tw-version-lines';
export const PROFILE_REFRESH_INTERVAL = 5 * 60_000;
export const PROFILE_FOCUS_GAP = 30_000;
const NOTICE_SHORT = 8000;
const TABS: readonly Tab[] = ['game', 'home', 'games'];

interface GameExited {
  game: string;
  code: number | null;
}

export interface SessionSide {
  actions: SessionActions;
  onGameExited(e: GameExited): void;
  attach(): void;
}

export function createSessionSide(ctx: GamesContext, install: InstallSide): SessionSide {
  const { deps } = ctx;
  const get = () => ctx.launcher.getState();
  const set = (patch: Partial<ReturnType<typeof get>>) => ctx.launcher.setState(patch);
  const signedIn = () => get().auth === 'signedIn';
  const entry = (key: string) => ownEntry(get().install, key);

  let lastMeRead = 0;
  let lastProfileRefresh = 0;
  let profileTimerStarted = false;
  let meFocusStarted = false;
  // Keys whose game_launch has not answered yet, and an exit that came before that answer.
  const launching = new Set<string>();
  const earlyExits = new Map<string, number | null>();
  let relaunchUsed = false;
  // The account's answers (its name, profiles, version lines, a launch ticket) belong to the
  // signed-in period that asked: a sign-out or a new session makes the earlier ones stale.
  const periods = createPeriods();

  function shownKey(accessible: GameInfo[]): string | null {
    const wanted = ctx.query.get('game');
    if (wanted && accessible.some((g) => g.id === splitInstallKey(wanted).gameId)) return wanted;
    return accessible[0]?.id ?? null;
  }

  function initialState(game: GameInfo, shown: string | null): InstallState {
    if (!deps.inShell) {
      const demo = previewInitialState(ctx, game, shown);
      if (demo) return demo;
    }
    return install.initialInstallState(game);
  }

  async function loadSession(): Promise<void> {
    const api = deps.api();
    const live = periods.mark();
    const [me, games] = await Promise.all([api.me(), api.games()]);
    if (!live()) return;
    if (!Array.isArray(games)) throw badReply();
    const accessible = games.filter((g) => g && g.access);
    const lockedGames = games.filter((g) => g && !g.access);
    const ids = accessible.map((g) => g.id);
    const stored = readStored<string[] | null>(FAVORITES_KEY, null, isTextList);
    const favorites = stored ? stored.filter((id) => ids.includes(id)) : ids;
    const shown = shownKey(accessible);
    const previous = get().install;
    let map: IdMap<InstallState> = {};
    for (const game of accessible) map = withEntry(map, game.id, initialState(game, shown));
    // A run in flight or a game running outlives the session change: its entry stays as it is.
    for (const [key, state] of Object.entries(previous)) {
      if (install.isBusy(key) && ids.includes(splitInstallKey(key).gameId)) map = withEntry(map, key, state);
    }
    const tabQuery = ctx.query.get('tab') as Tab | null;
    periods.next();
    set({
      auth: 'signedIn',
      me,
      games: accessible,
      lockedGames,
      favorites,
      install: map,
      gameId: shown && ids.includes(splitInstallKey(shown).gameId) ? shown : null,
      tab: tabQuery && TABS.includes(tabQuery) ? tabQuery : 'game',
    });
    ctx.playPause.watchPlaying();
    // The session stands from here: what follows only refreshes, and a failure keeps it.
    try {
      await afterSessionSet(me.playerTag, accessible, periods.mark());
    } catch (error) {
      console.warn('session load step failed:', error);
    }
  }

  async function afterSessionSet(playerTag: string, accessible: GameInfo[], live: () => boolean): Promise<void> {
    if (deps.inShell) {
      await install.listenInstallEvents(onGameExited);
      // The page's records decide what is installed; the host learns them again at every start.
      for (const key of Object.keys(deps.records.readInstalls())) {
        const saved = install.helpers.savedInstall(key);
        if (saved) void registerExisting(key, saved.dir);
      }
      deps.configureReports(playerTag);
      await install.loadDefaultRoot();
    } else {
      await install.loadDefaultRoot();
    }
    if (!live()) return;
    const me = get().me;
    if (me) deps.session?.started(me);
    await get().refreshProfiles();
    startProfileRefresh();
    startMeRefreshOnFocus();
    await Promise.all(accessible.map((g) => get().loadVersions(g.id)));
    const version = ctx.query.get('version');
    const gameId = get().gameId;
    if (version !== null && gameId) get().selectLine(splitInstallKey(gameId).gameId, version);
    await install.importLegacy();
    await install.helpers.findLegacyInstall();
  }

  async function refreshProfiles(): Promise<void> {
    const s = get();
    if (!signedIn() || s.games.length === 0) return;
    const live = periods.mark();
    const ids = s.games.map((g) => g.id);
    const gone: string[] = [];
    const fresh: IdMap<OwnProfile> = {};
    await Promise.all(
      ids.map(async (id) => {
        try {
          const p = await deps.api().gameProfile(id);
          putEntry(fresh, id, { iconUrl: p?.iconUrl ?? null, name: p?.name ?? null });
        } catch (error) {
          if (error instanceof ApiError && (error.status === 403 || error.status === 404)) gone.push(id);
        }
      }),
    );
    if (!live()) return;
    const merged = mergeProfiles(get().games.map((g) => g.id), get().profiles, fresh, gone);
    if (merged) set({ profiles: merged });
  }

  function startProfileRefresh(): void {
    lastProfileRefresh = deps.now();
    if (profileTimerStarted) return;
    profileTimerStarted = true;
    setInterval(() => {
      lastProfileRefresh = deps.now();
      void get().refreshProfiles();
    }, PROFILE_REFRESH_INTERVAL);
    deps.page.onFocus(() => {
      if (deps.now() - lastProfileRefresh <= PROFILE_FOCUS_GAP) return;
      lastProfileRefresh = deps.now();
      void get().refreshProfiles();
    });
  }

  function startMeRefreshOnFocus(): void {
    lastMeRead = deps.now();
    if (meFocusStarted) return;
    meFocusStarted = true;
    deps.page.onFocus(() => {
      if (shouldRefreshMe(isUnverified(get().me), lastMeRead, deps.now())) void get().refreshMe();
    });
  }

  async function refreshMe(): Promise<void> {
    if (!signedIn()) return;
    lastMeRead = deps.now();
    const live = periods.mark();
    try {
      const me = await deps.api().me();
      if (live()) set({ me });
    } catch (error) {
      // The account read is the one request whose 401 ends the sign-in.
      if (error instanceof ApiError && error.status === 401 && live()) get().signOut();
    }
  }

  function go(target: Place): void {
    set({ tab: target.tab, gameId: target.gameId });
    if (target.tab === 'game' && target.gameId) {
      if (target.gameId === 'brackenmoor') void install.helpers.findLegacyInstall();
      void get().loadVersions(splitInstallKey(target.gameId).gameId);
    }
  }

  function setPlayError(key: string, text: string): void {
    set({ playError: withEntry(get().playError, key, text) });
  }

  async function primaryAction(key: string): Promise<void> {
    const a = entry(key);
    if (!a) return;
    const waiting = a.phase === 'installed' || a.phase === 'not_installed' || a.phase === 'update_available';
    if (isUnverified(get().me) && waiting) return;
    if (hasEntry(get().playError, key)) set({ playError: withoutEntry(get().playError, key) });
    if (a.phase === 'not_installed' || a.phase === 'update_available') {
      void install.helpers.runInstall(key, a.phase === 'not_installed' ? 'downloading' : 'updating');
      return;
    }
    if (a.phase !== 'installed') return;
    const { gameId } = splitInstallKey(key);
    try {
      const unplayable = unplayableText(key, ownEntry(get().versions, gameId));
      if (unplayable) throw unplayable;
      install.helpers.patch(key, { phase: 'launching' });
      ctx.playPause.onLaunchStart();
      const live = periods.mark();
      let answer: unknown;
      try {
        const ticket = await deps.api().ticket(gameId);
        if (!live()) {
          // The pass is the previous player's: the launch ends here, quietly.
          ctx.playPause.onLaunchEnd();
          if (entry(key)?.phase === 'launching') install.helpers.patch(key, { phase: 'installed' });
          return;
        }
        const current = entry(key);
        if (!current?.installPath) throw 'This game is not installed yet.';
        answer = await launchNow(key, ticket.ticket, current);
      } catch (error) {
        ctx.playPause.onLaunchEnd();
        throw error;
      }
      const notice = closedProgramsNotice(answer);
      if (notice) {
        install.setNotice(key, notice, NOTICE_SHORT);
        if (!deps.page.visible() || !deps.page.focused()) {
          const name = get().games.find((g) => g.id === gameId)?.name ?? 'Cairnfall 1';
          void toast(name, notice, gameLink(key));
        }
      }
      if (earlyExits.has(key)) {
        // The game ended before the host said it started: this launch ends here.
        const code = earlyExits.get(key) ?? null;
        earlyExits.delete(key);
        ctx.playPause.onLaunchEnd();
        await handleExit(key, code);
        return;
      }
      install.helpers.patch(key, { phase: 'playing' });
      deps.session?.playing(key);
      void afterGameLaunch(deps.prefs.getState().p.onGameLaunch);
    } catch (error) {
      if (entry(key)?.phase === 'launching') install.helpers.patch(key, { phase: 'installed' });
      const text = failureText(error);
      const refusal = classifyRefusal(error, text);
      let refused: string | null = null;
      if (refusal?.kind === 'email') {
        void get().refreshMe();
        refused = refusal.message;
      } else if (refusal?.kind === 'check') {
        await get().refreshMe();
        if (isUnverified(get().me)) refused = EMAIL_REFUSED_TEXT;
      }
      if (!refused) deps.reportError('play', error, key);
      setPlayError(key, refused ?? text);
    }
  }

  async function launchNow(key: string, ticket: string, current: InstallState): Promise<unknown> {
    if (!deps.inShell) return [];
    const gp = gamePrefsOf(deps.prefs.getState().p, key);
    launching.add(key);
    try {
      return await launchGame(key, ticket, gp.argsOn ? gp.args : null, languageChoice(key, gp), current.channel || 'live', current.version ?? null);
    } finally {
      launching.delete(key);
    }
  }

  function onGameExited(e: GameExited): void {
    if (!e || typeof e.game !== 'string') return;
    const code = typeof e.code === 'number' ? e.code : null;
    if (launching.has(e.game)) {
      earlyExits.set(e.game, code);
      return;
    }
    void handleExit(e.game, code);
  }

  async function handleExit(key: string, code: number | null): Promise<void> {
    install.helpers.patch(key, { phase: 'installed', speed: 0 });
    deps.session?.playing(null);
    // One relaunch with a fresh pass when the server refused the first.
    if (key === 'cf1' && code === 2 && !relaunchUsed) {
      relaunchUsed = true;
      await get().primaryAction('cf1');
      return;
    }
    relaunchUsed = false;
    const message = exitMessage(key, code);
    if (message) setPlayError(key, message);
  }

  async function loadVersions(gameId: string): Promise<void> {
    const live = periods.mark();
    let lines: VersionLine[];
    try {
      const answer = await deps.api().versions(gameId);
      if (!live() || !answer || !Array.isArray(answer.versions)) return;
      lines = answer.versions;
    } catch {
      return;
    }
    set({ versions: withEntry(get().versions, gameId, lines) });
    const game = get().games.find((g) => g.id === gameId);
    if (!game) return;
    const shown = get().gameId;
    for (const line of lines) {
      if (!line || line.id === MAIN_TRACK) continue;
      const key = installKey(gameId, line.id);
      const asGame = lineGame(game, line);
      const existing = entry(key);
      if (existing) {
        if (existing.phase === 'not_installed') install.helpers.patch(key, { totalBytes: asGame.installSizeBytes });
      } else {
        set({ install: withEntry(get().install, key, initialState(asGame, shown)) });
      }
    }
  }

  const actions: SessionActions = {
    async signIn() {
      if (get().auth === 'signingIn') return;
      set({ auth: 'signingIn', loginError: '' });
      try {
        await deps.auth.signIn();
        await loadSession();
      } catch (error) {
        set({ auth: 'signedOut', loginError: loginErrorText(error) });
      }
    },
    async resume(stored) {
      let resumed = false;
      try {
        resumed = await deps.auth.resume(stored);
      } catch {
        resumed = false;
      }
      if (!resumed) {
        set({ auth: 'signedOut' });
        return;
      }
      try {
        await loadSession();
      } catch (error) {
        set({ auth: 'signedOut', loginError: loginErrorText(error) });
      }
    },
    loadSession,
    signOut() {
      periods.next();
      deps.session?.stopping();
      ctx.stage.getState().stop();
      void deps.auth.signOut();
      deps.configureReports(null);
      set({ auth: 'signedOut', me: null, games: [], gameId: null, tab: 'game', history: [], future: [], profiles: {}, playError: {} });
    },
    refreshProfiles,
    refreshMe,
    async resendVerification() {
      try {
        await deps.api().resendVerification();
        return { ok: true, text: resendResultText(true) };
      } catch (error) {
        if (error instanceof ApiError && error.code === 'already_verified') void get().refreshMe();
        return { ok: false, text: resendResultText(false, error) };
      }
    },
    navigate(tab, gameId) {
      const s = get();
      const target: Place = { tab, gameId: gameId === undefined ? s.gameId : gameId };
      if (target.tab === s.tab && target.gameId === s.gameId) return;
      set({ history: [...s.history, { tab: s.tab, gameId: s.gameId }], future: [] });
      go(target);
    },
    back() {
      const s = get();
      const last = s.history[s.history.length - 1];
      if (!last) return;
      set({ history: s.history.slice(0, -1), future: [{ tab: s.tab, gameId: s.gameId }, ...s.future] });
      go(last);
    },
    forward() {
      const s = get();
      const next = s.future[0];
      if (!next) return;
      set({ history: [...s.history, { tab: s.tab, gameId: s.gameId }], future: s.future.slice(1) });
      go(next);
    },
    openSettings(section = 'app', game = null, focus = null) {
      deps.settingsDialog.getState().show(section, game, focus);
    },
    toggleFavorite(gameId) {
      const list = get().favorites;
      const favorites = list.includes(gameId) ? list.filter((id) => id !== gameId) : [...list, gameId];
      set({ favorites });
      writeStored(FAVORITES_KEY, favorites);
    },
    primaryAction,
    loadVersions,
    selectLine(gameId, track) {
      if (track !== MAIN_TRACK) {
        const line = ownEntry(get().versions, gameId)?.find((l) => l.id === track);
        if (!line || !line.allowed) return;
      }
      const selectedLine = withEntry(get().selectedLine, gameId, track);
      set({ selectedLine });
      writeStored(VERSION_LINES_KEY, selectedLine);
    },
  };

  function attach(): void {
    // A failed token refresh signs the page out.
    deps.setSignOutHook(() => get().signOut());
    ctx.launcher.subscribe((state, previous) => {
      if (state.install === previous.install) return;
      let lastPlayed = state.lastPlayed;
      for (const [key, s] of Object.entries(state.install)) {
        if (s.phase === 'playing' && ownEntry(previous.install, key)?.phase !== 'playing') {
          lastPlayed = withEntry(lastPlayed, key, deps.now());
        }
      }
      if (lastPlayed !== state.lastPlayed) {
        set({ lastPlayed });
        writeStored(LAST_PLAYED_KEY, lastPlayed);
      }
    });
  }

  return { actions, onGameExited, attach };
}

/** The new profile map, or null when nothing changed. */
export function mergeProfiles(
  ids: readonly string[],
  old: IdMap<OwnProfile>,
  fresh: IdMap<OwnProfile>,
  gone: readonly string[],
): IdMap<OwnProfile> | null {
  let out: IdMap<OwnProfile> = {};
  for (const id of ids) {
    const p = ownEntry(fresh, id) ?? (gone.includes(id) ? undefined : ownEntry(old, id));
    if (p) out = withEntry(out, id, p);
  }
  const oldKeys = Object.keys(old);
  const same =
    Object.keys(out).length === oldKeys.length &&
    Object.entries(out).every(([id, p]) => {
      const o = ownEntry(old, id);
      return !!o && o.iconUrl === p.iconUrl && o.name === p.name;
    });
  return same ? null : out;
}
