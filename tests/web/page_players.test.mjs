// The page as a player uses it, in headless Chromium: on a phone's screen, with
// mistakes in the form, offline after a first visit, opened from a file, with a
// worker or the engine that cannot load, after a reload, with several IDs at once,
// with the boot timer on a fake clock, and read by a screen reader's tree.
// Screenshots of the phone and desktop layouts go to build/web-test/.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import { after, before, test } from 'node:test';

import { drop, findChromium, openPage, openSite, serveSite, typeSession } from './browser.mjs';
import {
  DRIFT_TIMER0, FREQUENT_TIMER0, calls, exampleConfig, exampleWords, nativeBinary, newEngine,
  runNative, sessionInput, siteDir, sourceDir,
} from './engine.mjs';

const shotsDir = path.join(sourceDir, 'build', 'web-test');
const PHONE = { viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true };
const DESKTOP = { viewport: { width: 1280, height: 900 } };

const chromiumPath = findChromium();
const skip = (!chromiumPath && 'no Chromium') || (!fs.existsSync(nativeBinary) && 'no console tool built')
  || (!fs.existsSync(path.join(siteDir, 'index.html')) && 'no site built');
let site;
let engine;
// The console tool's list for the example session without the drift (a quick walk).
let nativeList;

before(async () => {
  if (skip) return;
  fs.mkdirSync(shotsDir, { recursive: true });
  site = await openSite(chromiumPath);
  engine = await newEngine();
  nativeList = runNative(sessionInput(exampleWords, 'N', 0, 0, 9)).result;
});

after(async () => {
  await site?.close();
});

// What the screen shows with `selector` scrolled to its top (NAME.png), and the whole page
// (NAME-full.png).
async function shot(page, name, selector) {
  if (selector) await page.locator(selector).first().evaluate((element) => element.scrollIntoView());
  await page.screenshot({ path: path.join(shotsDir, `${name}.png`) });
  await page.screenshot({ path: path.join(shotsDir, `${name}-full.png`), fullPage: true });
}

async function dropList(page) {
  await drop(page, [{ name: 'result.txt', bytes: nativeList }]);
  await page.waitForSelector('#list:not([hidden])');
}

// Makes the example list without the drift in the page; gives the downloaded bytes.
async function makeList(page) {
  await typeSession(page, exampleWords, 'N', 0, 0, 9);
  await page.click('#create');
  await page.waitForSelector('#list:not([hidden])');
  const download = page.waitForEvent('download');
  await page.click('#download');
  return fs.readFileSync(await (await download).path());
}

// What a person could reach and fails to on a phone: the page wider than the screen,
// and each shown control outside it, too small to hit, with text below 16 px, or not
// reached by the Tab key.
async function phoneProblems(page) {
  const found = await page.evaluate(() => {
    const problems = [];
    const width = document.documentElement.clientWidth;
    if (document.documentElement.scrollWidth > width) {
      problems.push(`page ${document.documentElement.scrollWidth} px wide on ${width}`);
    }
    // Shown: not hidden, nor in a closed details but its summary.
    const shown = (element) => !element.closest('[hidden]')
      && !(element.closest('details:not([open])') && element.tagName !== 'SUMMARY');
    const controls = [...document.querySelectorAll('input, button, textarea, a[href], summary, label.button')]
      .filter((element) => element.getClientRects().length > 0 && shown(element)
        && !element.classList.contains('visually-hidden'));
    for (const element of controls) {
      const box = element.getBoundingClientRect();
      const name = element.id || element.textContent.trim().slice(0, 20);
      if (box.left < 0 || box.right > width) problems.push(`${name} outside the screen`);
      const small = element.type === 'radio' || element.type === 'checkbox' || element.tagName === 'A';
      const target = small ? element.closest('label') ?? element : element;
      if (target.getBoundingClientRect().height < (element.tagName === 'A' ? 24 : 44)) {
        problems.push(`${name} ${Math.round(target.getBoundingClientRect().height)} px high`);
      }
      if (parseFloat(getComputedStyle(element).fontSize) < 16 && element.tagName !== 'SUMMARY') {
        problems.push(`${name} text ${getComputedStyle(element).fontSize}`);
      }
    }
    return { problems, ids: controls.map((element) => element.id || element.textContent.trim()) };
  });
  // Tab through the page: every shown control that takes the focus is reached (the file
  // choosers by their hidden inputs; of the radios, the one checked).
  const here = () => page.evaluate(() => [...document.querySelectorAll('*')].indexOf(document.activeElement));
  const reached = new Set();
  await page.evaluate(() => document.activeElement?.blur());
  for (let i = 0; i < 300; ++i) {
    await page.keyboard.press('Tab');
    const at = await here();
    if (reached.has(at)) break;
    reached.add(at);
  }
  const focusable = await page.evaluate(() => {
    const all = [...document.querySelectorAll('*')];
    return [...document.querySelectorAll('input, button, textarea, a[href], summary')]
      .filter((element) => (element.getClientRects().length > 0 || element.type === 'file')
        && !element.closest('[hidden]') && !element.disabled
        && !(element.closest('details:not([open])') && element.tagName !== 'SUMMARY')
        && !(element.type === 'radio' && !element.checked))
      .map((element) => [all.indexOf(element), element.id || element.textContent.trim()]);
  });
  for (const [at, name] of focusable) if (!reached.has(at)) found.problems.push(`${name} not reached by Tab`);
  return found.problems;
}

