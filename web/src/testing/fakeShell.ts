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

  /** The windows this one can reach; alone, its emits come back to itself, as before. */
  bus: FakeShellBus | null = null;
  readonly emitted: Array<{ event: string; payload: unknown; target?: string }> = [];
  /** What the host answers to a page emit (a rejection text refuses it). */
  emitCheck: (event: string) => string | null = () => null;

  async emit(event: string, payload?: unknown, target?: string | null): Promise<void> {
    const refusal = this.emitCheck(event);
    if (refusal) throw refusal;
    this.emitted.push(target ? { event, payload, target } : { event, payload });
    if (this.bus) this.bus.deliver(this.label, event, payload, target ?? null);
    else this.fire(event, payload);
  }

  /** An event as the host sends it: no source. */
  fire(event: string, payload: unknown): void {
    for (const h of [...(this.listeners.get(event) ?? [])]) h({ event, payload });
  }

  /** An event from another window, with the label the host stamps on it. */
  receive(event: string, payload: unknown, source: string): void {
    for (const h of [...(this.listeners.get(event) ?? [])]) h({ event, payload, source });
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

/** Several windows' shells joined as the host joins them: emits carry the sender's own label. */
export class FakeShellBus {
  readonly windows = new Map<string, FakeShell>();

  add(label: string, commands: Record<string, Handler> = {}, opHandlers: Record<string, Handler> = {}): FakeShell {
    const shell = new FakeShell(commands, opHandlers, label);
    shell.bus = this;
    this.windows.set(label, shell);
    return shell;
  }

  deliver(source: string, event: string, payload: unknown, target: string | null): void {
    // Each window gets its own copy, as over the real bridge.
    for (const [label, shell] of this.windows) {
      if (target === null || target === label) shell.receive(event, structuredClone(payload), source);
    }
  }

  /** A host event to every window. */
  fireAll(event: string, payload: unknown): void {
    for (const shell of this.windows.values()) shell.fire(event, payload);
  }
}
