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
import os from 'node:os';

import { findChromium, openPage, openSite } from '../tests/web/browser.mjs';
import { exampleWords, runNative, sessionInput } from '../tests/web/engine.mjs';

const runs = Math.max(1, Number(process.argv[2] || 5));

const median = (values) => values.slice().sort((a, b) => a - b)[Math.floor(values.length / 2)];

const chromiumPath = findChromium();
if (!chromiumPath) throw new Error('no Chromium (set TIDLIST_CHROMIUM)');
const site = await openSite(chromiumPath);
try {
  const { url, browser } = site;
  const input = sessionInput(exampleWords, 'Y', 0, 0, 9);
  const cpu = (os.cpus()[0]?.model || 'unknown CPU').trim();
  console.log(`the single-second walk, two Timer0 values, No limit 9, on ${os.availableParallelism()} `
    + `CPUs of ${cpu}`);
  const list = (values) => values.map((s) => s.toFixed(3)).join(' ');
  const nativeSeconds = [];
  const pages = {};
  // The SIMD engine, then the plain one as a browser without WebAssembly's SIMD takes it.
  for (const withoutSimd of [false, true]) {
    const { context, page } = await openPage(browser, url, { withoutSimd });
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
  await site.close();
}
