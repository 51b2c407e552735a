// An injected shell for tests: commands answer from a table, every call is recorded.
import type { InjectedShell, ShellEvent, Unlisten } from '../shell/injected';

export type Handler = (args: Record<string, unknown>) => unknown;

export class FakeShell implements InjectedShell {
  readonly calls: Array<{ cmd: string; args: Record<string, unknown> }> = [];
  readonly ops: Array<{ name: string; args: Record<string, unknown> }> = [];
  private readonly listeners = new Map<string, Set<(e: ShellEvent) => void>>();

  constructor(
    public commands: Record<string, Handler> = {},
    public opHandlers: Record<string, Handler> = {},
    readonly label = 'main',
  ) {}

  async invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    this.calls.push({ cmd, args });
    const handler = this.commands[cmd];
    if (!handler) throw `unknown command ${cmd}`;
    return (await handler(args)) as T;
  }

  async listen<T>(event: string, handler: (e: ShellEvent<T>) => void): Promise<Unlisten> {
    const set = this.listeners.get(event) ?? new Set();
    set.add(handler as (e: ShellEvent) => void);
    this.listeners.set(event, set);
    return () => set.delete(handler as (e: ShellEvent) => void);
  }

  async emit(event: string, payload?: unknown): Promise<void> {
    this.fire(event, payload);
  }

  fire(event: string, payload: unknown): void {
    for (const h of this.listeners.get(event) ?? []) h({ event, payload });
  }

  async op<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
    this.ops.push({ name, args });
    const handler = this.opHandlers[name];
    if (!handler) return undefined as T;
    return (await handler(args)) as T;
  }

  commandsSent(): string[] {
    return this.calls.map((c) => c.cmd);
  }
}

export function installFakeShell(shell: FakeShell): FakeShell {
  window.__TW_SHELL__ = shell;
  return shell;
}
