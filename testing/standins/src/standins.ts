// The stand-in services in one process: every listener over one shared world.
import type { Server } from 'node:http';
import { AccountDesk, accountRoutes } from './accounts';
import { defaultAddresses, type Addresses, type ListenerName } from './config';
import { controlRoutes, faultPrelude, RequestLog } from './control';
import { gamesRoutes } from './games';
import { gifRoutes } from './gifs';
import { close, listen, Router, serve, type Answer } from './http';
import { MEDIA_PATH, mediaRoutes } from './media';
import { attachSocket } from './socket';
import { TokenBook } from './tokens';
import { StandinWorld } from './world';

export interface StandinOptions {
  /** Listener addresses; missing ones come from the loopback profile. */
  addresses?: Partial<Addresses>;
  /** The preview's query flags for the first world. */
  search?: string;
  /** Authorize signs in as this player at once; null shows the sign-in page. */
  autoPlayer?: string | null;
  /** Where the build's pictures are. */
  assetsDir: string;
}

export interface Standins {
  addresses: Addresses;
  world: StandinWorld;
  close(): Promise<void>;
}

function placeholderSignInPage(): Answer {
  return { status: 200, headers: { 'Content-Type': 'text/html; charset=utf-8' }, body: '<!doctype html><title>Sign in</title><p>No sign-in is scripted.</p>' };
}

export async function startStandins(options: StandinOptions): Promise<Standins> {
  const wanted: Addresses = { ...defaultAddresses(), ...options.addresses };
  const servers: Partial<Record<ListenerName, Server>> = {};
  const addresses = {} as Addresses;
  const log = new RequestLog();
  const tokens = new TokenBook();
  const accounts = new AccountDesk(options.autoPlayer === undefined ? 'u-self' : options.autoPlayer);

  // The games listener comes first: media addresses name its real port.
  const gamesRouter = new Router();
  let world: StandinWorld | null = null;
  const gamesServer = serve(gamesRouter, (req) => faultPrelude(world!, log, 'games')(req));
  try {
    addresses.games = await listen(gamesServer, wanted.games);
    servers.games = gamesServer;
    world = new StandinWorld(addresses.games + MEDIA_PATH);
    if (options.search) world.reset({ search: options.search });
    const sockets = attachSocket(gamesServer, world, tokens, addresses.games);
    controlRoutes(gamesRouter, { world, tokens, accounts, sockets, log, origin: addresses.games });
    gamesRoutes(gamesRouter, world, tokens, addresses.games);
    mediaRoutes(gamesRouter, world, options.assetsDir);

    const accountRouter = new Router();
    accountRoutes(accountRouter, world, tokens, accounts, addresses.games, placeholderSignInPage);
    const accountServer = serve(accountRouter, faultPrelude(world, log, 'account'));
    addresses.account = await listen(accountServer, wanted.account);
    servers.account = accountServer;

    const gifRouter = new Router();
    const gifServer = serve(gifRouter, faultPrelude(world, log, 'gif'));
    addresses.gif = await listen(gifServer, wanted.gif);
    servers.gif = gifServer;
    gifRoutes(gifRouter, addresses.gif);

    const ready = world;
    return {
      addresses,
      world: ready,
      close: async () => {
        await sockets.close();
        await Promise.all(Object.values(servers).map((s) => close(s)));
      },
    };
  } catch (error) {
    await Promise.all(Object.values(servers).map((s) => close(s)));
    throw error;
  }
}
