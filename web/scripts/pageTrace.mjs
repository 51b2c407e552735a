// Where a page's first render spends the renderer's main thread: fresh loads under a Chromium
// trace, the thread's CPU time split into script (the launcher's and the preview's own), styles,
// layout, paint, fonts, pictures, parsing and loading, for three stretches of the load: from
// navigation until the start's update check is done (the sign-in card's start too), from there to
// the watched element in the DOM, and from there to the frame that shows it. Used by the page
// benchmark.

// The first rule that names an event decides its share; an event no rule names takes its parent's.
// A picture's own document (an SVG is a whole page of its own) counts as pictures throughout.
const RULES = [
  ['pictures', /IsolatedSVGDocumentHost|SVGImage|PaintImage|Decode ?Image|ImageResource|ImageLoader|BitmapImage/],
  ['fonts', /Font/],
  ['script', /^(EvaluateScript|FunctionCall|RunMicrotasks|TimerFire|EventDispatch|FireAnimationFrame|FireIdleCallback|v8[.:]|V8\.|MessagePort|SerializedScriptValue|AsyncTask|HandlePostMessage|XHR|ParseScript|CompileScript|CompileCode|ResizeObserver)/],
  ['styles', /recalcStyle|updateStyle|UpdateLayoutTree|StyleSheet|CSSParser|StyleEngine|ScheduleStyle|rebuildLayoutTree|updateActiveStyle|StyleResolver|SelectorQuery/i],
  ['layout', /Layout|ShapeText|InlineNode|IntersectionObserver/],
  ['paint', /Paint|Layerize|^Commit$|Composit|Raster|HitTest|UpdateLayer/],
  ['parsing and loading', /ParseHTML|DecodedDataDocumentParser|Document::|DocumentLoader|HTMLDocumentParser|Resource|Loader|Fetch|Navigation/],
];
export const SHARES = ['script, the launcher', "script, the preview's", 'styles', 'layout', 'paint', 'fonts', 'pictures', 'parsing and loading', 'other'];

