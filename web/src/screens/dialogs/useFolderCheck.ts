// The folder check of a dialog's path: asked again whenever the path changes; an answer for an
// older path is dropped, and a failed check counts as no error, no known free space and no known
// drive.
import { useEffect, useState } from 'react';
import { folders, type FolderCheck } from './folderAccess';

export function useFolderCheck(path: string, game: string): FolderCheck | null {
  const [answer, setAnswer] = useState<{ path: string; check: FolderCheck } | null>(null);
  useEffect(() => {
    if (!path) return;
    let current = true;
    folders()
      .check(path, game)
      .then(
        (check) => current && setAnswer({ path, check }),
        () => current && setAnswer({ path, check: { dir: path, error: null, freeBytes: null, sameDrive: null } }),
      );
    return () => {
      current = false;
    };
  }, [path, game]);
  return answer && answer.path === path ? answer.check : null;
}
