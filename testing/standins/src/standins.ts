// The stand-in services in one process: every listener over one shared world.
import type { Server } from 'node:http';
import { AccountDesk, accountRoutes } from './accounts';
import { BuildFolder } from './builds';
import { defaultAddresses, LISTENERS, type Addresses, type ListenerName } from './config';
import { controlRoutes, faultPrelude, RequestLog } from './control';
import { gamesRoutes } from './games';
import { gifRoutes } from './gifs';
import { close, listen, Router, serve } from './http';
import { LauncherDesk, launcherRoutes } from './launcher';
import { MEDIA_PATH, mediaRoutes } from './media';
import { pageRoutes, signInPage } from './pages';
import { partnerRoutes } from './partner';
import { attachSocket } from './socket';
import { TokenBook } from './tokens';
import { StandinWorld } from './world';

export interface StandinOptions {
  /** Listener addresses; missing ones come from the loopback profile. */
  addresses?: Partial<Addresses>;
  /** Only these listeners (every one when absent). The games listener always runs. */
  only?: ListenerName[];
  /** The preview's query flags for the first world. */
  search?: string;
  /** Authorize signs in as this player at once; null shows the sign-in page. */
  autoPlayer?: string | null;
  /** Where the build's pictures are. */
  assetsDir: string;
  /** A folder of game builds (see builds.ts); without one, lookups answer the preview's made-up builds. */
  buildsDir?: string;
  /** Each build file response goes out at most this fast (bytes a second) from the start; none: full speed. */
  fileRate?: number | null;
}

export interface Standins {
  addresses: Partial<Addresses>;
  world: StandinWorld;
  close(): Promise<void>;
}

export async function startStandins(options: StandinOptions): Promise<Standins> {
  const wanted: Addresses = { ...defaultAddresses(), ...options.addresses };
  const runs = (name: ListenerName) => name === 'games' || !options.only || options.only.includes(name);
  const servers: Server[] = [];
  const addresses: Partial<Addresses> = {};
  const log = new RequestLog();
  const tokens = new TokenBook();
  const accounts = new AccountDesk(options.autoPlayer === undefined ? null : options.autoPlayer);
  const launcher = new LauncherDesk();
  launcher.fileRate = options.fileRate ?? null;
  const builds = options.buildsDir ? new BuildFolder(options.buildsDir) : null;
  const routers = Object.fromEntries(Object.keys(LISTENERS).map((name) => [name, new Router()])) as Record<ListenerName, Router>;
  let world: StandinWorld | null = null;

  const open = async (name: ListenerName): Promise<Server | null> => {
    if (!runs(name)) return null;
    const server = serve(routers[name], (req) => faultPrelude(world!, log, name)(req));
    addresses[name] = await listen(server, wanted[name]);
    servers.push(server);
    return server;
  };

  try {
    // The games listener comes first: media addresses name its real port.
    const gamesServer = (await open('games'))!;
    const games = addresses.games!;
    world = new StandinWorld(games + MEDIA_PATH);
    if (options.search) world.reset({ search: options.search });
    const sockets = attachSocket(gamesServer, world, tokens, games);
    controlRoutes(routers.games, { world, tokens, accounts, sockets, log, launcher, origin: games });
    launcherRoutes(routers.games, world, tokens, launcher, builds, games);
    gamesRoutes(routers.games, world, tokens, games, builds);
    mediaRoutes(routers.games, world, options.assetsDir);
    const ready = world;
    accountRoutes(routers.account, ready, tokens, accounts, games, (req) => signInPage(ready, req.query));
    pageRoutes(routers, ready, tokens);
    partnerRoutes(routers.partnerAuth, ready);
    mediaRoutes(routers.partnerAssets, ready, options.assetsDir);

    for (const name of Object.keys(LISTENERS) as ListenerName[]) {
      if (name !== 'games') await open(name);
    }
    if (addresses.gif) gifRoutes(routers.gif, addresses.gif);

    return {
      addresses,
      world: ready,
      close: async () => {
        await sockets.close();
        await Promise.all(servers.map((s) => close(s)));
      },
    };
  } catch (error) {
    await Promise.all(servers.map((s) => close(s)));
    throw error;
  }
}
