// The WebAssembly engine under Node against the console tool: the same list
// for the same inputs, the same reading of config.txt and result.txt.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { test } from 'node:test';

import {
  DRIFT_TIMER0, FREQUENT_TIMER0, calls, engineNames, exampleAnswers, exampleConfig, exampleWords,
  findInProcess, nativeBinary, newEngine, runNative, sessionInput, walkInProcess,
} from './engine.mjs';

const haveNative = fs.existsSync(nativeBinary);

// Equal Timer0 values (the drift answer N): the walk ends early, so each case is quick.
// Each case in both engines.
const walkCases = [[0, 0, 9, 3], [10, 59, 0, 1], [5, 7, 3, 4]];
for (const [index, [lower, upper, limit, walkers]] of walkCases.entries()) {
  const engine = engineNames[index % engineNames.length];
  test(`walk of seconds ${lower}-${upper}, No limit ${limit}, ${walkers} walkers of ${engine} gives the console tool's result.txt`,
    { skip: !haveNative && 'no console tool built' }, async () => {
      const walkWords = exampleWords.slice();
      walkWords[DRIFT_TIMER0] = walkWords[FREQUENT_TIMER0];
      const web = await walkInProcess(walkWords, lower, upper, limit, walkers, { engine });
      assert.equal(web.error, 0);
      const native = runNative(sessionInput(exampleWords, 'N', lower, upper, limit));
      assert.ok(native.result, native.output);
      assert.equal(web.bytes.length, native.result.length);
      assert.ok(Buffer.from(web.bytes).equals(native.result), 'result.txt differs');
      // The closing lines are the console's.
      assert.ok(native.output.includes(web.closing), web.closing);
    });
}

// Two Timer0 values: the first chunks of the walk (both-Timer0 entries found, the drift
// messages of settled TIDs left out) give the same reports in both engines.
test('both engines report the same chunks of a walk with two Timer0 values', async () => {
  const walk = (engine) => walkInProcess(exampleWords, 0, 0, 9, 3,
    { engine, chunkSize: 100000, end: 3000000 });
  const [plain, simd] = await Promise.all(engineNames.map(walk));
  assert.equal(plain.reports.length, 30);
  assert.ok(plain.found > 0);
  assert.equal(simd.found, plain.found);
  for (const [k, report] of plain.reports.entries()) {
    assert.deepEqual(simd.reports[k], report, `chunk ${k}`);
  }
});

const configCases = [
  ['a new-layout config.txt', '5F C79 C7A 0 6 8 00-09-bf-12-34-56 3', 1],
  ['an old-layout config.txt', '60 C79 6 8 00-09-bf-12-34-56 2215F10', 2],
  ['a second-title config.txt', '5F C79 C7A 0 6 8 00-09-bf-12-34-56 9', 3],
  ['a config.txt with a bad value', '5F C79 zz 0 6 8 00-09-bf-12-34-56 3', 0],
  ['a config.txt with a short MAC', '60 C79 6 8 00-09-bf-12 2215F10', 0],
  ['an empty config.txt', '', 0],
];
for (const [name, text, outcome] of configCases) {
  test(`${name} is read as the console tool reads it`,
    { skip: !haveNative && 'no console tool built' }, async () => {
      const engine = await newEngine();
      const read = calls.readConfig(engine, new TextEncoder().encode(text));
      assert.equal(read.outcome, outcome);
      const native = runNative('', { 'config.txt': text });
      // The console says the same lines, in the same order, before its first question.
      assert.ok(native.output.includes(read.message), `${read.message}\n---\n${native.output}`);
    });
}

test('a result.txt of the wrong size is refused with the console tool\'s words',
  { skip: !haveNative && 'no console tool built' }, async () => {
    const engine = await newEngine();
    const bytes = new Uint8Array(1000).fill(0x41);
    const checked = calls.checkResult(engine, bytes);
    assert.equal(checked.usable, false);
    const native = runNative('', { 'result.txt': bytes });
    assert.ok(native.output.includes(checked.message), `${checked.message}\n---\n${native.output}`);
  });

const BOTH = '（タイマーずれでも同じIDになります）';
const FREQUENT_ONLY = '（よく出るTimer0のときだけこのIDになります）';
const NOT_CONSIDERED = '（タイマーずれを考慮せずに作ったリストです）';

