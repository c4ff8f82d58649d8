// The page in headless Chromium, served on 127.0.0.1 by Python's own server on a
// port picked free: a whole session typed into the form, a dropped config.txt
// and result.txt, the stop button, the lookup, and screenshots for a person to
// look at (build/web-test/).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { drop, findChromium, openPage as openSiteTab, openSite, typeSession } from './browser.mjs';

import {
  DRIFT_TIMER0, calls, exampleWords, nativeBinary, newEngine, runNative, sessionInput, siteDir, sourceDir,
} from './engine.mjs';

const shotsDir = path.join(sourceDir, 'build', 'web-test');

const chromiumPath = findChromium();
const skip = (!chromiumPath && 'no Chromium') || (!fs.existsSync(nativeBinary) && 'no console tool built')
  || (!fs.existsSync(path.join(siteDir, 'index.html')) && 'no site built');
let site;

before(async () => {
  if (skip) return;
  fs.mkdirSync(shotsDir, { recursive: true });
  site = await openSite(chromiumPath);
});

after(async () => {
  await site?.close();
});

function openPage({ withoutSimd = false } = {}) {
  return openSiteTab(site.browser, site.url, {
    withoutSimd, contextOptions: { acceptDownloads: true, viewport: { width: 900, height: 1400 } },
  });
}

// Types the example session with the drift answer `drift` (seconds 0-0, No limit 9), makes
// the list, downloads result.txt and holds it to the console tool's for the same session
// byte for byte; gives the console tool's run.
async function makeListLikeTheConsoleTool(page, drift) {
  await typeSession(page, exampleWords, drift, 0, 0, 9);
  await page.click('#create');
  const download = page.waitForEvent('download');
  await page.waitForSelector('#list:not([hidden])');
  await page.click('#download');
  const file = await (await download).path();
  const native = runNative(sessionInput(exampleWords, drift, 0, 0, 9));
  assert.ok(Buffer.from(fs.readFileSync(file)).equals(native.result), 'result.txt differs');
  return native;
}

test('a whole session typed into the form gives the console tool\'s result.txt, and a reload keeps it',
  { skip }, async () => {
    const { context, page } = await openPage();
    try {
      // Chromium runs WebAssembly's SIMD, so the page and its workers take that engine.
      assert.equal(await page.evaluate(() => self.TidlistEngineChoice.script),
        'tidlist_engine_simd128.js');
      // Both Timer0 values over a single second: the whole walk of 52,559,999 date-times,
      // with both-Timer0 entries, fallback entries and the drift marker's two answers.
      const native = await makeListLikeTheConsoleTool(page, 'Y');
      const text = await page.textContent('#console');
      const closing = native.output.match(/要件を満たした割合 \d+ \/ 65536/)[0];
      assert.ok(text.includes(closing), text);
      assert.match(text, /result.txtの読み込み成功/);
      await page.fill('#lookup-id', '12345');
      await page.click('#lookup-button');
      const answer = await page.textContent('#lookup-answer');
      const stored = new TextDecoder('shift_jis').decode(native.result.subarray(12345 * 48, 12345 * 48 + 46));
      const [line, marker] = answer.split('\n');
      assert.equal(line, stored);
      assert.ok(['（タイマーずれでも同じIDになります）', '（よく出るTimer0のときだけこのIDになります）']
        .includes(marker), answer);
      // The marker the engine gives for the list's parameters: the page passed them.
      const engine = await newEngine();
      calls.checkResult(engine, native.result);
      assert.equal(answer, calls.lookup(engine, 12345, { walkWords: exampleWords,
        timer0Drift: exampleWords[DRIFT_TIMER0], lower: 0, upper: 0, limit: 9 }));
      await page.screenshot({ path: path.join(shotsDir, 'done.png'), fullPage: true });
      // A reload keeps the list and the lookup.
      await page.reload();
      await page.waitForSelector('body[data-ready="true"]');
      await page.waitForSelector('#list:not([hidden])');
      await page.fill('#lookup-id', '12345');
      await page.click('#lookup-button');
      assert.equal(await page.textContent('#lookup-answer'), answer);
      assert.equal(await page.inputValue('#nazo'), exampleWords[0].toString(16));
    } finally {
      await context.close();
    }
  });

test('a dropped config.txt fills the form; a broken one is refused with its reason', { skip }, async () => {
  const { context, page } = await openPage();
  try {
    const good = '5F C79 C7A 0 6 8 00-09-bf-12-34-56 3';
    await drop(page, [{ name: 'config.txt', bytes: new TextEncoder().encode(good) }]);
    await page.waitForFunction(() => document.getElementById('console').textContent.includes('config.txt'));
    const native = runNative('', { 'config.txt': good });
    const shown = await page.textContent('#console');
    assert.ok(native.output.includes(shown), shown);
    assert.equal(await page.inputValue('#vcount'), '5f');
    assert.equal(await page.inputValue('#timer0-frequent'), 'c7a');
    assert.equal(await page.inputValue('#timer0-drift'), 'c79');
    const bad = '5F C79 zz 0 6 8 00-09-bf-12-34-56 3';
    await drop(page, [{ name: 'config.txt', bytes: new TextEncoder().encode(bad) }]);
    await page.waitForFunction(() => document.getElementById('console').textContent.includes('失敗'));
    const refused = await page.textContent('#console');
    assert.ok(runNative('', { 'config.txt': bad }).output.includes(refused), refused);
  } finally {
    await context.close();
  }
});

test('a dropped result.txt of the wrong size is refused as the console tool refuses it', { skip }, async () => {
  const { context, page } = await openPage();
  try {
    const bytes = new Uint8Array(4800).fill(0x30);
    await drop(page, [{ name: 'result.txt', bytes }]);
    await page.waitForFunction(() => document.getElementById('console').textContent.includes('失敗'));
    const shown = await page.textContent('#console');
    assert.ok(runNative('', { 'result.txt': bytes }).output.includes(shown), shown);
    assert.equal(await page.isHidden('#list'), true);
  } finally {
    await context.close();
  }
});

test('a browser without WebAssembly SIMD takes the plain engine, which gives the console tool\'s result.txt',
  { skip }, async () => {
    const { context, page } = await openPage({ withoutSimd: true });
    try {
      assert.equal(await page.evaluate(() => self.TidlistEngineChoice.script), 'tidlist_engine.js');
      // Equal Timer0 values (the drift answer N): the walk ends early.
      await makeListLikeTheConsoleTool(page, 'N');
    } finally {
      await context.close();
    }
  });

test('the stop button stops the walk and leaves no list', { skip }, async () => {
  const { context, page } = await openPage();
  try {
    // Two Timer0 values: a walk far longer than the test.
    await typeSession(page, exampleWords, 'Y', 0, 59, 9);
    await page.click('#create');
    await page.waitForFunction(() => document.getElementById('walk-line').textContent.includes('件/秒')
      && !document.getElementById('walk-line').textContent.includes('--:--:--'));
    await page.screenshot({ path: path.join(shotsDir, 'walk.png'), fullPage: true });
    await page.click('#stop');
    assert.equal(await page.isHidden('#walk'), true);
    assert.equal(await page.isHidden('#list'), true);
    // Nothing is kept: a reload offers no list.
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]');
    assert.equal(await page.isHidden('#list'), true);
  } finally {
    await context.close();
  }
});
