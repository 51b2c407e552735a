// A fake shell scripted like the host's game commands: installs, moves, stages and launches run
// as jobs the test answers, with their progress events; game_pause ends a running job with
// "paused" as the host does; every other command answers as a quiet host would.
import { FakeShell, installFakeShell } from './fakeShell';

export interface Job {
  cmd: string;
  args: Record<string, unknown>;
  answer(value?: unknown): void;
  fail(text: string): void;
  settled: boolean;
}

export class ScriptedHost {
  readonly shell: FakeShell;
  readonly jobs: Job[] = [];
  /** Answers of game_quick_check by game id. */
  readonly quick = new Map<string, { bad: number; bytes: number }>();
  /** Answers of commands that answer at once, by name; a function answers from the arguments. */
  readonly answers = new Map<string, unknown>();

  constructor() {
    this.shell = installFakeShell(new FakeShell());
    const job = (cmd: string) => (args: Record<string, unknown>) =>
      new Promise((ok, fail) => {
        const j: Job = {
          cmd,
          args,
          settled: false,
          answer: (value) => {
            j.settled = true;
            ok(value ?? null);
          },
          fail: (text) => {
            j.settled = true;
            fail(text);
          },
        };
        this.jobs.push(j);
      });
    const pause = (key: (game: string) => (j: Job) => boolean) => (args: Record<string, unknown>) => {
      for (const j of this.jobs.filter(key(String(args.game)))) if (!j.settled) j.fail('paused');
      return null;
    };
    Object.assign(this.shell.commands, {
      game_install: job('game_install'),
      game_move: job('game_move'),
      game_stage: job('game_stage'),
      game_apply_staged: job('game_apply_staged'),
      game_launch: job('game_launch'),
      game_discard_install: job('game_discard_install'),
      game_uninstall: job('game_uninstall'),
      game_pause: pause((g) => (j) => (j.cmd === 'game_install' || j.cmd === 'game_move') && j.args.game === g),
      game_stage_pause: pause((g) => (j) => j.cmd === 'game_stage' && j.args.game === g),
      game_quick_check: (args: Record<string, unknown>) => this.quick.get(String(args.game)) ?? { bad: 0, bytes: 0 },
    });
    const quiet: Record<string, unknown> = {
      games_set_token: null,
      game_register_existing: true,
      default_install_root: '/home/player/Tarnwick Games',
      import_legacy: null,
      find_legacy_brackenmoor: null,
      set_tray_menu: null,
      set_shell_prefs: null,
      set_autostart: null,
      notify: null,
      start_play_request: null,
      start_deep_link: null,
      reveal_folder: null,
      create_desktop_shortcut: null,
      hide_to_tray: null,
      app_exit: null,
    };
    for (const [cmd, value] of Object.entries(quiet)) {
      this.shell.commands[cmd] = (args) => {
        const scripted = this.answers.has(cmd) ? this.answers.get(cmd) : value;
        if (typeof scripted === 'function') return scripted(args);
        return scripted;
      };
    }
  }

  /** The last job of a command (for a game), whether it is still running or not. */
  job(cmd: string, game?: string): Job {
    const found = this.jobs.filter((j) => j.cmd === cmd && (game === undefined || j.args.game === game)).pop();
    if (!found) throw new Error(`no ${cmd} job${game ? ' for ' + game : ''}; sent: ${this.shell.commandsSent().join(', ')}`);
    return found;
  }

  running(cmd: string, game?: string): Job[] {
    return this.jobs.filter((j) => j.cmd === cmd && !j.settled && (game === undefined || j.args.game === game));
  }

  sent(cmd: string): Array<Record<string, unknown>> {
    return this.shell.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
  }

  progress(game: string, stage: string, done: number, total: number, speed = 0): void {
    this.shell.fire('install-progress', { game, stage, done, total, speed });
  }

  fire(event: string, payload: unknown): void {
    this.shell.fire(event, payload);
  }
}
