// Where the page's single-second walk (two Timer0 values, No limit 9) spends its
// time in headless Chromium: per worker its busy and idle time, the main thread's
// merge and hand-out time, the time before the first chunk starts and from the
// last report to the list shown, and the click to the list as a person sees it.
// The page is watched from outside (its workers' messages and its engine calls
// are timed by a script added to it), not changed.
//
//   node bench/web_walk_profile.mjs [RUNS] [WORKERS] [SITE_DIR[@WORKERS]...]
//
// WORKERS 0 keeps the page's own count (navigator.hardwareConcurrency); several
// site directories (or one several times, with other worker counts) are walked
// in turn, run after run (A/B alternated), each in a page of its own. Run as
// bench/web_walk_page.mjs is run.
import { findChromium, openPage, openSite } from '../tests/web/browser.mjs';

const runs = Math.max(1, Number(process.argv[2] || 3));
const workers = Number(process.argv[3] || 0);
const sites = process.argv.slice(4);

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Added to the page before its scripts: a log of every worker message with its
// arrival time, and the time of each engine call on the page that the walk makes.
function watch(workerCount) {
  if (workerCount > 0) {
    Object.defineProperty(Navigator.prototype, 'hardwareConcurrency', { get: () => workerCount });
  }
  const log = { messages: [], calls: {}, click: 0, shown: 0 };
  self.walkLog = log;
  const NativeWorker = self.Worker;
  let next = 0;
  self.Worker = class extends NativeWorker {
    constructor(...args) {
      super(...args);
      const id = next++;
      const post = this.postMessage.bind(this);
      this.postMessage = (message, transfer) => {
        if (message?.type === 'chunk') {
          log.messages.push({ id, at: performance.now(), type: 'sent', chunk: message.chunk });
        }
        post(message, transfer);
      };
      this.addEventListener('message', (event) => {
        const { type, chunk, milliseconds, positions, began, ended } = event.data;
        log.messages.push({ id, at: performance.now(), type, chunk, milliseconds, positions,
          began: began - performance.timeOrigin, ended: ended - performance.timeOrigin });
      });
    }
  };
  const timeCalls = () => {
    const calls = self.TidlistEngineCalls;
    if (!calls || calls.timed) return;
    calls.timed = true;
    for (const name of ['startMerger', 'mergeReport', 'mergedSince', 'writeList', 'checkResult', 'progress']) {
      const call = calls[name];
      log.calls[name] = { count: 0, ms: 0 };
      calls[name] = (...args) => {
        const started = performance.now();
        try {
          return call.apply(calls, args);
        } finally {
          log.calls[name].count += 1;
          log.calls[name].ms += performance.now() - started;
        }
      };
    }
  };
  document.addEventListener('DOMContentLoaded', timeCalls);
  addEventListener('click', (event) => {
    if (event.target?.id === 'create') {
      timeCalls();
      log.messages = [];
      for (const entry of Object.values(log.calls)) { entry.count = 0; entry.ms = 0; }
      log.click = performance.now();
      log.shown = 0;
      log.listShown = 0;
    }
  }, true);
  document.addEventListener('DOMContentLoaded', () => {
    new MutationObserver(() => {
      if (!log.shown && document.body.dataset.walkSeconds) log.shown = performance.now();
    }).observe(document.body, { attributes: true, attributeFilter: ['data-walk-seconds'] });
    const list = document.getElementById('list');
    new MutationObserver(() => {
      if (!log.listShown && !list.hidden) log.listShown = performance.now();
    }).observe(list, { attributes: true, attributeFilter: ['hidden'] });
  });
}

async function walkOnce(page) {
  await page.evaluate(() => delete document.body.dataset.walkSeconds);
  await page.focus('#nazo');
  await page.waitForFunction(() => pool.ready >= pool.count);
  await page.click('#create');
  await page.waitForSelector('body[data-walk-seconds]');
  return page.evaluate(() => ({ log: self.walkLog, seconds: Number(document.body.dataset.walkSeconds) }));
}

