// The folder checks and pickers of the install dialogs. In the desktop shell they are the host's;
// outside it (the preview) they answer from the preview's folders, with the free space of the
// address's "free" key in gigabytes (412 when absent), and a start skips the folder preparation.
import { folderInfo, pickInstallFolder, prepareInstallFolder } from '../../bridge/nativeBridge';
import { PREVIEW_OTHER_ROOT } from '../../games/preview/previewStates';
import { inShell } from '../../shell/env';

export interface FolderCheck {
  dir: string;
  error: string | null;
  /** Null when the host could not tell. */
  freeBytes: number | null;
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
    return { dir: info.dir, error: info.error ?? null, freeBytes: typeof info.freeBytes === 'number' ? info.freeBytes : null };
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

const previewFolders: FolderAccess = {
  check: async (dir) => ({ dir, error: null, freeBytes: previewFree() }),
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
