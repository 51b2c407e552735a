// The stand-in services' command: `node standins.mjs [--games=URL] [--account=URL]
// [--flags=QUERY] [--sign-in-as=PLAYER|page]`. Prints one JSON line with the addresses it
// listens on, then runs until SIGINT or SIGTERM.
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { checkedAddress, LISTENERS, type Addresses, type ListenerName } from './config';
import { startStandins } from './standins';

const USAGE = `usage: standins [--<listener>=http://127.0.0.1:PORT]... [--flags=QUERY] [--sign-in-as=PLAYER|page]
listeners: ${Object.keys(LISTENERS).join(', ')}`;

function parse(argv: string[]) {
  const addresses: Partial<Addresses> = {};
  let search = '';
  let autoPlayer: string | null | undefined;
  for (const arg of argv) {
    const m = /^--([a-z-]+)=(.*)$/.exec(arg);
    if (!m) throw new Error(`unknown argument: ${arg}`);
    const [, key, value] = m;
    if (key === 'flags') search = value;
    else if (key === 'sign-in-as') autoPlayer = value === 'page' ? null : value;
    else if (key in LISTENERS) addresses[key as ListenerName] = checkedAddress(value);
    else throw new Error(`unknown option: --${key}`);
  }
  return { addresses, search, autoPlayer };
}

async function main(): Promise<void> {
  let options;
  try {
    options = parse(process.argv.slice(2));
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

main().catch((error: unknown) => {
  console.error(`standins: ${error instanceof Error ? error.message : String(error)}`);
  process.exit(1);
});
