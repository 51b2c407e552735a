// The folder checks and pickers of the install dialogs. In the desktop shell they are the host's;
// outside it (the preview) they answer from the preview's folders, with the free space of the
// address's "free" key in gigabytes (412 when absent), and a start skips the folder preparation.
import { folderInfo, pickInstallFolder, prepareInstallFolder } from '../../bridge/nativeBridge';
import { ownEntry } from '../../common/ownMap';
import { LauncherStore } from '../../games';
import { PREVIEW_OTHER_ROOT, PREVIEW_ROOT } from '../../games/preview/previewStates';
import { inShell } from '../../shell/env';

export interface FolderCheck {
  dir: string;
  error: string | null;
  /** Null when the host could not tell. */
  freeBytes: number | null;
  /** On the game's current folder's drive (a move there needs no room); null when not known. */
  sameDrive: boolean | null;
}

export interface FolderAccess {
  check(dir: string, game: string): Promise<FolderCheck>;
  /** The chosen folder, or null when the user cancelled. */
  pick(title: string, start: string | null): Promise<string | null>;
  prepare(game: string, dir: string): Promise<void>;
}

const hostFolders: FolderAccess = {
  async check(dir, game) {
    const info = await folderInfo(dir, game);
    return {
      dir: info.dir,
      error: info.error ?? null,
      freeBytes: typeof info.freeBytes === 'number' ? info.freeBytes : null,
      sameDrive: typeof info.sameDrive === 'boolean' ? info.sameDrive : null,
    };
  },
  pick: (title, start) => pickInstallFolder(title, start),
  prepare: (game, dir) => prepareInstallFolder(game, dir),
};

const PREVIEW_FREE_GB = 412;

function previewFree(): number {
  const given = new URLSearchParams(typeof location === 'undefined' ? '' : location.search).get('free');
  const gb = given === null || given.trim() === '' ? NaN : Number(given);
  return (Number.isFinite(gb) && gb >= 0 ? gb : PREVIEW_FREE_GB) * 1e9;
}

// The preview's two folders stand for two drives, as its installs' root and the folder its picker
// answers: a move between them copies, a move within either is a rename.
function previewDrive(path: string): string | null {
  return [PREVIEW_ROOT, PREVIEW_OTHER_ROOT].find((root) => path === root || path.startsWith(`${root}/`)) ?? null;
}

function previewSameDrive(dir: string, game: string): boolean | null {
  const current = previewDrive(ownEntry(LauncherStore.getState().install, game)?.installPath ?? '');
  return current === null ? null : previewDrive(dir) === current;
}

const previewFolders: FolderAccess = {
  check: async (dir, game) => ({ dir, error: null, freeBytes: previewFree(), sameDrive: previewSameDrive(dir, game) }),
  // The picker's answer: the preview's other folder; the dialog adds the game's folder name.
  pick: async () => PREVIEW_OTHER_ROOT,
  prepare: async () => {},
};

let access: FolderAccess = inShell ? hostFolders : previewFolders;

export function folders(): FolderAccess {
  return access;
}

/** For tests and the development gallery: answers of their own. */
export function setFolderAccess(next: FolderAccess | null): void {
  access = next ?? (inShell ? hostFolders : previewFolders);
}
