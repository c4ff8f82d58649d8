// The single-second walk with two Timer0 values (52,559,999 date-times) typed
// into the page in headless Chromium, in the SIMD engine and in the plain one
// (as a browser without WebAssembly's SIMD takes it), beside the console tool
// typed the same session, on the same cores in one run: the seconds of each,
// run after run.
// The page's figure is its own, from the click to the list (the walk, the merge
// and result.txt), its workers started as the form was filled in, as a person
// fills it. Also the page's first paint and the time its engine is ready.
//
//   node bench/web_walk_page.mjs [RUNS]
//
// Run from the source tree after `make web` and `make tool` (TIDLIST_SITE_DIR and
// TIDLIST_BINARY as for the tests); Chromium is found as the page's tests find it,
// and playwright-core is the tests' own (tests/web/node_modules).
import { spawn, spawnSync } from 'node:child_process';
import net from 'node:net';
import os from 'node:os';
import { createRequire } from 'node:module';

import { exampleWords, runNative, sessionInput, siteDir } from '../tests/web/engine.mjs';

const require = createRequire(new URL('../tests/web/package.json', import.meta.url));
const { chromium } = require('playwright-core');

const HANG = 120000;
const runs = Math.max(1, Number(process.argv[2] || 5));

function findChromium() {
  if (process.env.TIDLIST_CHROMIUM) return process.env.TIDLIST_CHROMIUM;
  for (const name of ['chromium', 'chromium-browser', 'google-chrome']) {
    const found = spawnSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' });
    if (found.status === 0 && found.stdout.trim()) return found.stdout.trim();
  }
  throw new Error('no Chromium (set TIDLIST_CHROMIUM)');
}

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

async function waitForServer(url) {
  const deadline = Date.now() + HANG;
  for (;;) {
    try {
      if ((await fetch(url)).ok) return;
    } catch {
      // Not listening yet.
    }
    if (Date.now() > deadline) throw new Error('the server did not answer');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

const port = await freePort();
const server = spawn('python3', ['-m', 'http.server', String(port), '--bind', '127.0.0.1',
  '--directory', siteDir], { stdio: 'ignore' });
const browser = await chromium.launch({
  executablePath: findChromium(),
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'],
});
try {
  const url = `http://127.0.0.1:${port}/`;
  await waitForServer(url);
  const input = sessionInput(exampleWords, 'Y', 0, 0, 9);
  const cpu = (os.cpus()[0]?.model || 'unknown CPU').trim();
  console.log(`the single-second walk, two Timer0 values, No limit 9, on ${os.availableParallelism()} `
    + `CPUs of ${cpu}`);
  const list = (values) => values.map((s) => s.toFixed(3)).join(' ');
  const nativeSeconds = [];
  const pages = {};
  // The SIMD engine, then the plain one as a browser without WebAssembly's SIMD takes it.
  for (const withoutSimd of [false, true]) {
    const context = await browser.newContext();
    if (withoutSimd) {
      await context.addInitScript(() => {
        const validate = WebAssembly.validate;
        WebAssembly.validate = (bytes) => !bytes.includes(0x7b) && validate(bytes);
      });
    }
    const page = await context.newPage();
    page.setDefaultTimeout(HANG);
    await page.goto(url);
    await page.waitForSelector('body[data-ready="true"]');
    const start = await page.evaluate(() => ({
      paint: performance.getEntriesByName('first-contentful-paint')[0]?.startTime,
      ready: performance.now(),
      engine: self.TidlistEngineChoice.script.replace(/\.js$/, ''),
      workers: navigator.hardwareConcurrency,
    }));
    const hex = (w) => w.toString(16);
    const fields = { nazo: exampleWords[0], 'timer0-frequent': exampleWords[14],
      'timer0-drift': exampleWords[15], vcount: exampleWords[11], frame: exampleWords[13],
      gxstat: exampleWords[12] };
    for (let i = 1; i <= 6; ++i) fields[`mac${i}`] = exampleWords[4 + i];
    for (const [id, value] of Object.entries(fields)) await page.fill(`#${id}`, hex(value));
    await page.check('#drift-yes');
    await page.fill('#second-lower', '0');
    await page.fill('#second-upper', '0');
    await page.fill('#no-count', '9');
    const seconds = [];
    for (let run = 0; run < runs; ++run) {
      await page.evaluate(() => delete document.body.dataset.walkSeconds);
      // As a person fills the form before the click: the workers' engines are made meanwhile.
      await page.focus('#nazo');
      await page.waitForFunction(() => pool.ready >= pool.count);
      await page.click('#create');
      await page.waitForSelector('body[data-walk-seconds]');
      seconds.push(Number(await page.evaluate(() => document.body.dataset.walkSeconds)));
      const started = performance.now();
      const native = runNative(input);
      nativeSeconds.push((performance.now() - started) / 1000);
      if (native.result?.length !== 3145728) throw new Error('the console tool made no list');
    }
    await context.close();
    pages[start.engine] = seconds;
    console.log(`${start.engine}: first paint ${Math.round(start.paint)} ms, engine ready by `
      + `${Math.round(start.ready)} ms, ${start.workers} workers`);
    console.log(`  page in Chromium ${list(seconds)} s (median ${median(seconds).toFixed(3)})`);
  }
  console.log(`console tool       ${list(nativeSeconds)} s (median ${median(nativeSeconds).toFixed(3)}, `
    + 'the whole process)');
  for (const [engine, seconds] of Object.entries(pages)) {
    console.log(`${engine}: ${(median(seconds) / median(nativeSeconds)).toFixed(2)} times the `
      + "console tool's time");
  }
} finally {
  await browser.close();
  server.kill();
}
