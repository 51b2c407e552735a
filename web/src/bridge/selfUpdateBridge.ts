// The page's calls into the host's self-update: the check, the signed download and the install
// that replaces the launcher. A failure rejects with the host's error text.
import { getVersion } from '../shell/app';
import { hostInvoke } from './host';

/** The newer version the host found and keeps, or null when there is none. */
export function updateCheck(secs: number): Promise<string | null> {
  return hostInvoke<string | null>('update_check', { secs });
}

/** Resolves once the host holds the verified package of the update it found. */
export async function updateDownload(): Promise<void> {
  await hostInvoke('update_download');
}

/** False while a game holds the install back; on success the launcher ends and this never resolves. */
export async function updateInstall(manual: boolean): Promise<boolean> {
  return (await hostInvoke<boolean>('update_install', { manual })) !== false;
}

export function launcherAppVersion(): Promise<string> {
  return getVersion();
}
