// Opens an address in the system browser; the host checks it against this window's link scope.
import { requireShell } from './env';

export async function openUrl(url: string): Promise<void> {
  await requireShell().op('opener.open_url', { url });
}