test('on a phone the page fits its screen and every control can be reached and hit', { skip }, async () => {
  const { context, page } = await openPage(site.browser, site.url, { contextOptions: PHONE });
  try {
    assert.deepEqual(await phoneProblems(page), []);
    // Hexadecimal fields ask for letters without corrections; the numbers for digits.
    assert.equal(await page.getAttribute('#nazo', 'inputmode'), 'text');
    assert.equal(await page.getAttribute('#nazo', 'autocorrect'), 'off');
    assert.equal(await page.getAttribute('#no-count', 'inputmode'), 'numeric');
    // The empty console box is not shown.
    assert.equal(await page.isVisible('#console'), false);
    await dropList(page);
    await page.fill('#lookup-id', '100');
    await page.click('#lookup-button');
    await page.fill('#several-ids', '0 1 100 65535');
    await page.click('#several-button');
    await page.click('#lookup-timer');
    await page.waitForSelector('#timer:not([hidden])');
    assert.deepEqual(await phoneProblems(page), []);
    // The narrowest phones in use.
    await page.setViewportSize({ width: 360, height: 740 });
    assert.deepEqual(await phoneProblems(page), []);
  } finally {
    await context.close();
  }
});

test('every wrong field is marked at once with its own console hint; focus goes to the first', { skip }, async () => {
  const { context, page } = await openPage(site.browser, site.url, { contextOptions: PHONE });
  try {
    await typeSession(page, exampleWords, 'N', 0, 0, 9);
    const wrong = {
      nazo: ['zz', calls.hexHint(engine, 0xFFFFFFFF)],
      mac2: ['100', calls.hexHint(engine, 0xFF)],
      vcount: ['', calls.hexHint(engine, 0xFF)],
      'timer0-drift': ['10000', calls.hexHint(engine, 0xFFFF)],
      // The lower bound above the upper one: both are marked.
      'second-lower': ['30', calls.text(engine, 'secondsHint')],
      'second-upper': ['20', calls.text(engine, 'secondsHint')],
      'no-count': ['10', calls.text(engine, 'noCountHint')],
    };
    for (const [id, [value]] of Object.entries(wrong)) await page.fill(`#${id}`, value);
    await page.click('#create');
    await page.waitForFunction(() => document.getElementById('form-summary').textContent !== '');
    const marks = await page.evaluate(() => Object.fromEntries([...document.querySelectorAll('#parameters input:not([type]):not([readonly])')]
      .map((input) => [input.id, {
        invalid: input.getAttribute('aria-invalid'),
        messages: (input.getAttribute('aria-describedby') || '').split(' ')
          .map((id) => document.getElementById(id))
          .filter((element) => element?.classList.contains('error') && !element.hidden)
          .map((element) => element.textContent),
      }])));
    for (const [id, mark] of Object.entries(marks)) {
      if (wrong[id]) assert.deepEqual(mark, { invalid: 'true', messages: [wrong[id][1]] }, id);
      else assert.deepEqual(mark, { invalid: 'false', messages: [] }, id);
    }
    assert.equal(await page.evaluate(() => document.activeElement.id), 'nazo');
    const summary = await page.textContent('#form-summary');
    assert.match(summary, /7か所/);
    assert.equal(await page.getAttribute('#form-summary', 'aria-live'), 'polite');
    assert.equal(await page.isHidden('#walk'), true);
    await shot(page, 'phone-errors', '#console-values');
    // Put right, the marks go and the list is made.
    await typeSession(page, exampleWords, 'N', 0, 0, 9);
    await page.click('#create');
    await page.waitForSelector('#list:not([hidden])');
    assert.equal(await page.locator('[aria-invalid="true"]').count(), 0);
    assert.equal(await page.textContent('#form-summary'), '');
  } finally {
    await context.close();
  }
});

