import { accessToken, refreshAccessToken } from '../auth/session';
import { SOCKET_URL } from '../config/services';
import { RealtimeSocket, type SocketLike } from './realtime';

/** The page's one socket; created in every window, opened only when a listener subscribes. */
export const realtimeSocket = new RealtimeSocket({
  url: SOCKET_URL,
  accessToken,
  refreshAccessToken,
  // The DOM socket fits SocketLike; its handler types are just more specific.
  openSocket: (url) => new WebSocket(url) as unknown as SocketLike,
});
