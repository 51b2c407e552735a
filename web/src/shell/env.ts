import { injectedShell, type InjectedShell } from './injected';

/** Decided once, when the script loads: the host injects its object before any page script runs. */
export const inShell: boolean = injectedShell() !== undefined;

/** The injected object; a rejection with a plain text (like the host's own failures) outside it. */
export function requireShell(): InjectedShell {
  const shell = injectedShell();
  if (!shell) throw 'not running inside the desktop shell';
  return shell;
}