test('the answers are kept as typed across a reload, and an opted-in link carries them', { skip }, async () => {
  const { context, page } = await openPage(site.browser, site.url, { contextOptions: PHONE });
  try {
    // Half typed, one of them not yet right, one in full-width letters.
    await page.fill('#nazo', '2215F10');
    await page.fill('#mac1', 'ｆｆ');
    await page.fill('#vcount', 'zz');
    await page.check('#drift-no');
    await page.fill('#no-count', '7');
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]');
    const typed = { nazo: '2215F10', mac1: 'ｆｆ', vcount: 'zz', 'no-count': '7', mac2: '' };
    for (const [id, value] of Object.entries(typed)) assert.equal(await page.inputValue(`#${id}`), value, id);
    assert.equal(await page.isChecked('#drift-no'), true);
    // No link until asked for; it says it holds the MAC address.
    assert.equal(await page.isVisible('#share-link'), false);
    assert.match(await page.textContent('#share-warning'), /マックアドレス/);
    await page.check('#share-on');
    const link = await page.inputValue('#share-link');
    assert.equal(new URLSearchParams(new URL(link).hash.slice(1)).get('mac1'), 'ｆｆ');
    const other = await openPage(site.browser, link, { contextOptions: PHONE });
    try {
      for (const [id, value] of Object.entries(typed)) {
        assert.equal(await other.page.inputValue(`#${id}`), value, id);
      }
      assert.equal(await other.page.isChecked('#drift-no'), true);
      // Taken in once: the address no longer holds them, and what is typed next is kept.
      assert.equal(await other.page.evaluate(() => location.hash), '');
      await other.page.fill('#no-count', '3');
      await other.page.reload();
      await other.page.waitForSelector('body[data-ready="true"]');
      assert.equal(await other.page.inputValue('#no-count'), '3');
    } finally {
      await other.context.close();
    }
  } finally {
    await context.close();
  }
});

// The console tool's answer for each of `ids` in lookup mode over `list`.
function consoleLookups(list, ids) {
  const run = runNative(ids.join('\n') + '\n', { 'result.txt': list });
  return run.output.split('検索したいID >').slice(1, ids.length + 1)
    .map((part) => part.split(/\r?\n/).find((line) => line.trim() !== ''));
}

function parseCsv(text) {
  return text.replace(/^\ufeff/, '').trim().split('\r\n').map((line) => {
    const fields = [];
    for (let rest = line; ;) {
      const quoted = rest.match(/^"((?:[^"]|"")*)"(,|$)/);
      const plain = quoted ? null : rest.match(/^([^,]*)(,|$)/);
      const [all, value, comma] = quoted ?? plain;
      fields.push(quoted ? value.replace(/""/g, '"') : value);
      rest = rest.slice(all.length);
      if (!comma) break;
    }
    return fields;
  });
}

test('the table of several IDs and its CSV hold the console tool\'s lookups', { skip }, async () => {
  const { context, page } = await openPage(site.browser, site.url,
    { contextOptions: { ...DESKTOP, acceptDownloads: true } });
  try {
    const bytes = await makeList(page);
    assert.ok(Buffer.from(bytes).equals(nativeList));
    // Full-width digits and Japanese commas, as a Japanese input method types them; one repeated.
    const ids = [0, 7, 100, 4660, 12345, 40000, 65535];
    await page.fill('#several-ids', '０、7, 100 4660\n12345 40000 65535 7');
    await page.click('#several-button');
    await page.waitForSelector('#several-result:not([hidden])');
    assert.equal(await page.locator('#several-table tbody tr').count(), ids.length);
    await shot(page, 'desktop-several', '#list');
    const download = page.waitForEvent('download');
    await page.click('#several-csv');
    const rows = parseCsv(fs.readFileSync(await (await download).path(), 'utf8'));
    assert.deepEqual(rows[0], ['ID', '結果', '年', '月', '日', '時', '分', '秒', 'いいえの回数', 'タイマーずれ']);
    const expected = consoleLookups(nativeList, ids);
    const list = { walkWords: exampleWords.map((w, i) => (i === 15 ? exampleWords[14] : w)),
      timer0Drift: exampleWords[15], lower: 0, upper: 0, limit: 9 };
    calls.checkResult(engine, nativeList);
    for (const [k, tid] of ids.entries()) {
      const row = rows[k + 1];
      assert.equal(row[0], String(tid));
      assert.equal(row[1], expected[k], `ID ${tid}`);
      const named = expected[k].match(/(\d+)年(\d+)月(\d+)日, (\d+)時(\d+)分(\d+)秒, いいえを(\d)回/);
      assert.deepEqual(row.slice(2, 9), named
        ? [String(2000 + Number(named[1])), ...named.slice(2).map((n) => String(Number(n)))]
        : ['', '', '', '', '', '', '']);
      assert.equal(row[9], calls.lookup(engine, tid, list).split('\n')[1] ?? '');
    }
    assert.equal(rows.length, ids.length + 1);
  } finally {
    await context.close();
  }
});

test('the service worker keeps every file of the site', { skip }, () => {
  const context = { self: { addEventListener() {} } };
  vm.runInNewContext(`${fs.readFileSync(path.join(siteDir, 'sw.js'), 'utf8')}; self.files = SITE_FILES;`, context);
  const built = fs.readdirSync(siteDir).filter((name) => name !== 'sw.js').sort();
  assert.deepEqual(JSON.parse(JSON.stringify(context.self.files)).filter((name) => name !== './').sort(),
    built);
});