test('a lookup answers with the line of result.txt and whether it holds under both Timer0 values',
  { skip: !haveNative && 'no console tool built' }, async () => {
    // The console tool's list with the drift considered, looked up by the engine.
    const native = runNative(sessionInput(exampleWords, 'Y', 0, 0, 9));
    assert.ok(native.result, native.output);
    const engine = await newEngine();
    assert.equal(calls.checkResult(engine, native.result).usable, true);
    const list = { walkWords: exampleWords, timer0Drift: exampleWords[DRIFT_TIMER0],
      lower: 0, upper: 0, limit: 9 };
    const markers = new Set();
    for (let tid = 0; tid < 65536; tid += 1111) {
      const [line, marker] = calls.lookup(engine, tid, list).split('\n');
      const stored = new TextDecoder('shift_jis').decode(native.result.subarray(tid * 48, tid * 48 + 46));
      assert.equal(line, stored);
      assert.ok(marker === BOTH || marker === FREQUENT_ONLY, marker);
      markers.add(marker);
    }
    assert.ok(markers.has(BOTH));
    // The same list said to be made without the drift: every entry says so.
    const without = { ...list, walkWords: exampleWords.map((w, i) => (i === DRIFT_TIMER0 ? exampleWords[FREQUENT_TIMER0] : w)) };
    assert.equal(calls.lookup(engine, 7, without).split('\n')[1], NOT_CONSIDERED);
    // No list parameters: the line alone.
    assert.equal(calls.lookup(engine, 7, null).split('\n').length, 1);
  });

// The page takes the form's layout, the nazo rule and the texts' numbers from the engine.
test('the engine\'s form makes the console tool\'s parameter words from the typed fields', async () => {
  const engine = await newEngine();
  const form = calls.form(engine);
  // The dialogue's questions in its order, each with its console prompt and range.
  assert.deepEqual(form.fields.map((field) => field.name), ['nazo', 'mac1', 'mac2', 'mac3', 'mac4',
    'mac5', 'mac6', 'vcount', 'timer0-frequent', 'timer0-drift', 'frame', 'gxstat']);
  assert.equal(calls.textById(engine, form.fields[8].prompt), 'よく出るTimer0 >0x');
  assert.deepEqual(form.fields.map((field) => field.limit.toString(16)),
    ['ffffffff', 'ff', 'ff', 'ff', 'ff', 'ff', 'ff', 'ff', 'ffff', 'ffff', 'ff', 'ff']);
  assert.equal(form.words, exampleWords.length);
  assert.equal(form.frequentTimer0, FREQUENT_TIMER0);
  assert.equal(form.driftTimer0, DRIFT_TIMER0);
  const values = form.fields.map((field) => exampleAnswers[field.name]);
  const considered = calls.formWords(engine, values, true);
  assert.deepEqual(considered.words, exampleWords);
  assert.deepEqual(considered.walkWords, exampleWords);
  // Without the drift the walk takes the frequent Timer0 twice; the words as typed keep both.
  const frequentOnly = calls.formWords(engine, values, false);
  assert.deepEqual(frequentOnly.words, exampleWords);
  assert.deepEqual(frequentOnly.walkWords, exampleWords.map((word, i) =>
    (i === DRIFT_TIMER0 ? exampleWords[FREQUENT_TIMER0] : word)));
  // Every text the page names is one the engine has, and unknown names are refused.
  assert.equal(calls.text(engine, 'lookupHint'), 'IDは0から65535までの半角の数で入力してください');
  assert.throws(() => calls.text(engine, 'noSuchText'));
});

test('a line\'s date-time and No count come from the engine as the line names them, or none',
  { skip: !haveNative && 'no console tool built' }, async () => {
    const native = runNative(sessionInput(exampleWords, 'N', 0, 0, 9));
    const engine = await newEngine();
    calls.checkResult(engine, native.result);
    let entries = 0;
    for (let tid = 0; tid < 65536; tid += 257) {
      const line = calls.lookup(engine, tid, null);
      const entry = calls.entry(engine, tid);
      const named = line.match(/^\d+, (\d+)年(\d+)月(\d+)日, (\d+)時(\d+)分(\d+)秒, いいえを(\d)回$/);
      if (!named) {
        assert.equal(entry, null, line);
        continue;
      }
      ++entries;
      assert.deepEqual(Object.values(entry), named.slice(1).map(Number), line);
    }
    assert.ok(entries > 200);
  });