// The figures of one walk from its log.
function analyse({ log, seconds }) {
  const perWorker = new Map();
  let firstSent = Infinity;
  let lastReport = 0;
  for (const m of log.messages) {
    if (!perWorker.has(m.id)) {
      perWorker.set(m.id, { busy: 0, first: Infinity, last: 0, chunks: 0, firstIdle: 0, walked: [] });
    }
    const w = perWorker.get(m.id);
    if (m.type === 'sent') {
      firstSent = Math.min(firstSent, m.at);
      w.first = Math.min(w.first, m.at);
    } else if (m.type === 'report') {
      // The first report, less its walk: the worker's walker made, the messages' way
      // there and back, and the page's backlog of other workers' first reports.
      if (w.chunks === 0) w.firstIdle = m.at - w.first - m.milliseconds;
      w.busy += m.milliseconds;
      w.walked.push(m);
      w.last = Math.max(w.last, m.at);
      w.chunks += 1;
      lastReport = Math.max(lastReport, m.at);
    }
  }
  const active = [...perWorker.values()].filter((w) => w.chunks > 0);
  const lastEnds = active.map((w) => w.last).sort((a, b) => a - b);
  const positions = log.messages.filter((m) => m.type === 'report')
    .reduce((sum, m) => sum + m.positions, 0);
  const busy = active.reduce((sum, w) => sum + w.busy, 0);
  const span = lastReport - firstSent;
  return {
    clickToList: (log.listShown - log.click) / 1000,
    pageSeconds: seconds,
    beforeFirstChunk: firstSent - log.click,
    firstReportLag: median(active.map((w) => w.firstIdle)),
    // Per worker, as the worker saw it: from the click to its first chunk, and the
    // time between its chunks (its queue empty, or the thread not run).
    firstChunkBegan: median(active.map((w) => Math.min(...w.walked.map((m) => m.began)) - log.click)),
    betweenChunks: median(active.map((w) => {
      const walked = w.walked.slice().sort((a, b) => a.began - b.began);
      let idle = 0;
      for (let k = 1; k < walked.length; ++k) idle += walked[k].began - walked[k - 1].ended;
      return idle;
    })),
    walkSpan: span,
    lastReportToList: log.listShown - lastReport,
    listToStored: log.shown - log.listShown,
    tail: lastEnds[lastEnds.length - 1] - lastEnds[0],
    busyShare: busy / (span * active.length),
    perWorkerRate: positions / busy / 1000,
    workers: active.length,
    writeList: log.calls.writeList?.ms ?? 0,
    calls: log.calls,
  };
}

const chromiumPath = findChromium();
if (!chromiumPath) throw new Error('no Chromium (set TIDLIST_CHROMIUM)');
const entries = (sites.length > 0 ? sites : [process.env.TIDLIST_SITE_DIR]).map((entry) => {
  const [dir, count] = entry.split('@');
  return { dir, workers: count === undefined ? workers : Number(count) };
});
const dirs = entries.map((entry) => entry.dir);
const opened = [];
try {
  for (const dir of dirs) {
    process.env.TIDLIST_SITE_DIR = dir;
    const site = await openSite(chromiumPath, dir);
    opened.push(site);
  }
  const pages = [];
  for (const [index, site] of opened.entries()) {
    const context = await site.browser.newContext();
    await context.addInitScript(watch, entries[index].workers);
    const page = await context.newPage();
    page.setDefaultTimeout(120000);
    await page.goto(site.url);
    await page.waitForSelector('body[data-ready="true"]');
    const words = [0x2215f10, 0, 0, 0, 0, 0x00, 0x09, 0xbf, 0x12, 0x34, 0x56, 0x5f, 0x06, 0x08,
      0xc79, 0xc7a];
    const fields = { nazo: words[0], 'timer0-frequent': words[14], 'timer0-drift': words[15],
      vcount: words[11], frame: words[13], gxstat: words[12] };
    for (let i = 1; i <= 6; ++i) fields[`mac${i}`] = words[4 + i];
    for (const [id, value] of Object.entries(fields)) await page.fill(`#${id}`, value.toString(16));
    await page.check('#drift-yes');
    await page.fill('#second-lower', '0');
    await page.fill('#second-upper', '0');
    await page.fill('#no-count', '9');
    pages.push({ page, figures: [] });
  }
  for (let run = 0; run < runs; ++run) {
    for (const entry of pages) entry.figures.push(analyse(await walkOnce(entry.page)));
  }
  const keys = ['clickToList', 'pageSeconds', 'beforeFirstChunk', 'firstReportLag',
    'firstChunkBegan', 'betweenChunks', 'walkSpan', 'lastReportToList',
    'listToStored', 'writeList',
    'tail', 'busyShare', 'perWorkerRate'];
  pages.forEach((entry, index) => {
    console.log(`${dirs[index]} (${entry.figures[0].workers} workers)`);
    for (const key of keys) {
      const values = entry.figures.map((f) => f[key]);
      // A site whose workers do not say when they walk gives no such figure.
      if (values.every(Number.isNaN)) continue;
      console.log(`  ${key.padEnd(18)} ${values.map((v) => v.toFixed(3)).join(' ')}`
        + ` (median ${median(values).toFixed(3)})`);
    }
    const last = entry.figures[entry.figures.length - 1].calls;
    console.log('  main-thread calls (last run): ' + Object.entries(last)
      .map(([name, { count, ms }]) => `${name} ${count}x ${ms.toFixed(1)} ms`).join(', '));
  });
} finally {
  for (const site of opened) await site.close();
}
