// The games server's websocket at /ws: the first frame must be {"type": "auth", "token"}; a good
// token subscribes the connection to its player's frames (the backend greets with "ready"), a
// later "auth" renews it, and every other frame goes to the player's backend.
import type { Server } from 'node:http';
import { WebSocketServer, type WebSocket } from 'ws';
import type { SocketFrame } from '../../../web/src/api/records';
import { absoluteMedia } from './media';
import type { TokenBook } from './tokens';
import type { StandinWorld } from './world';

export const CLOSE_UNAUTHORISED = 4401;
export const CLOSE_RATE_LIMITED = 4429;
/** The world was reset under the connection: the page reconnects to the new one. */
export const CLOSE_RESTART = 1012;
const AUTH_WAIT_MS = 10_000;
const SOCKET_LIFETIME_S = 900;

function parseFrame(data: unknown): SocketFrame | null {
  let frame: unknown;
  try {
    frame = JSON.parse(String(data));
  } catch {
    return null;
  }
  if (!frame || typeof frame !== 'object' || Array.isArray(frame)) return null;
  return typeof (frame as SocketFrame).type === 'string' ? (frame as SocketFrame) : null;
}

export interface SocketDesk {
  /** Refuses the next connections with 4429, as a server with too many connections does. */
  refuseNext: number;
  close(): Promise<void>;
}

export function attachSocket(server: Server, world: StandinWorld, tokens: TokenBook, origin: string): SocketDesk {
  const wss = new WebSocketServer({ noServer: true, maxPayload: 256 * 1024 });
  const desk: SocketDesk = {
    refuseNext: 0,
    close: () =>
      new Promise((resolve) => {
        for (const ws of wss.clients) ws.terminate();
        wss.close(() => resolve());
      }),
  };

  server.on('upgrade', (req, socket, head) => {
    if (new URL(req.url ?? '/', 'http://stand-in').pathname !== '/ws') {
      socket.end('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => {
      if (desk.refuseNext > 0) {
        desk.refuseNext--;
        ws.close(CLOSE_RATE_LIMITED, 'too many connections');
        return;
      }
      connection(ws);
    });
  });

  world.onReset(() => {
    for (const ws of wss.clients) ws.close(CLOSE_RESTART, 'world reset');
  });

  function connection(ws: WebSocket): void {
    let userId: string | null = null;
    let unsubscribe: (() => void) | null = null;
    const send = (frame: SocketFrame) => {
      if (ws.readyState === ws.OPEN) ws.send(JSON.stringify(absoluteMedia(frame, origin)));
    };
    const authTimer = setTimeout(() => ws.close(CLOSE_UNAUTHORISED, 'no auth'), AUTH_WAIT_MS);

    ws.on('message', (data) => {
      try {
        receive(data);
      } catch {
        ws.close(CLOSE_UNAUTHORISED, 'refused');
      }
    });
    const receive = (data: unknown) => {
      const frame = parseFrame(data);
      if (!frame) return;
      if (frame.type === 'auth') {
        const who = typeof frame.token === 'string' ? tokens.userOf(frame.token) : null;
        if (!who || (userId !== null && who !== userId)) {
          ws.close(CLOSE_UNAUTHORISED, 'bad token');
          return;
        }
        clearTimeout(authTimer);
        if (userId === null) {
          userId = who;
          unsubscribe = world.seat(who).subscribe(send);
        } else {
          send({ type: 'ready', userId, expiresAt: Math.floor(world.now() / 1000) + SOCKET_LIFETIME_S });
        }
        return;
      }
      if (userId === null) {
        ws.close(CLOSE_UNAUTHORISED, 'auth first');
        return;
      }
      world.seat(userId).sendFrame(frame);
    };
    ws.on('close', () => {
      clearTimeout(authTimer);
      unsubscribe?.();
    });
  }

  return desk;
}
