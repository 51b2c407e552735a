// How an install folder is named, joined and taken apart. Either separator is read on input; a
// path is joined with "/" when it already uses "/" only, so folders on this system stay in its form.

const SEPARATORS = /[\\/]/;
const FORBIDDEN_IN_NAME = /[<>:"/\\|?*]/g;

function stripTrailingSeparators(path: string): string {
  return path.replace(/[\\/]+$/, '');
}

/** The separator a path of this form joins with. */
function separatorOf(path: string): '/' | '\\' {
  return path.includes('/') && !path.includes('\\') ? '/' : '\\';
}

/** The game's name as a folder name: no trailing "(...)" group, no characters folders refuse. */
export function installFolderName(name: string): string {
  return name
    .replace(/\s*\([^()]*\)\s*$/, '')
    .replace(FORBIDDEN_IN_NAME, '')
    .trim();
}

/** `root` and the game's folder, unless the root already ends in that folder. */
export function joinInstallFolder(root: string, folderName: string): string {
  const stripped = stripTrailingSeparators(root);
  const segments = stripped.split(SEPARATORS);
  if (segments[segments.length - 1].toLowerCase() === folderName.toLowerCase()) return stripped;
  return stripped + separatorOf(root) + folderName;
}

export function parentFolder(path: string): string {
  const stripped = stripTrailingSeparators(path);
  const segments = stripped.split(SEPARATORS);
  if (segments.length < 2) return stripped === '' && path !== '' ? separatorOf(path) : stripped;
  const parent = segments.slice(0, -1).join(separatorOf(stripped));
  if (/^[A-Za-z]:$/.test(parent)) return parent + '\\';
  // A folder directly below the root of this system: its parent is the root itself.
  return parent === '' ? '/' : parent;
}

/** The first folder a user installs into sets the default root; null once one is set. */
export function defaultRootFromChoice(currentRoot: string | null | undefined, chosenFolder: string): string | null {
  if (typeof currentRoot === 'string' && currentRoot !== '') return null;
  return parentFolder(chosenFolder);
}

/** The folder a new install of `gameName` goes to under `root`. */
export function defaultInstallFolder(gameName: string, root: string): string {
  return stripTrailingSeparators(root) + separatorOf(root) + installFolderName(gameName);
}
