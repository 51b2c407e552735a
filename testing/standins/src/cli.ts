// The control command: acts on running stand-ins as another player while a launcher runs, over
// their control routes. Players are named by id (u-marrow), tag (Marrow#1187) or name (Marrow).
import { readFile } from 'node:fs/promises';
import { resolve } from 'node:path';
import { defaultAddresses } from './config';
import { readFileRate } from './launcher';

const HELP = `usage: standins control [--games=URL] <command>
  players                              who can sign in, and who is signed in
  friend-request <from> <to-tag>       <from> asks <to-tag> to be friends
  accept <player> <from>               <player> accepts the friend request of <from>
  say <from> <to|global> <text...>     a chat message from <from>
  presence <player> <status> [game]    online, busy, away or offline, playing a game id
  push <player|*> <frame-json>         a socket frame, as the games server pushes it
  reset [flags]                        a fresh world, with the preview's query flags
  crash-reports                        the reports the launcher uploaded
  offer-update <version> <package> <signature-file>
                                       the self-update check offers this package
  withdraw-update                      no update on offer any more
  file-rate [bytes-per-second | 0]     how fast each build file goes out (0: full speed);
                                       without a rate, the one in force`;

interface Player {
  userId: string;
  playerTag: string;
  status: string;
  signedIn: boolean;
}

class Control {
  constructor(private readonly games: string) {}

  async call<T = unknown>(path: string, body?: unknown, method = 'POST'): Promise<T> {
    let res: Response;
    try {
      res = await fetch(`${this.games}/_control/${path}`, {
        method,
        headers: body === undefined ? {} : { 'Content-Type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      });
    } catch {
      throw new Error(`no stand-ins answer at ${this.games}; start them first`);
    }
    const text = await res.text();
    if (!res.ok) {
      const reason = (() => {
        try {
          return (JSON.parse(text) as { message?: string }).message ?? text;
        } catch {
          return text;
        }
      })();
      throw new Error(reason || `the stand-ins answered ${res.status}`);
    }
    return (text ? JSON.parse(text) : undefined) as T;
  }

  async player(name: string): Promise<Player> {
    const players = await this.call<Player[]>('players', undefined, 'GET');
    const lower = name.toLowerCase();
    const found = players.find(
      (p) => p.userId === name || p.playerTag.toLowerCase() === lower || p.playerTag.split('#')[0].toLowerCase() === lower,
    );
    if (!found) throw new Error(`no player "${name}"; see \`standins control players\``);
    return found;
  }

  act(as: string, op: string, args: unknown[]): Promise<{ value: unknown }> {
    return this.call('act', { as, op, args });
  }
}

function need(args: string[], count: number): void {
  if (args.length < count) throw new Error(`missing arguments\n${HELP}`);
}

async function run(c: Control, command: string, args: string[]): Promise<string> {
  switch (command) {
    case 'players': {
      const players = await c.call<Player[]>('players', undefined, 'GET');
      return players.map((p) => `${p.userId.padEnd(14)} ${p.playerTag.padEnd(16)} ${p.status.padEnd(8)}${p.signedIn ? ' signed in' : ''}`).join('\n');
    }
    case 'friend-request': {
      need(args, 2);
      const from = await c.player(args[0]);
      const to = args[1].includes('#') ? args[1] : (await c.player(args[1])).playerTag;
      const { value } = await c.act(from.userId, 'sendFriendRequest', [to]);
      return `${from.playerTag} asked ${to}: ${(value as { status: string }).status}`;
    }
    case 'accept': {
      need(args, 2);
      const player = await c.player(args[0]);
      const from = await c.player(args[1]);
      const { value } = await c.act(player.userId, 'friendRequests', []);
      const request = (value as { incoming: Array<{ id: string; userId: string }> }).incoming.find((r) => r.userId === from.userId);
      if (!request) throw new Error(`${player.playerTag} has no request from ${from.playerTag}`);
      await c.act(player.userId, 'acceptRequest', [request.id]);
      return `${player.playerTag} and ${from.playerTag} are friends`;
    }
    case 'say': {
      need(args, 3);
      const from = await c.player(args[0]);
      const text = args.slice(2).join(' ');
      const global = args[1] === 'global';
      const to = global ? null : await c.player(args[1]);
      const frame = global
        ? { type: 'send', channel: 'global', text, clientMessageId: `cli-${Date.now()}` }
        : { type: 'send', channel: 'dm', dmPeerId: to!.userId, text, clientMessageId: `cli-${Date.now()}` };
      await c.act(from.userId, 'sendFrame', [frame]);
      return `${from.playerTag} → ${to ? to.playerTag : 'global'}: ${text}`;
    }
    case 'presence': {
      need(args, 2);
      const player = await c.player(args[0]);
      await c.act(player.userId, 'putPresence', [{ status: args[1], playing: args[2] ?? null, manual: true }]);
      return `${player.playerTag} is ${args[1]}${args[2] ? `, playing ${args[2]}` : ''}`;
    }
    case 'push': {
      need(args, 2);
      const to = args[0] === '*' ? '*' : (await c.player(args[0])).userId;
      await c.call('push', { to, frame: JSON.parse(args[1]) as unknown });
      return 'pushed';
    }
    case 'reset':
      await c.call('reset', { search: args[0] ?? '' });
      return 'a fresh world';
    case 'crash-reports':
      return JSON.stringify(await c.call('crash-reports', undefined, 'GET'), null, 2);
    case 'offer-update': {
      need(args, 3);
      // The record carries the whole minisign signature file as base64, as the launcher reads it.
      const signature = (await readFile(args[2])).toString('base64');
      await c.call('update-offer', { version: args[0], packagePath: resolve(args[1]), signature });
      return `offering ${args[0]}`;
    }
    case 'file-rate': {
      if (args.length === 0) {
        const { bytesPerSecond } = await c.call<{ bytesPerSecond: number | null }>('file-rate', undefined, 'GET');
        return bytesPerSecond === null ? 'build files go out at full speed' : `build files go out at ${bytesPerSecond} bytes a second each`;
      }
      const rate = readFileRate(args[0]);
      await c.call('file-rate', { bytesPerSecond: rate });
      return rate === null ? 'build files go out at full speed' : `build files go out at ${rate} bytes a second each`;
    }
    case 'withdraw-update':
      await c.call('update-offer', undefined, 'DELETE');
      return 'no update on offer';
    default:
      throw new Error(HELP);
  }
}

/** Runs one control command; answers the process's exit code. */
export async function controlCli(argv: string[]): Promise<number> {
  let games = defaultAddresses().games;
  const args = [...argv];
  while (args[0]?.startsWith('--games=')) games = args.shift()!.slice('--games='.length);
  const [command, ...rest] = args;
  if (!command || command === 'help' || command === '--help') {
    console.log(HELP);
    return command ? 0 : 2;
  }
  try {
    console.log(await run(new Control(games), command, rest));
    return 0;
  } catch (error) {
    console.error(`standins control: ${error instanceof Error ? error.message : String(error)}`);
    return 1;
  }
}
