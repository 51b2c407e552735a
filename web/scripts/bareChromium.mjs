// Fresh loads in Chromium driven over a bare DevTools pipe, for the page benchmark. Playwright
// turns on the DevTools network domain for every page, and with it Chromium records the script
// stack that started each request: the first request started while a script's top level runs has
// V8 parse that whole script a second time for its source positions (the entry's 260 KiB, about
// 8 ms here). A player's window has no DevTools attached and pays none of it, and a trivial page
// that fetches nothing does not either, so those loads alone would weigh against the launcher's
// page. Here only the page domain is on, for the watcher that runs before the page's own script.
import { spawn } from 'node:child_process';
import { watchScript } from './pageTrace.mjs';

// The watcher says the element is shown by replacing its history entry with itself, which the page
// domain reports: nothing is evaluated on the page while it loads, and no other domain is on (the
// runtime domain alone, which a binding would need, made the launcher's page a quarter slower).
const SIGNAL = 'history.replaceState(history.state, "", location.href)';
const GIVE_UP_MS = 60_000;

function connect(child) {
  const out = child.stdio[3];
  let last = 0;
  let pending = '';
  const replies = new Map();
  const listeners = new Set();
  child.stdio[4].on('data', (data) => {
    pending += data;
    for (let end = pending.indexOf('\0'); end >= 0; end = pending.indexOf('\0')) {
      const message = JSON.parse(pending.slice(0, end));
      pending = pending.slice(end + 1);
      if (message.id !== undefined) replies.get(message.id)?.(message);
      else for (const listen of listeners) listen(message);
    }
  });
  const send = (method, params = {}, sessionId = undefined) =>
    new Promise((resolve, reject) => {
      const id = ++last;
      replies.set(id, (m) => {
        replies.delete(id);
        if (m.error) reject(new Error(`${method}: ${m.error.message}`));
        else resolve(m.result);
      });
      out.write(JSON.stringify({ id, method, params, ...(sessionId ? { sessionId } : {}) }) + '\0');
    });
  return { send, listeners };
}

/** A Chromium of its own; `load` opens the address in a fresh context and resolves to its times. */
export async function launchBare(executablePath, viewport) {
  const args = ['--headless', '--no-sandbox', '--disable-gpu', '--remote-debugging-pipe', '--no-first-run', 'about:blank'];
  const child = spawn(executablePath, args, { stdio: ['ignore', 'ignore', 'ignore', 'pipe', 'pipe'] });
  const { send, listeners } = connect(child);

  const shownCall = (sessionId) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => done(reject, new Error('the element was not shown within a minute')), GIVE_UP_MS);
      const listen = (m) => {
        if (m.method === 'Page.navigatedWithinDocument' && m.sessionId === sessionId) done(resolve);
      };
      const done = (settle, value) => {
        clearTimeout(timer);
        listeners.delete(listen);
        settle(value);
      };
      listeners.add(listen);
    });

  async function load(url, selector) {
    const { browserContextId } = await send('Target.createBrowserContext', { disposeOnDetach: true });
    const { targetId } = await send('Target.createTarget', { url: 'about:blank', browserContextId, ...viewport });
    const { sessionId } = await send('Target.attachToTarget', { targetId, flatten: true });
    await send('Page.enable', {}, sessionId);
    await send('Page.addScriptToEvaluateOnNewDocument', { source: watchScript(selector, SIGNAL) }, sessionId);
    const shown = shownCall(sessionId);
    await send('Page.navigate', { url }, sessionId);
    await shown;
    const { result } = await send('Runtime.evaluate', { expression: 'JSON.stringify({ drawn: window.__drawnAt, shown: window.__shownAt })', returnByValue: true }, sessionId);
    await send('Target.closeTarget', { targetId });
    await send('Target.disposeBrowserContext', { browserContextId }).catch(() => {});
    const times = JSON.parse(result.value);
    if (times.shown === undefined) throw new Error(`${url}: the page changed its history entry before the element was shown`);
    return times;
  }

  const close = () => {
    child.kill();
  };
  return { load, close };
}