const ruleOf = (name) => RULES.find(([, re]) => re.test(name))?.[0];
const base = (url) => url.replace(/^.*\//, '').replace(/[?#].*$/, '');

/**
 * The preview's share of the script's samples between two times: a sample is the preview's when
 * the innermost frame with a script address is one of its files (its sample server's code, and the
 * built-in functions that code calls). The samples share the trace's clock.
 */
function previewFraction(profile, from, to, previewFiles) {
  const nodes = new Map(profile.nodes.map((n) => [n.id, n]));
  const parents = new Map();
  for (const n of profile.nodes) for (const c of n.children ?? []) parents.set(c, n.id);
  const owner = new Map();
  const ownerOf = (id) => {
    if (!owner.has(id)) {
      const url = nodes.get(id).callFrame.url;
      owner.set(id, url ? previewFiles.has(base(url)) : parents.has(id) ? ownerOf(parents.get(id)) : false);
    }
    return owner.get(id);
  };
  let t = profile.startTime;
  let all = 0;
  let preview = 0;
  profile.samples.forEach((id, i) => {
    t += profile.timeDeltas[i];
    const name = nodes.get(id).callFrame.functionName;
    if (t < from || t >= to || name === '(idle)' || name === '(program)') return;
    all += 1;
    if (ownerOf(id)) preview += 1;
  });
  return all ? preview / all : 0;
}

/** CPU milliseconds of one thread's events between two trace times, by share. */
function split(events, from, to, previewFiles, profile) {
  const out = Object.fromEntries(SHARES.map((s) => [s, 0]));
  const stack = [];
  for (const e of events) {
    while (stack.length && stack.at(-1).ts + stack.at(-1).dur <= e.ts) stack.pop();
    const parent = stack.at(-1);
    const own = ruleOf(e.name);
    e.share = parent?.share === 'pictures' || own === 'pictures' ? 'pictures' : (own ?? parent?.share ?? 'other');
    e.url = e.args?.data?.url ? base(e.args.data.url) : parent?.url;
    e.self = e.tdur;
    if (parent) parent.self -= e.tdur;
    stack.push(e);
  }
  let script = 0;
  for (const e of events) {
    if (e.ts < from || e.ts >= to) continue;
    if (e.share === 'script') script += e.self / 1000;
    else out[e.share] += e.self / 1000;
  }
  // A trace names the script a task started in, not the code a promise's continuation runs: the
  // profiler's samples split the script's time.
  const preview = script * previewFraction(profile, from, to, previewFiles);
  out["script, the preview's"] = preview;
  out['script, the launcher'] = script - preview;
  return out;
}

// Records, in the page's own clock, when the first element matching the selector appears, and
// when the frame that paints its first text is shown (element timing: the text's own element is
// marked as soon as it is in the DOM, before any frame could paint it); then runs `signal`, a
// statement that tells the driver.
const SHOWN = 'tw-bench-shown';
export const watchScript = (selector, signal) => `
  (() => {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) {
        if (e.identifier !== 'tw-bench' || window.__shownAt !== undefined) continue;
        window.__shownAt = e.renderTime || e.loadTime;
        ${signal};
      }
    }).observe({ type: 'element', buffered: true });
    const seen = () => {
      const el = document.querySelector(${JSON.stringify(selector)});
      if (!el || window.__drawnAt !== undefined) return;
      window.__drawnAt = performance.now();
      performance.mark('tw-bench-in-dom');
      const text = document.createTreeWalker(el, NodeFilter.SHOW_TEXT, { acceptNode: (n) => (n.data.trim() ? 1 : 3) }).nextNode();
      (text ? text.parentElement : el).setAttribute('elementtiming', 'tw-bench');
    };
    new MutationObserver(seen).observe(document, { childList: true, subtree: true });
  })();`;

/**
 * Loads the address in the page and waits until the element is shown, without acting on the page
 * meanwhile: Playwright's own waits (for a selector, for a function) evaluate its injected script
 * in the page, on the main thread the load is measured on. Resolves to when the element came into
 * the DOM and when it was shown, in the page's clock from the navigation's start.
 */
export async function loadUntilShown(page, url, selector) {
  await page.addInitScript(watchScript(selector, `console.debug(${JSON.stringify(SHOWN)})`));
  const shown = page.waitForEvent('console', { predicate: (m) => m.text() === SHOWN, timeout: 60_000 });
  await page.goto(url);
  await shown;
  return page.evaluate(() => ({ drawn: window.__drawnAt, shown: window.__shownAt }));
}

const PICTURE = /\.(svg|webp|png)$/;
const CATEGORIES = 'devtools.timeline,disabled-by-default-devtools.timeline,blink.user_timing,v8.execute,loading,blink';

/**
 * Mean CPU milliseconds of the page's main thread per stretch and share over `loads` traced fresh
 * loads, with the stretches' wall times and the pictures' own documents counted.
 */
export async function traceFirstRender(browser, url, selector, loads, previewFiles) {
  const sum = { start: {}, render: {}, paint: {} };
  const wall = { start: 0, render: 0, paint: 0 };
  let svgDocs = 0;
  let asked = 0;
  let svgAsked = 0;
  let previewPictures = 0;
  for (let i = 0; i < loads; i += 1) {
    const context = await browser.newContext({ viewport: { width: 1600, height: 900 } });
    const page = await context.newPage();
    const cdp = await context.newCDPSession(page);
    const events = [];
    cdp.on('Tracing.dataCollected', (e) => events.push(...e.value));
    const complete = new Promise((ok) => cdp.once('Tracing.tracingComplete', ok));
    await cdp.send('Tracing.start', { categories: CATEGORIES, transferMode: 'ReportEvents' });
    await cdp.send('Profiler.enable');
    await cdp.send('Profiler.setSamplingInterval', { interval: 200 });
    await cdp.send('Profiler.start');
    const { shown: shownAt } = await loadUntilShown(page, url, selector);
    const { profile } = await cdp.send('Profiler.stop');
    await cdp.send('Tracing.end');
    await complete;
    await context.close();

    const mark = (name) => events.find((e) => e.name === name && e.cat.includes('user_timing'));
    const inDom = mark('tw-bench-in-dom');
    const checked = mark('tw-start-check-done') ?? inDom;
    const thread = (e) => e.pid === inDom.pid && e.tid === inDom.tid;
    // A mark carries its time in the page's clock, whose zero is the navigation's start.
    const navigation = inDom.ts - inDom.args.data.startTime * 1000;
    const shown = navigation + shownAt * 1000;
    const own = events.filter((e) => thread(e) && e.ph === 'X' && e.dur !== undefined && e.tdur !== undefined).sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    const stretches = { start: [navigation, checked.ts], render: [checked.ts, inDom.ts], paint: [inDom.ts, shown] };
    for (const [name, [from, to]] of Object.entries(stretches)) {
      wall[name] += (to - from) / 1000 / loads;
      for (const [share, ms] of Object.entries(split(own, from, to, previewFiles, profile))) sum[name][share] = (sum[name][share] ?? 0) + ms / loads;
    }
    const svgs = events.filter((e) => thread(e) && e.name === 'IsolatedSVGDocumentHost::IsolatedSVGDocumentHost' && e.ts < shown);
    svgDocs += svgs.length / loads;
    const pictures = events.filter((e) => e.name === 'ResourceSendRequest' && e.ts < shown && PICTURE.test(e.args.data.url));
    asked += pictures.length / loads;
    svgAsked += pictures.filter((e) => /\.svg$/.test(e.args.data.url)).length / loads;
    previewPictures += pictures.filter((e) => previewFiles.has(base(e.args.data.url))).length / loads;
  }
  return { sum, wall, svgDocs, asked, svgAsked, previewPictures };
}

/** Prints a traceFirstRender result as a table: a column per stretch, a row per share. */
export function printFirstRender(name, { sum, wall, svgDocs, asked, svgAsked, previewPictures }) {
  const cols = ['start', 'render', 'paint'];
  const cell = (v) => v.toFixed(1).padStart(10);
  console.log(`  ${name}`);
  console.log(`    ${''.padEnd(24)}${'start'.padStart(10)}${'render'.padStart(10)}${'paint'.padStart(10)}${'all'.padStart(10)}`);
  for (const share of SHARES) {
    const values = cols.map((c) => sum[c][share] ?? 0);
    console.log(`    ${share.padEnd(24)}${values.map(cell).join('')}${cell(values.reduce((a, b) => a + b, 0))}`);
  }
  const totals = cols.map((c) => Object.values(sum[c]).reduce((a, b) => a + b, 0));
  console.log(`    ${'main thread CPU'.padEnd(24)}${totals.map(cell).join('')}${cell(totals.reduce((a, b) => a + b, 0))}`);
  const walls = cols.map((c) => wall[c]);
  console.log(`    ${'wall'.padEnd(24)}${walls.map(cell).join('')}${cell(walls.reduce((a, b) => a + b, 0))}`);
  console.log(
    `    pictures asked for before it shows: ${asked.toFixed(1)} (the preview's sample pictures ${previewPictures.toFixed(1)}), ` +
      `SVG among them ${svgAsked.toFixed(1)}; SVGs built as documents of their own: ${svgDocs.toFixed(1)}`,
  );
}
