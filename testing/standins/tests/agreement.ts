// The preview backend's table of cases over loopback: a harness that drives the stand-ins through
// the page's own client and socket. Each test file runs some sections against its own stand-ins.
import { afterAll, beforeAll, expect } from 'vitest';
import type { Backend } from '../../../web/src/api/client';
import type { ApiError } from '../../../web/src/api/errors';
import type { SocketFrame } from '../../../web/src/api/records';
import { describeBackendContract, type BackendHarness, type ContractSection } from '../../../web/src/testing/backendContract';
import { eventually, pageClient, RunningStandins, signIn, type PageClient } from './standins';

let s: RunningStandins;
let clients: PageClient[] = [];
let clockOffset = 0;

async function seat(player: string): Promise<Backend> {
  const c = pageClient(s, await signIn(s, player));
  clients.push(c);
  return c.client;
}

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

const overLoopback: BackendHarness = {
  async start(options = {}) {
    // The previous case's sockets go first, so none of them reconnects into the new world.
    for (const c of clients) c.stop();
    clients = [];
    clockOffset = 0;
    await s.control('reset', { search: options.search ?? '', fixture: options.fixture });
    return seat('u-self');
  },
  as: seat,
  settle: <T,>(p: Promise<T>) => p.catch((e: unknown) => e as ApiError),
  within: (ms, check) => eventually(check, ms + 10_000),
  pause: (ms) => new Promise((ok) => setTimeout(ok, ms + 200)),
  async skipClock(ms) {
    clockOffset += ms;
    await s.control('clock', { advanceMs: ms });
  },
  async expectDelay(call, ms) {
    const started = performance.now();
    await call().catch(() => undefined);
    expect(performance.now() - started).toBeGreaterThanOrEqual(ms - 1);
  },
  async listen(b) {
    const frames: SocketFrame[] = [];
    b.subscribe((f) => frames.push(f));
    if (!(await eventually(() => frames.some((f) => f.type === 'ready')))) throw new Error('no ready frame');
    return frames;
  },
  get picturePattern() {
    return new RegExp(`^${escape(s.games)}/media/`);
  },
  now: () => Date.now() + clockOffset,
};

/** Runs these sections of the table against stand-ins of this test file's own. */
export function describeOverLoopback(sections: readonly ContractSection[]): void {
  beforeAll(async () => {
    s = await RunningStandins.start(['--sign-in-as=u-self']);
  });
  afterAll(async () => {
    for (const c of clients) c.stop();
    await s?.stop();
  });
  describeBackendContract('stand-ins', overLoopback, sections);
}