test('a second visit with the server gone opens, walks and gives the same result.txt', { skip }, async (t) => {
  const server = await serveSite(siteDir);
  const { context, page } = await openPage(site.browser, server.url,
    { contextOptions: { ...PHONE, acceptDownloads: true } });
  try {
    await page.waitForSelector('body[data-offline="ready"]');
    await page.waitForFunction(async () => (await (await caches.open('tidlist-site')).keys()).length >= 16);
    const online = await makeList(page);
    const onlineSeconds = Number(await page.getAttribute('body', 'data-walk-seconds'));
    await server.close();
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]');
    await page.evaluate(() => localStorage.clear());
    const offline = await makeList(page);
    const offlineSeconds = Number(await page.getAttribute('body', 'data-walk-seconds'));
    assert.ok(Buffer.from(offline).equals(online), 'result.txt differs offline');
    assert.ok(Buffer.from(offline).equals(nativeList));
    // Also a page opened anew, the guide among the files kept.
    const again = await context.newPage();
    await again.goto(server.url);
    await again.waitForSelector('body[data-ready="true"]');
    const guide = await again.evaluate(async () => (await fetch('guide-ja.txt')).text());
    assert.match(guide, /使い方ガイド/);
    const line = `walk of the example (no drift, seconds 0-0): online ${onlineSeconds.toFixed(3)} s, `
      + `offline ${offlineSeconds.toFixed(3)} s`;
    t.diagnostic(line);
    fs.writeFileSync(path.join(shotsDir, 'offline-walk.txt'), `${line}\n`);
  } finally {
    await context.close();
    await server.close();
  }
});

test('opened from a file, the page says in Japanese how to open it', { skip }, async () => {
  const context = await site.browser.newContext(PHONE);
  try {
    const page = await context.newPage();
    await page.goto(`file://${path.join(siteDir, 'index.html')}`);
    await page.waitForSelector('body[data-ready="file"]');
    const said = await page.textContent('#fault');
    assert.match(said, /make web-serve/);
    assert.match(said, /ファイルとして開くと動きません/);
    assert.equal(await page.isVisible('#fault'), true);
  } finally {
    await context.close();
  }
});

test('a walk worker that cannot load is reported in Japanese, and so is an engine', { skip }, async () => {
  // The site without its worker's script.
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tidlist-site-'));
  for (const name of fs.readdirSync(siteDir)) {
    if (name !== 'walk_worker.js') fs.copyFileSync(path.join(siteDir, name), path.join(dir, name));
  }
  const server = await serveSite(dir);
  try {
    const { context, page } = await openPage(site.browser, server.url,
      { contextOptions: { ...PHONE, serviceWorkers: 'block' } });
    try {
      await typeSession(page, exampleWords, 'N', 0, 0, 9);
      await page.click('#create');
      await page.waitForSelector('#fault:not([hidden])');
      assert.match(await page.textContent('#fault'), /ワーカーを読み込めませんでした.*再読み込み/);
      assert.equal(await page.isHidden('#walk'), true);
      assert.equal(await page.isEnabled('#create'), true);
      // A search says it could not search, not that no list was made.
      await page.fill('#find-ids', '1');
      await page.click('#find-button');
      await page.waitForFunction(() => document.getElementById('fault').textContent.includes('探す'));
      assert.match(await page.textContent('#fault'), /^候補を探す計算用のワーカーを読み込めませんでした。.*もう一度探してください。$/);
      assert.equal(await page.isHidden('#find-run'), true);
      assert.equal(await page.isEnabled('#find-button'), true);
    } finally {
      await context.close();
    }
    const without = await site.browser.newContext({ ...PHONE, serviceWorkers: 'block' });
    try {
      await without.route('**/*.wasm', (route) => route.abort());
      const page = await without.newPage();
      await page.goto(server.url);
      await page.waitForSelector('body[data-ready="fault"]');
      assert.match(await page.textContent('#fault'), /計算エンジンを読み込めませんでした/);
    } finally {
      await without.close();
    }
  } finally {
    await server.close();
    fs.rmSync(dir, { recursive: true, force: true });
  }
});

// The lead the page keeps for the example console's MAC address.
const LEAD_MS = -150;

