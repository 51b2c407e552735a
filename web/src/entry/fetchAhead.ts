// The entry's first import. Its body runs before the rest of the entry is evaluated (React above
// all, most of the entry's time), so the window's own code, and outside the shell the preview's
// server, are on their way while that runs instead of being asked for after it. The later
// imports of the same modules take these fetches over; a failure is theirs to report. The main
// window's first screen also waits for the host's stored-session question, which is asked here
// for the same reason (the start takes its answer; a start that signs in afresh asks nothing).
import { askStoredSessionEarly } from '../auth/storedSession';
import { inShell } from '../shell/env';
import { roleFromQuery } from './roles';

const role = roleFromQuery(location.search);
const ignore = () => {};
if (role.kind === 'main') {
  import('./mainRole').catch(ignore);
  if (!new URLSearchParams(location.search).has('signedin')) askStoredSessionEarly();
} else if (role.kind === 'chat') import('../chat/app/ChatWindowApp').catch(ignore);
else import('../social/views/FriendWidgets').catch(ignore);
if (!inShell) import('../preview/backend').catch(ignore);