test('the last progress line of a walk shows its real rate and no time left, however short', async () => {
  const engine = await newEngine();
  const line = calls.finalProgress(engine, 12, 52559999, 0.1);
  assert.match(line, /525,599,990件\/秒/);
  assert.match(line, /100\.0%/);
  assert.match(line, /0:00:00/);
  assert.doesNotMatch(line, /--/);
  // The live line of the same short walk knows no rate yet.
  assert.match(calls.progress(engine, 12, 52559999, 52559999, 0.1), /--件\/秒/);
});

// The example console as the console tool reads its config.txt (read once, its engine
// kept for the calls that keep no state).
let exampleRead = null;
function exampleConsole() {
  exampleRead ??= (async () => {
    const engine = await newEngine();
    const { outcome, words } = calls.readConfig(engine, new TextEncoder().encode(exampleConfig));
    assert.equal(outcome, 1);
    return { engine, words, frequent: words[FREQUENT_TIMER0], drift: words[DRIFT_TIMER0] };
  })();
  return exampleRead;
}

const day = (year, month, dayOfMonth) => ({ year: year - 2000, month, day: dayOfMonth });

// Each: `tidlist find` arguments and the page's query. Small ranges, each with entries
// to show: single entries kept, keys allowed, a Timer0 range, one Timer0 value, a leap day
// and a year's end among the pieces' ends.
const findCases = [
  ['12345 54321 777 --timer0 c78-c7b --dates 2000-01-01..2000-01-10 --keys A --single 3 --max 5',
    { tids: [12345, 54321, 777], first: day(2000, 1, 1), last: day(2000, 1, 10), lower: 0,
      upper: 59, limit: 9, keys: 1, entryCap: 5, singleCap: 3, timer0: [0xc78, 0xc79, 0xc7a, 0xc7b] }],
  ['0 65535 --timer0 c79 --dates 2004-02-28..2004-03-01 --seconds 10-20 --no-limit 19 --max 4',
    { tids: [0, 65535], first: day(2004, 2, 28), last: day(2004, 3, 1), lower: 10, upper: 20,
      limit: 19, keys: 0, entryCap: 4, singleCap: 0, timer0: [0xc79] }],
  ['4660 4660 100 --dates 2099-12-25..2099-12-31 --single 2',
    { tids: [4660, 4660, 100], first: day(2099, 12, 25), last: day(2099, 12, 31), lower: 0,
      upper: 59, limit: 9, keys: 0, entryCap: 100, singleCap: 2, timer0: null }],
];
for (const [index, [args, asked]] of findCases.entries()) {
  const engine = engineNames[index % engineNames.length];
  test(`the page's search of find ${args}, in pieces, gives the console tool's CSV and lines (${engine})`,
    { skip: !haveNative && 'no console tool built' }, async () => {
      const { words, frequent, drift } = await exampleConsole();
      const query = { ...asked, timer0: asked.timer0 ?? [frequent, drift] };
      const page = await findInProcess(words, query, 3, 2, { engine });
      const files = { 'config.txt': exampleConfig };
      const csv = runNative('', files, ['find', ...args.split(' '), '--csv']);
      assert.equal(csv.status, 0, csv.output);
      assert.equal(page.csv, csv.stdout.toString('latin1'));
      assert.ok(csv.stdout.toString().split('\n').length > 3, 'entries to compare');
      const text = runNative('', files, ['find', ...args.split(' ')]);
      assert.equal(page.lines, text.output);
      // Each entry's SIDs are those of its boot, under each Timer0 value it holds under.
      const entries = page.rows.filter((row) => row.entry).map((row) => row.entry);
      assert.ok(entries.length > 0);
      for (const entry of entries) {
        for (const pair of entry.sids.split(' ')) {
          const [timer0, sid] = pair.split('=');
          const boot = calls.bootIds(page.engine, words, entry.when, parseInt(timer0, 16),
            entry.when.keys, entry.when.noCount);
          assert.deepEqual(boot, { tid: entry.tid, sid: Number(sid) }, entry.line);
        }
      }
    });
}