test('the boot timer beeps in the last seconds and ends at the moment to start, on a fake clock', { skip }, async () => {
  for (const [layout, options] of [['phone', PHONE], ['desktop', DESKTOP]]) {
    const context = await site.browser.newContext(options);
    try {
      await context.clock.install();
      const page = await context.newPage();
      await page.goto(site.url);
      await page.waitForSelector('body[data-ready="true"]');
      await typeSession(page, exampleWords, 'N', 0, 0, 9);
      await dropList(page);
      // A listed second of 0: the clock is set to the minute before.
      const tid = 100;
      calls.checkResult(engine, nativeList);
      const entry = calls.entry(engine, tid);
      assert.equal(entry.second, 0);
      await page.fill('#lookup-id', String(tid));
      await page.click('#lookup-button');
      await page.click('#lookup-timer');
      await page.fill('#lead', String(LEAD_MS));
      await page.dispatchEvent('#lead', 'change');
      const countdown = 60000 + entry.second * 1000 + 500 - LEAD_MS;
      const clock = await page.textContent('#timer-clock');
      const minute = (entry.minute + 59) % 60;
      assert.ok(clock.includes(`${String(minute).padStart(2, '0')}分 に合わせ`), clock);
      assert.ok(clock.includes(`${(countdown / 1000).toFixed(1)}秒後`), clock);
      await page.clock.pauseAt(Date.now() + 60000);
      await page.click('#timer-start');
      const started = Number(await page.getAttribute('body', 'data-timer-started'));
      const beeps = async () => Number(await page.getAttribute('body', 'data-timer-beeps') ?? 0);
      // Beeps 3, 2 and 1 seconds before the end and at the end, each on its millisecond.
      await page.clock.runFor(countdown - 3001);
      assert.equal(await beeps(), 0);
      await shot(page, `${layout}-timer`, '#timer');
      for (let beep = 1; beep <= 4; ++beep) {
        if (beep > 1) await page.clock.runFor(999);
        assert.equal(await beeps(), beep - 1, `before beep ${beep}`);
        assert.equal(await page.getAttribute('body', 'data-timer-ended'), null);
        await page.clock.runFor(1);
        assert.equal(await beeps(), beep, `at beep ${beep}`);
      }
      const ended = Number(await page.getAttribute('body', 'data-timer-ended'));
      assert.equal(ended - started, countdown);
      assert.equal(await page.textContent('#timer-count'), 'スタート!');
      await shot(page, `${layout}-timer-end`, '#timer');
      // The lead is kept for this console, across a reload.
      await page.clock.resume();
      await page.reload();
      await page.waitForSelector('body[data-ready="true"]');
      await page.fill('#lookup-id', String(tid));
      await page.click('#lookup-button');
      await page.click('#lookup-timer');
      assert.equal(await page.inputValue('#lead'), String(LEAD_MS));
    } finally {
      await context.close();
    }
  }
});

test('screenshots of a walk and its end on a phone and a desktop', { skip }, async () => {
  for (const [layout, options] of [['phone', PHONE], ['desktop', DESKTOP]]) {
    const { context, page } = await openPage(site.browser, site.url, { contextOptions: options });
    try {
      // Two Timer0 values over every second: a walk far longer than the test.
      await typeSession(page, exampleWords, 'Y', 0, 59, 9);
      await page.click('#create');
      await page.waitForFunction(() => document.getElementById('walk-line').textContent.includes('件/秒')
        && !document.getElementById('walk-line').textContent.includes('--:--:--'));
      await shot(page, `${layout}-walk`, '#walk');
      await page.click('#stop');
      // A short walk's end shows its real rate.
      await typeSession(page, exampleWords, 'N', 0, 0, 9);
      await page.click('#create');
      await page.waitForSelector('#list:not([hidden])');
      const last = await page.textContent('#walk-line');
      assert.doesNotMatch(last, /--/);
      assert.match(last, /100\.0%/);
      await page.fill('#lookup-id', '100');
      await page.click('#lookup-button');
      await shot(page, `${layout}-end`, '#list');
    } finally {
      await context.close();
    }
  }
});

