// The records the games store keeps per install key and per staged game.

export type InstallPhase =
  | 'not_installed'
  | 'downloading'
  | 'updating'
  | 'paused'
  | 'verifying'
  | 'moving'
  | 'installed'
  | 'update_available'
  | 'launching'
  | 'playing'
  | 'uninstalling';

export type PausedBy = 'user' | 'game';

/** The kinds of run that reach the host's install command. */
export type RunKind = 'downloading' | 'updating' | 'verifying';

export interface InstallState {
  phase: InstallPhase;
  /** 0..1 of the current step; 0 when idle. */
  progress: number;
  /** Bytes per second of the running transfer, 0 otherwise. */
  speed: number;
  totalBytes: number;
  installPath?: string;
  version?: string;
  channel?: string;
  /** While downloading or updating: the host checks existing files, or fetches. */
  stage?: 'verifying' | 'transfer' | 'copying';
  pausedBy?: PausedBy;
  /** The phase a paused run resumes into; unset for a paused verify. */
  pausedFrom?: 'downloading' | 'updating';
  /** Bytes an available update needs, when known. */
  updateBytes?: number;
}

export type StagePhase = 'downloading' | 'paused' | 'ready' | 'applying' | 'error';

export interface StageEntry {
  version: string;
  phase: StagePhase;
  progress: number;
  speed: number;
  totalBytes: number;
  goLiveAt: string | null;
  pausedBy?: PausedBy;
  error?: string;
}
