// The stand-in services' command.
//   node standins.mjs [--<listener>=http://127.0.0.1:PORT]... [--only=a,b] [--flags=QUERY]
//                     [--sign-in-as=PLAYER|page] [--builds=DIR] [--file-rate=BYTES]
// prints one JSON line with the addresses it listens on, then runs until SIGINT or SIGTERM.
//   node standins.mjs control <command> ...
// acts on running stand-ins as a second player (see `control help`).
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { controlCli } from './cli';
import { checkedAddress, LISTENERS, type Addresses, type ListenerName } from './config';
import { readFileRate } from './launcher';
import { startStandins, type StandinOptions } from './standins';

const kebab = (name: string) => name.replace(/[A-Z]/g, (c) => `-${c.toLowerCase()}`);
const BY_FLAG = new Map((Object.keys(LISTENERS) as ListenerName[]).map((name) => [kebab(name), name]));

const USAGE = `usage: standins [--<listener>=http://127.0.0.1:PORT]... [--only=LISTENER,...] [--flags=QUERY]
                [--sign-in-as=PLAYER|page] [--builds=DIR] [--file-rate=BYTES]
       standins control help
listeners: ${[...BY_FLAG.keys()].join(', ')}`;

function parse(argv: string[]): Omit<StandinOptions, 'assetsDir'> {
  const addresses: Partial<Addresses> = {};
  const options: Omit<StandinOptions, 'assetsDir'> = { addresses, search: '', autoPlayer: null };
  for (const arg of argv) {
    const m = /^--([a-z-]+)=(.*)$/.exec(arg);
    if (!m) throw new Error(`unknown argument: ${arg}`);
    const [, key, value] = m;
    const listener = BY_FLAG.get(key);
    if (key === 'flags') options.search = value;
    else if (key === 'sign-in-as') options.autoPlayer = value === 'page' ? null : value;
    else if (key === 'builds') options.buildsDir = value;
    else if (key === 'file-rate') options.fileRate = readFileRate(value);
    else if (key === 'only') {
      options.only = value.split(',').map((name) => {
        const found = BY_FLAG.get(name);
        if (!found) throw new Error(`unknown listener: ${name}`);
        return found;
      });
    } else if (listener) addresses[listener] = checkedAddress(value);
    else throw new Error(`unknown option: --${key}`);
  }
  return options;
}

async function main(argv: string[]): Promise<void> {
  if (argv[0] === 'control') {
    process.exit(await controlCli(argv.slice(1)));
  }
  let options;
  try {
    options = parse(argv);
  } catch (error) {
    console.error(`standins: ${(error as Error).message}\n${USAGE}`);
    process.exit(2);
  }
  const here = dirname(fileURLToPath(import.meta.url));
  const standins = await startStandins({ ...options, assetsDir: join(here, 'assets') });
  process.stdout.write(JSON.stringify({ standins: standins.addresses }) + '\n');
  const stop = () => {
    void standins.close().then(() => process.exit(0));
  };
  process.on('SIGINT', stop);
  process.on('SIGTERM', stop);
}

main(process.argv.slice(2)).catch((error: unknown) => {
  console.error(`standins: ${error instanceof Error ? error.message : String(error)}`);
  process.exit(1);
});