test('every control, group, live region and the progress bar has its name and role', { skip }, async () => {
  const { context, page } = await openPage(site.browser, site.url, { contextOptions: DESKTOP });
  try {
    await typeSession(page, exampleWords, 'Y', 0, 59, 9);
    await page.click('#create');
    await page.waitForSelector('#walk:not([hidden])');
    const cdp = await context.newCDPSession(page);
    const tree = async () => (await cdp.send('Accessibility.getFullAXTree')).nodes.filter((node) => !node.ignored);
    const nameOf = (node) => node.name?.value?.trim() ?? '';
    const interactive = new Set(['textbox', 'button', 'radio', 'checkbox', 'link', 'progressbar',
      'spinbutton', 'combobox', 'group', 'timer', 'table']);
    let nodes = await tree();
    const unnamed = nodes.filter((node) => interactive.has(node.role?.value) && !nameOf(node))
      .map((node) => node.role.value);
    assert.deepEqual(unnamed, []);
    const named = (role) => nodes.filter((node) => node.role?.value === role).map(nameOf);
    assert.deepEqual(named('radio'), ['はい(Y)', 'いいえ(N)']);
    assert.ok(named('group').includes('本体のパラメータ(16進数)'), named('group').join('|'));
    assert.ok(named('group').includes(label('driftQuestion')), named('group').join('|'));
    assert.deepEqual(named('progressbar'), ['一覧を作成中']);
    assert.ok(named('textbox').includes('nazo'));
    assert.ok(named('textbox').includes('よく出るTimer0'));
    await page.click('#stop');
    // With a list, its lookups and the timer.
    await dropList(page);
    await page.fill('#lookup-id', '100');
    await page.click('#lookup-button');
    await page.fill('#several-ids', '1 2');
    await page.click('#several-button');
    await page.click('#lookup-timer');
    nodes = await tree();
    assert.deepEqual(nodes.filter((node) => interactive.has(node.role?.value) && !nameOf(node))
      .map((node) => node.role.value), []);
    assert.ok(named('button').includes('ID 1の行をコピー'));
    assert.deepEqual(named('timer'), ['起動タイマー']);
    // With a search's table and a diagnosis.
    await page.fill('#find-ids', '100');
    await typeFind(page, { 'find-dates': '2000-01-01..2000-01-01', 'find-single': '2' });
    await page.click('#find-button');
    await page.waitForSelector('body[data-find-ended="done"]');
    await page.fill('#miss-tid', '1');
    await page.click('#miss-button');
    nodes = await tree();
    assert.deepEqual(nodes.filter((node) => interactive.has(node.role?.value) && !nameOf(node))
      .map((node) => node.role.value), []);
    assert.ok(named('table').includes('探した結果'), named('table').join('|'));
    assert.deepEqual(named('progressbar'), ['探しています']);
    assert.ok(named('group').includes('くわしい条件'), named('group').join('|'));
    const timers = named('button').filter((name) => /^ID 100、.+、キー:なしのタイマー$/.test(name));
    assert.equal(timers.length, 2, named('button').join('|'));
    assert.ok(named('textbox').includes(label('promptObtainedId')));
    // The live regions: the console's lines, the form's summary, the timer's state, the faults,
    // the search's summary and stop, the diagnosis and the lead it corrected.
    assert.deepEqual(await page.evaluate(() => ['console', 'form-summary', 'timer-status', 'fault',
      'find-summary', 'find-stopped', 'miss-answer', 'miss-lead']
      .map((id) => document.getElementById(id).getAttribute('aria-live')
        ?? document.getElementById(id).getAttribute('role'))),
    ['polite', 'polite', 'polite', 'alert', 'polite', 'polite', 'polite', 'polite']);
  } finally {
    await context.close();
  }
});

// The search's fields typed on the page.
async function typeFind(page, fields) {
  await page.click('#find-more summary');
  for (const [id, value] of Object.entries(fields)) await page.fill(`#${id}`, value);
}

test('a search on the page gives the console tool\'s find --csv bytes, and its lines in a table', { skip }, async () => {
  for (const [layout, options] of [['phone', PHONE], ['desktop', DESKTOP]]) {
    const { context, page } = await openPage(site.browser, site.url,
      { contextOptions: { ...options, acceptDownloads: true } });
    try {
      await typeSession(page, exampleWords, 'Y', 0, 59, 9);
      // The form's Timer0 values in the order the console tool reads them from config.txt.
      await page.fill('#timer0-frequent', exampleWords[DRIFT_TIMER0].toString(16));
      await page.fill('#timer0-drift', exampleWords[FREQUENT_TIMER0].toString(16));
      await page.fill('#find-ids', '12345, 54321 777');
      await typeFind(page, { 'find-timer0': 'c78-c7b', 'find-dates': '2000-01-01..2000-01-06',
        'find-keys': 'a', 'find-single': '3', 'find-max': '5' });
      await page.click('#find-button');
      await page.waitForSelector('body[data-find-ended="done"]');
      // Said before it began, as the console says it.
      assert.match(await page.textContent('#find-announce'), /^起動メッセージ4,147,200件を計算します\(この環境で約.+\)$/);
      assert.match(await page.textContent('#find-line'), /100\.0%/);
      const download = page.waitForEvent('download');
      await page.click('#find-csv');
      const bytes = fs.readFileSync(await (await download).path());
      const args = ['find', '12345', '54321', '777', '--timer0', 'c78-c7b', '--dates',
        '2000-01-01..2000-01-06', '--keys', 'A', '--single', '3', '--max', '5'];
      const native = runNative('', { 'config.txt': exampleConfig }, [...args, '--csv']);
      assert.equal(native.status, 0, native.output);
      assert.ok(bytes.equals(native.stdout), `${bytes}\n---\n${native.stdout}`);
      // The table: the console's lines, a row per header and per entry.
      const lines = runNative('', { 'config.txt': exampleConfig }, args).output.trimEnd().split('\n');
      const rows = await page.$$eval('#find-table tbody tr', (trs) => trs.map((tr) =>
        (tr.classList.contains('entry')
          ? `  ${tr.cells[0].textContent}  キー:${tr.cells[1].textContent}  Timer0:${tr.cells[2].textContent}  SID:${tr.cells[3].textContent}`
          : tr.textContent)));
      assert.deepEqual(rows.map((row) => row.trim()), lines.map((line) => line.trim()));
      assert.ok(rows.length > 6);
      assert.deepEqual(await phoneProblems(page), []);
      await shot(page, `${layout}-find`, '#find-result');
      // An entry's timer button opens the timer on it, its keys said.
      await page.locator('#find-table tr.entry button').first().click();
      await page.waitForSelector('#timer:not([hidden])');
      const first = await page.textContent('#find-table tr.entry td.line');
      assert.ok((await page.textContent('#timer-target')).includes(first.trim()));
    } finally {
      await context.close();
    }
  }
});

