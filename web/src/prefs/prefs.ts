// The user's settings: one record shared by all windows through local storage.

export interface GamePrefs {
  textLang: string;
  spokenLang: string;
  argsOn: boolean;
  args: string;
  autoUpdate: boolean;
  channel: 'live' | 'pre' | 'test';
}

export const DEFAULT_GAME_PREFS: GamePrefs = {
  textLang: 'en',
  spokenLang: 'en',
  argsOn: false,
  args: '',
  autoUpdate: true,
  channel: 'live',
};

export interface Prefs {
  v: number;
  appLanguage: string;
  onGameLaunch: 'keep' | 'tray' | 'close';
  onClose: 'tray' | 'exit';
  crashReports: boolean;
  startWithWindows: boolean;
  startMinimized: boolean;
  startView: 'last' | 'home' | 'games';
  installDir: string;
  scanOnLaunch: boolean;
  desktopIcon: boolean;
  pauseOnLaunch: boolean;
  notifyAutoUpdate: boolean;
  autoUpdate: 'recent' | 'never' | 'recentPre' | 'perGame';
  limitLatest: string;
  limitPre: string;
  hoursOn: boolean;
  hoursFrom: string;
  hoursTo: string;
  games: Record<string, GamePrefs>;
  dismissed: string[];
  hideOffline: 'off' | '30d' | 'all';
  showRealNames: boolean;
  chatFlash: boolean;
  chatFilter: boolean;
  chatTyping: boolean;
  chatMedia: boolean;
  chatPopouts: boolean;
  chatHideWhenPlaying: boolean;
  voiceOut: string;
  voiceOutVol: number;
  voiceIn: string;
  voiceInVol: number;
  voiceMode: 'open' | 'ptt';
  voicePttKey: string;
  voiceMuteKey: string;
  taskbarCount: boolean;
  toasts: boolean;
  toastHideGame: boolean;
  sounds: boolean;
  soundVol: number;
  soundMuteGame: boolean;
  gameIconsOnly: boolean;
}

export const DEFAULT_PREFS: Prefs = {
  v: 2,
  appLanguage: 'en',
  onGameLaunch: 'keep',
  onClose: 'tray',
  crashReports: true,
  startWithWindows: true,
  startMinimized: true,
  startView: 'last',
  installDir: '',
  scanOnLaunch: true,
  desktopIcon: true,
  pauseOnLaunch: true,
  notifyAutoUpdate: true,
  autoUpdate: 'recent',
  limitLatest: '',
  limitPre: '',
  hoursOn: false,
  hoursFrom: '02:00',
  hoursTo: '05:00',
  games: {},
  dismissed: [],
  hideOffline: 'off',
  showRealNames: true,
  chatFlash: true,
  chatFilter: true,
  chatTyping: true,
  chatMedia: true,
  chatPopouts: false,
  chatHideWhenPlaying: true,
  voiceOut: 'default',
  voiceOutVol: 80,
  voiceIn: 'default',
  voiceInVol: 80,
  voiceMode: 'open',
  voicePttKey: '',
  voiceMuteKey: '',
  taskbarCount: true,
  toasts: true,
  toastHideGame: true,
  sounds: true,
  soundVol: 60,
  soundMuteGame: true,
  gameIconsOnly: false,
};

/** The members whose value is one of a few texts. */
export const PREF_CHOICES: Partial<Record<keyof Prefs, readonly string[]>> = {
  onGameLaunch: ['keep', 'tray', 'close'],
  onClose: ['tray', 'exit'],
  startView: ['last', 'home', 'games'],
  autoUpdate: ['recent', 'never', 'recentPre', 'perGame'],
  hideOffline: ['off', '30d', 'all'],
  voiceMode: ['open', 'ptt'],
};

/** The members that are percentages. */
export const PREF_PERCENTAGES: ReadonlyArray<keyof Prefs> = ['voiceOutVol', 'voiceInVol', 'soundVol'];

export const GAME_CHANNELS: ReadonlyArray<GamePrefs['channel']> = ['live', 'pre', 'test'];

export type PrefsGroup = 'app' | 'downloads' | 'games' | 'friends' | 'voice' | 'notifications';

/** The keys each settings section restores; dismissed and gameIconsOnly belong to none. */
export const PREFS_RESET_GROUPS: Record<PrefsGroup, ReadonlyArray<keyof Prefs>> = {
  app: ['appLanguage', 'onGameLaunch', 'onClose', 'crashReports', 'startWithWindows', 'startMinimized', 'startView'],
  downloads: [
    'installDir',
    'scanOnLaunch',
    'desktopIcon',
    'pauseOnLaunch',
    'notifyAutoUpdate',
    'autoUpdate',
    'limitLatest',
    'limitPre',
    'hoursOn',
    'hoursFrom',
    'hoursTo',
  ],
  games: ['games'],
  friends: [
    'hideOffline',
    'showRealNames',
    'chatFlash',
    'chatFilter',
    'chatTyping',
    'chatMedia',
    'chatPopouts',
    'chatHideWhenPlaying',
  ],
  voice: ['voiceOut', 'voiceOutVol', 'voiceIn', 'voiceInVol', 'voiceMode', 'voicePttKey', 'voiceMuteKey'],
  notifications: ['taskbarCount', 'toasts', 'toastHideGame', 'sounds', 'soundVol', 'soundMuteGame'],
};
