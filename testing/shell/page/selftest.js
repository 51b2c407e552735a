// The shell's self-test: "main" runs the checks, "chat" answers them from the other window.
'use strict';

const shell = window.__TW_SHELL__;
const rows = document.querySelector('#results tbody');
const results = [];

function record(name, ok, detail) {
  results.push({ name, ok: !!ok, detail: String(detail ?? '') });
  const tr = document.createElement('tr');
  tr.className = ok ? 'pass' : 'fail';
  for (const [cls, text] of [['mark', ok ? 'PASS' : 'FAIL'], ['name', name], ['detail', detail ?? '']]) {
    const td = document.createElement('td');
    td.className = cls;
    td.textContent = String(text);
    tr.appendChild(td);
  }
  rows.appendChild(tr);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// Raw text to the host's handler, the way any script in the page could post it. The host's
// answer is the envelope's text, carried as the message of the rejection.
const postRaw = (text) => window.webkit.messageHandlers.twShell.postMessage(text)
  .then((t) => t, (e) => e.message);
const withTimeout = (p, ms = 5000) =>
  Promise.race([p, sleep(ms).then(() => { throw 'timed out'; })]);

function nextEvent(name) {
  return new Promise((resolve) => {
    let stop = null;
    shell.listen(name, (e) => { if (stop) stop(); resolve(e); }).then((u) => { stop = u; });
  });
}

async function settle(promise) {
  try {
    return { resolved: true, value: await promise };
  } catch (error) {
    return { resolved: false, error };
  }
}

async function check(name, body) {
  try {
    const [ok, detail] = await body();
    record(name, ok, detail);
  } catch (e) {
    record(name, false, 'threw: ' + e);
  }
}

async function runMain(cfg) {
  const games = cfg.gamesOrigin;
  await check('invoke resolves with JSON', async () => {
    const sent = { a: [1, 'x', { b: null }], t: 'é ✓' };
    const got = await shell.invoke('selftest_echo', sent);
    return [JSON.stringify(got) === JSON.stringify(sent), JSON.stringify(got)];
  });
  await check('invoke rejects with a plain string', async () => {
    const r = await settle(shell.invoke('no_such_command'));
    return [!r.resolved && typeof r.error === 'string' && r.error === 'Command no_such_command not found', r.error];
  });

  await check('a message nested 70,000 deep is refused and the host keeps answering', async () => {
    // Posted as raw text, the way any script in the page could.
    const deep = '{"kind":"invoke","cmd":"selftest_echo","args":{"a":' + '['.repeat(70000) +
      ']'.repeat(70000) + '}}';
    const reply = JSON.parse(await postRaw(deep));
    const after = await shell.invoke('selftest_echo', { still: 'here' });
    const refused = reply.ok === false &&
      reply.error === 'malformed bridge message: JSON nested deeper than 128 levels';
    return [refused && after.still === 'here', JSON.stringify(reply)];
  });

  await check('members of other types are refused and the host keeps answering', async () => {
    // Posted as raw text, the way any script in the page could.
    const post = async (raw) => JSON.parse(await postRaw(raw));
    const kind = await post('{"kind":1}');
    const command = await post('{"kind":"invoke","cmd":7}');
    const address = await post('{"kind":"op","name":"window.create","args":{"label":"x","url":5}}');
    const after = await shell.invoke('selftest_echo', { still: 'here' });
    const refused = kind.error === 'unknown bridge message ``' &&
      command.error === 'Command  not found' && address.ok === false &&
      String(address.error).startsWith('malformed bridge message: ');
    return [refused && after.still === 'here', JSON.stringify([kind, command, address])];
  });

  const ready = nextEvent('selftest-chat-ready');
  await check('window.create makes the chat window', async () => {
    await shell.op('window.create', { label: 'chat', url: 'selftest.html?chat', title: 'Self-test chat',
      width: 540, height: 470, x: 1350, y: 560, decorations: true, focus: false });
    // Listening only after the call answered still catches the event.
    const created = await withTimeout(nextEvent('window-created'));
    const again = await settle(shell.op('window.create', { label: 'chat', url: 'selftest.html?chat' }));
    await withTimeout(ready, 10000);
    return [created.payload.label === 'chat' && !again.resolved && String(again.error).includes('already exists'),
      `created ${created.payload.label}; duplicate: ${again.error}`];
  });

  await check('an event reaches both windows, sender included', async () => {
    const own = nextEvent('selftest-ping');
    const pong = nextEvent('selftest-pong');
    await shell.emit('selftest-ping', { n: 7 });
    const mine = await withTimeout(own);
    const theirs = await withTimeout(pong);
    const ok = mine.source === 'main' && mine.payload.n === 7 && theirs.source === 'chat' &&
      theirs.payload.sawSource === 'main' && theirs.payload.n === 7;
    return [ok, `main saw ${mine.source}; chat saw ${theirs.payload.sawSource}`];
  });

  await check('a storage event crosses windows', async () => {
    const token = 'v' + Math.random().toString(16).slice(2);
    const seen = new Promise((resolve) => {
      window.addEventListener('storage', (e) => { if (e.key === 'tw.selftest') resolve(e.newValue); });
    });
    await shell.emit('selftest-write-storage', { value: token }, 'chat');
    const value = await withTimeout(seen);
    return [value === token, value];
  });

  await check('fetch from "chat" to the games API is refused', async () => {
    const answer = nextEvent('selftest-chat-fetch');
    await shell.emit('selftest-do-fetch', { url: games + '/api/ping' }, 'chat');
    const e = await withTimeout(answer);
    return [!e.payload.resolved && e.payload.error.startsWith('fetch refused'), e.payload.error];
  });

  await check('the same fetch from "main" reaches the test server', async () => {
    const res = await shell.op('http.fetch', { url: games + '/api/ping', headers: [['Accept', 'application/json']] });
    const body = JSON.parse(atob(res.body));
    return [res.status === 200 && body.pong === true, `${res.status} ${atob(res.body)}`];
  });

  await check('a fetch whose redirect leaves the scope is refused', async () => {
    const r = await settle(shell.op('http.fetch', { url: games + '/api/redirect-out' }));
    return [!r.resolved && String(r.error).startsWith('fetch refused') && String(r.error).includes('/outside'), r.error];
  });

  await check('"chat" may not call program commands', async () => {
    const answer = nextEvent('selftest-chat-invoke');
    await shell.emit('selftest-do-invoke', {}, 'chat');
    const e = await withTimeout(answer);
    return [!e.payload.resolved && e.payload.error.includes('not allowed'), e.payload.error];
  });

  await check('"chat" may not use main-only window operations', async () => {
    const answer = nextEvent('selftest-chat-show');
    await shell.emit('selftest-do-show', {}, 'chat');
    const e = await withTimeout(answer);
    return [!e.payload.resolved && e.payload.error.includes('not allowed'), e.payload.error];
  });

  await check('the microphone is granted to "main" only, audio only', async () => {
    const audio = await settle(navigator.mediaDevices.getUserMedia({ audio: true }));
    if (audio.resolved) audio.value.getTracks().forEach((t) => t.stop());
    const video = await settle(navigator.mediaDevices.getUserMedia({ video: true }));
    const answer = nextEvent('selftest-chat-mic');
    await shell.emit('selftest-do-mic', {}, 'chat');
    const chat = await withTimeout(answer, 8000);
    const ok = audio.resolved && !video.resolved && !chat.payload.resolved;
    return [ok, `main audio ${audio.resolved ? 'granted' : audio.error}; main video ${video.resolved ? 'granted' : 'denied'}; chat audio ${chat.payload.resolved ? 'granted' : 'denied'}`];
  });

  await check('the app scheme sends type, policy and nosniff, and 404 for a missing file', async () => {
    const doc = await fetch('/selftest.html');
    const missing = await fetch('/assets/no-such-file.js');
    const type = doc.headers.get('content-type') || '';
    const policy = doc.headers.get('content-security-policy') || '';
    const ok = doc.status === 200 && type.startsWith('text/html') && policy.startsWith("default-src 'self'") &&
      !policy.includes('ipc') && doc.headers.get('x-content-type-options') === 'nosniff' && missing.status === 404;
    return [ok, `${doc.status} ${type}; nosniff ${doc.headers.get('x-content-type-options')}; missing ${missing.status}`];
  });

  await check('window queries answer', async () => {
    const monitors = await shell.op('window.available_monitors');
    const size = await shell.op('window.inner_size');
    const version = await shell.op('app.version');
    const labels = await shell.op('window.labels');
    const ok = monitors.length >= 1 && monitors[0].workArea.size.width > 0 && size.width === 1600 &&
      labels.includes('chat') && labels.includes('main') && typeof version === 'string';
    return [ok, `${monitors.length} monitor(s), ${size.width}x${size.height}, version ${version}`];
  });

  await check('new windows and outside navigation are refused', async () => {
    const opened = window.open(games + '/outside', '_blank');
    const before = location.href;
    location.href = games + '/outside';
    await sleep(800);
    return [opened === null && location.href === before, `still at ${location.pathname}`];
  });

  await shell.invoke('selftest_report', { results });
}

function runChat() {
  document.body.classList.add('chat');
  document.getElementById('heading').textContent = 'Self-test: chat window';
  const answer = (event, work) =>
    shell.listen(event, async () => {
      const r = await settle(work());
      shell.emit(event.replace('-do-', '-chat-'), r.resolved ? { resolved: true } : { resolved: false, error: String(r.error) }, 'main');
    });
  shell.listen('selftest-ping', (e) => {
    record('ping from ' + e.source, e.source === 'main', JSON.stringify(e.payload));
    shell.emit('selftest-pong', { n: e.payload.n, sawSource: e.source });
  });
  shell.listen('selftest-write-storage', (e) => {
    localStorage.setItem('tw.selftest', e.payload.value);
    record('wrote local storage', true, e.payload.value);
  });
  shell.listen('selftest-do-fetch', async (e) => {
    const r = await settle(shell.op('http.fetch', { url: e.payload.url }));
    record('my fetch refused', !r.resolved, r.error);
    shell.emit('selftest-chat-fetch', r.resolved ? { resolved: true } : { resolved: false, error: String(r.error) }, 'main');
  });
  answer('selftest-do-invoke', () => shell.invoke('app_exit'));
  answer('selftest-do-show', () => shell.op('window.show', { label: 'main' }));
  answer('selftest-do-mic', () => navigator.mediaDevices.getUserMedia({ audio: true }));
  shell.emit('selftest-chat-ready', {}, 'main');
}

async function start() {
  if (!shell) {
    document.getElementById('where').textContent = 'no shell object in this page';
    return;
  }
  document.getElementById('where').textContent = `window "${shell.label}" at ${location.href}`;
  if (shell.label === 'main') {
    runMain(await shell.invoke('selftest_config'));
  } else {
    runChat();
  }
}

start();