test('a search stopped keeps what it found, and a wrong field is marked', { skip }, async () => {
  const { context, page } = await openPage(site.browser, site.url,
    { contextOptions: { ...PHONE, acceptDownloads: true } });
  try {
    await typeSession(page, exampleWords, 'Y', 0, 59, 9);
    await page.fill('#find-ids', '1 2');
    await typeFind(page, { 'find-timer0': 'zz', 'find-single': '5' });
    await page.click('#find-button');
    assert.equal(await page.getAttribute('#find-timer0', 'aria-invalid'), 'true');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'find-timer0');
    assert.match(await page.textContent('#find-summary'), /1か所/);
    // More entries kept than the page keeps: two IDs times 50,001.
    await page.fill('#find-timer0', '');
    await page.fill('#find-max', '49996');
    await page.click('#find-button');
    assert.equal(await page.getAttribute('#find-max', 'aria-invalid'), 'true');
    assert.match(await page.textContent('#find-max-error'), /100000件まで/);
    await page.fill('#find-max', '100');
    // The whole century with the single entries kept: far longer than the test.
    await page.click('#find-button');
    await page.waitForFunction(() => Number(document.body.dataset.findMessages) > 0);
    await shot(page, 'phone-find-running', '#find-run');
    await page.click('#find-stop');
    await page.waitForSelector('body[data-find-ended="stopped"]');
    assert.match(await page.textContent('#find-stopped'), /^中断しました。/);
    const searched = Number(await page.getAttribute('body', 'data-find-messages'));
    assert.ok(searched < 2 * 36525 * 86400);
    const entries = await page.locator('#find-table tr.entry').count();
    assert.ok(entries > 0 && entries <= 10, String(entries));
    const download = page.waitForEvent('download');
    await page.click('#find-csv');
    const csv = fs.readFileSync(await (await download).path(), 'latin1').trimEnd().split('\n');
    assert.equal(csv[0], 'tid,date_time,no_count,keys,timer0_held,sid_c79,sid_c7a');
    assert.equal(csv.length - 1, entries);
    assert.equal(await page.isEnabled('#find-button'), true);
    // From a lookup of a list of second 0, No limit 7: that ID over that second and No limit.
    await typeSession(page, exampleWords, 'N', 0, 0, 7);
    await page.click('#create');
    await page.waitForSelector('#list:not([hidden])');
    await page.fill('#lookup-id', '100');
    await page.click('#lookup-button');
    await page.click('#lookup-find');
    assert.equal(await page.inputValue('#find-ids'), '100');
    assert.equal(await page.inputValue('#find-seconds'), '0');
    assert.equal(await page.inputValue('#find-no'), '7');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'find-button');
    await page.fill('#find-ids', '1 2');
    // The search's fields as typed survive a reload.
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]');
    assert.equal(await page.inputValue('#find-ids'), '1 2');
    assert.equal(await page.inputValue('#find-single'), '5');
  } finally {
    await context.close();
  }
});

test('a search whose pieces cannot be merged says so and shows no result', { skip }, async () => {
  const { context, page } = await openPage(site.browser, site.url, { contextOptions: DESKTOP });
  try {
    await typeSession(page, exampleWords, 'Y', 0, 59, 9);
    await page.fill('#find-ids', '1');
    await typeFind(page, { 'find-dates': '2000-01-01' });
    // An engine that takes no piece, as if a worker's answered another search.
    await page.evaluate(() => { self.TidlistEngineCalls.mergeFind = () => -1; });
    await page.click('#find-button');
    await page.waitForFunction(() => document.getElementById('find-summary').textContent !== '');
    assert.match(await page.textContent('#find-summary'), /^検索の結果をまとめられませんでした。/);
    assert.equal(await page.getAttribute('body', 'data-find-ended'), null);
    assert.equal(await page.isHidden('#find-result'), true);
    assert.equal(await page.isEnabled('#find-button'), true);
  } finally {
    await context.close();
  }
});

