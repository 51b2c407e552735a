import { requireShell } from './env';

export async function getVersion(): Promise<string> {
  return requireShell().op<string>('app.version');
}