test('a search stopped after some pieces keeps what they found, and a wrong query is refused', async () => {
  const { words, frequent, drift } = await exampleConsole();
  const query = { tids: [1, 2], first: day(2030, 1, 1), last: day(2030, 12, 31), lower: 0,
    upper: 59, limit: 9, keys: 0, entryCap: 100, singleCap: 5, timer0: [frequent, drift] };
  const part = await findInProcess(words, query, 2, 1, { pieces: 2 });
  assert.equal(part.days, 365);
  // Two days of the year, every second: those messages, and what they found.
  assert.equal(part.messages, 2 * 86400 * 2);
  assert.match(part.lines, /^中断しました。/);
  assert.ok(part.rows.some((row) => row.entry), part.lines);
  // The same two days searched alone find the same.
  const alone = await findInProcess(words, { ...query, last: day(2030, 1, 2) }, 1, 1);
  assert.equal(part.csv, alone.csv);
  const engine = await newEngine();
  // The century's messages, said before a search, are more than 32 bits hold.
  assert.equal(calls.startFind(engine, words, { ...query, first: day(2000, 1, 1), last: day(2099, 12, 31) }), 36525);
  assert.equal(calls.findMessages(engine), 36525 * 86400 * 2);
  assert.match(calls.findAnnounce(engine, 4), /^起動メッセージ6,311,520,000件を計算します/);
  for (const wrong of [{ tids: [] }, { first: day(2001, 2, 29) }, { lower: 30, upper: 20 },
    { limit: 20 }, { timer0: [0xc79, 0xc79] }, { keys: 1 << 12 }, { entryCap: 0 }]) {
    assert.equal(calls.startFind(engine, words, { ...query, ...wrong }), -1, JSON.stringify(wrong));
  }
});

// The planted misses: the boot the player made instead of the one aimed at.
const aimed = { year: 10, month: 5, day: 31, hour: 23, minute: 59, second: 59, noCount: 3, keys: 0 };
const missCases = [
  ['a start one second late, across a day\'s end', { seconds: 1 }, 1, /起動が1秒遅すぎました/],
  ['a start two seconds early', { seconds: -2 }, -2, /起動が2秒早すぎました/],
  ['a Timer0 value config.txt lacks', { timer0: 0xc7c }, null, /本体はTimer0 c7cを取りました/],
  ['one No too many', { no: 1 }, null, /いいえが1回多すぎました/],
];
for (const [name, planted, secondsLate, advice] of missCases) {
  test(`the page's diagnosis of ${name} is the console tool's, and names it first`,
    { skip: !haveNative && 'no console tool built' }, async () => {
      const { engine, words, frequent } = await exampleConsole();
      const hit = new Date(Date.UTC(2000 + aimed.year, aimed.month - 1, aimed.day, aimed.hour,
        aimed.minute, aimed.second + (planted.seconds ?? 0)));
      const when = { year: hit.getUTCFullYear() - 2000, month: hit.getUTCMonth() + 1,
        day: hit.getUTCDate(), hour: hit.getUTCHours(), minute: hit.getUTCMinutes(),
        second: hit.getUTCSeconds() };
      const got = calls.bootIds(engine, words, when, planted.timer0 ?? frequent, 0,
        aimed.noCount + (planted.no ?? 0));
      const page = calls.diagnoseMiss(engine, words, aimed, got.tid, got.sid);
      assert.equal(page.secondsLate, secondsLate);
      assert.ok(page.count >= 1);
      const advised = page.text.split('いちばんありそうな原因と次にすること:\n')[1];
      assert.match(advised.split('\n')[0], advice);
      const native = runNative('', { 'config.txt': exampleConfig }, ['miss', '--aimed',
        '2010-05-31T23:59:59', '--no', '3', '--got', String(got.tid), '--sid', String(got.sid),
        '--no-calibrate']);
      assert.equal(native.status, 0, native.output);
      assert.equal(page.text, native.output);
    });
}

test('the lead after misses is the console\'s calibration: the mean of what each measured, signed', async () => {
  const engine = await newEngine();
  // Started with the reported second and booted one second late: the lead was two seconds.
  const first = calls.withMiss(engine, 1000, 0, 1000, 1);
  assert.deepEqual(first, { leadMs: 2000, misses: 1 });
  // Then with that lead a second early: it measured 1000; the mean of the two.
  assert.deepEqual(calls.withMiss(engine, first.leadMs, first.misses, 2000, -1),
    { leadMs: 1500, misses: 2 });
  // A negative lead stays negative.
  assert.deepEqual(calls.withMiss(engine, -300, 0, -300, -1), { leadMs: -1300, misses: 1 });
});