test('after a miss by a second the page names it and corrects the lead kept for the console', { skip }, async () => {
  const { context, page } = await openPage(site.browser, site.url, { contextOptions: PHONE });
  try {
    await typeSession(page, exampleWords, 'N', 0, 0, 9);
    await dropList(page);
    const tid = 100;
    calls.checkResult(engine, nativeList);
    const entry = calls.entry(engine, tid);
    await page.fill('#lookup-id', String(tid));
    await page.click('#lookup-button');
    await page.click('#lookup-timer');
    assert.equal(await page.inputValue('#lead'), '1000');
    assert.match(await page.textContent('#lead-source'), /未調整/);
    // The ID of a boot one second later than aimed, under the frequent Timer0.
    const late = new Date(Date.UTC(2000 + entry.year, entry.month - 1, entry.day, entry.hour,
      entry.minute, entry.second + 1));
    const when = { year: late.getUTCFullYear() - 2000, month: late.getUTCMonth() + 1,
      day: late.getUTCDate(), hour: late.getUTCHours(), minute: late.getUTCMinutes(),
      second: late.getUTCSeconds() };
    const got = calls.bootIds(engine, exampleWords, when, exampleWords[FREQUENT_TIMER0], 0, entry.noCount);
    await page.fill('#miss-tid', String(got.tid));
    await page.click('#miss-button');
    const answer = await page.textContent('#miss-answer');
    assert.equal(answer, calls.diagnoseMiss(engine, exampleWords, entry, got.tid, null).text);
    assert.match(answer.split('いちばんありそうな原因と次にすること:\n')[1].split('\n')[0],
      /起動が1秒遅すぎました。次は1秒早くゲームを起動してください/);
    // A boot late by a second measured a lead a second longer: the game is started earlier.
    assert.match(await page.textContent('#miss-lead'), /ずらし時間を\+1000msから\+2000msにしました.*外れ1回の平均/);
    assert.equal(await page.inputValue('#lead'), '2000');
    const countdown = (lead) => bootTimerPlan(entry, lead);
    assert.ok((await page.textContent('#timer-clock')).includes(`${(countdown(2000) / 1000).toFixed(1)}秒後`));
    await shot(page, 'phone-miss', '#miss');
    // A second miss, a second late with that lead: the mean of what both measured.
    await page.fill('#miss-sid', '');
    await page.click('#miss-button');
    assert.match(await page.textContent('#miss-lead'), /\+2000msから\+2500msにしました.*外れ2回の平均/);
    assert.match(await page.textContent('#lead-source'), /\+2500ms.*外れ2回の平均/);
    // Kept for the console, with its count, across a reload.
    await page.reload();
    await page.waitForSelector('body[data-ready="true"]');
    await page.fill('#lookup-id', String(tid));
    await page.click('#lookup-button');
    await page.click('#lookup-timer');
    assert.equal(await page.inputValue('#lead'), '2500');
    assert.match(await page.textContent('#lead-source'), /外れ2回の平均/);
    // A lead beyond the console calibration's bounds is refused and not kept.
    await page.fill('#lead', '60001');
    await page.dispatchEvent('#lead', 'change');
    assert.equal(await page.getAttribute('#lead', 'aria-invalid'), 'true');
    assert.match(await page.textContent('#lead-source'), /\+2500ms.*外れ2回の平均/);
    // A lead typed by hand starts the mean anew.
    await page.fill('#lead', '1200');
    await page.dispatchEvent('#lead', 'change');
    assert.match(await page.textContent('#lead-source'), /未調整/);
    // An ID and SID that no boot near the aim gives are said so; the lead stays.
    await page.fill('#miss-tid', String(got.tid));
    await page.fill('#miss-sid', String((got.sid + 1) % 65536));
    await page.click('#miss-button');
    assert.match(await page.textContent('#miss-answer'), /この範囲にはこのIDになる組み合わせがありません/);
    assert.equal(await page.textContent('#miss-lead'), '');
    assert.equal(await page.inputValue('#lead'), '1200');
    // With a wrong parameter in the form, the answer above says to mend it, not the last one.
    await page.fill('#vcount', 'zz');
    await page.click('#miss-button');
    assert.equal(await page.textContent('#miss-answer'), '上の「一覧を作る」の本体のパラメータを直してください。');
    assert.equal(await page.getAttribute('#vcount', 'aria-invalid'), 'true');
    await page.fill('#vcount', exampleWords[11].toString(16));
    assert.deepEqual(await phoneProblems(page), []);
  } finally {
    await context.close();
  }
});

// The countdown of the timer's plan for `entry` with `lead` (boot_timer.js, as the page has it).
function bootTimerPlan(entry, lead) {
  const context = { self: {} };
  vm.runInNewContext(fs.readFileSync(path.join(siteDir, 'boot_timer.js'), 'utf8'), context);
  return context.self.TidlistBootTimer.planBoot(entry, lead).countdownMs;
}

function label(name) {
  return calls.text(engine, name).replace(/\s*>(0x)?\s*$/, '').trim();
}
