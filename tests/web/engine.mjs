// The site's WebAssembly engine loaded under Node, and the console tool run
// beside it, for the tests and the benchmark.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const require = createRequire(import.meta.url);
const here = path.dirname(fileURLToPath(import.meta.url));
export const sourceDir = path.resolve(here, '..', '..');
export const siteDir = process.env.TIDLIST_SITE_DIR || path.join(sourceDir, 'build', 'web');
export const nativeBinary = process.env.TIDLIST_BINARY
  || path.join(sourceDir, 'build', 'release', 'src', 'console', 'tidlist');
export const calls = require(path.join(siteDir, 'engine_calls.js'));

// The site's two engines, built from the same sources: the plain one and the one with
// WebAssembly's 128-bit SIMD, which the page loads where the browser runs it.
export const engineNames = ['tidlist_engine', 'tidlist_engine_simd128'];
const loaded = new Map();

// A new instance of engine `name`; the module's bytes are given, so that nothing is fetched.
export function newEngine(name = engineNames[0]) {
  if (!loaded.has(name)) {
    loaded.set(name, {
      create: require(path.join(siteDir, `${name}.js`)),
      wasmBinary: fs.readFileSync(path.join(siteDir, `${name}.wasm`)),
    });
  }
  const { create, wasmBinary } = loaded.get(name);
  return create({ wasmBinary, print: () => {}, printErr: () => {} });
}

// The example console of the tests: parameter words and what the console tool is typed.
export const exampleWords = (() => {
  const base = 0x02215F10;
  return [base, base + 0xFC, base + 0xFC, base + 0x148, base + 0x148,
    0x00, 0x09, 0xBF, 0x12, 0x34, 0x56, 0x5F, 0x06, 0x08, 0xC79, 0xC7A];
})();

// The example console's config.txt, as the seed-search tool writes it.
export const exampleConfig = '5F C79 C7A 0 6 8 00-09-bf-12-34-56 3';

// The example's words of the two Timer0 values.
export const FREQUENT_TIMER0 = 14;
export const DRIFT_TIMER0 = 15;

// The example console as typed into the page's hexadecimal fields, by field.
export const exampleAnswers = {
  nazo: exampleWords[0], mac1: exampleWords[5], mac2: exampleWords[6], mac3: exampleWords[7],
  mac4: exampleWords[8], mac5: exampleWords[9], mac6: exampleWords[10], vcount: exampleWords[11],
  gxstat: exampleWords[12], frame: exampleWords[13], 'timer0-frequent': exampleWords[14],
  'timer0-drift': exampleWords[15],
};

// The console tool's answers for a whole session with `words`, the drift answer and the bounds.
export function sessionInput(words, drift, lower, upper, limit) {
  const hex = (w) => w.toString(16);
  return [hex(words[0]), ...words.slice(5, 11).map(hex), hex(words[11]), hex(words[14]),
    hex(words[15]), hex(words[13]), hex(words[12]), drift, lower, upper, limit].join('\n') + '\n';
}

// Runs the console tool in a new directory holding `files`, typed `input`, with the
// command line `args`; returns its status, its output (CP932 bytes decoded; `stdout`,
// its bytes) and the result.txt it left, if any.
export function runNative(input, files = {}, args = []) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'tidlist-web-'));
  try {
    for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(dir, name), bytes);
    const run = spawnSync(nativeBinary, args, { cwd: dir, input, timeout: 120000, maxBuffer: 1 << 26 });
    if (run.error) throw run.error;
    const resultPath = path.join(dir, 'result.txt');
    return {
      status: run.status,
      output: new TextDecoder('shift_jis').decode(run.stdout),
      stdout: run.stdout,
      result: fs.existsSync(resultPath) ? fs.readFileSync(resultPath) : null,
    };
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

// The page's walk done in this process: `walkers` engines take the chunks in turns
// (the page's layout of chunks), each with the entries merged since its last one, and
// one more merges their reports in walk order.
// With `end`, the walk stops there and `reports` holds every chunk's report.
export async function walkInProcess(walkWords, lower, upper, limit, walkers,
  { chunkSize = 65536, engine = engineNames[0], end = Infinity } = {}) {
  const merger = await newEngine(engine);
  const engines = await Promise.all(Array.from({ length: walkers }, () => newEngine(engine)));
  const total = calls.startMerger(merger, lower, upper);
  for (const walker of engines) calls.startWalker(walker, walkWords, lower, upper, limit);
  const started = performance.now();
  let found = 0;
  const settled = engines.map(() => 0);
  const reports = [];
  for (let begin = 0, chunk = 0; begin < Math.min(total, end); begin += chunkSize, ++chunk) {
    const walker = chunk % walkers;
    const merged = calls.mergedSince(merger, settled[walker]);
    settled[walker] += merged.length;
    calls.settleWalker(engines[walker], merged);
    const report = calls.walkChunk(engines[walker], begin, Math.min(total, begin + chunkSize));
    if (end !== Infinity) reports.push(report);
    found = calls.mergeReport(merger, report);
    if (calls.mergerFinished(merger)) break;
  }
  const seconds = (performance.now() - started) / 1000;
  const written = calls.writeList(merger);
  return { ...written, found, seconds, reports };
}

// Engines kept for the searches of the tests, by name: a search's start sets each anew,
// and every engine made adds listeners to the process.
const kept = new Map();
async function keptEngines(name, count) {
  if (!kept.has(name)) kept.set(name, []);
  const engines = kept.get(name);
  while (engines.length < count) engines.push(await newEngine(name));
  return engines.slice(0, count);
}

// The page's search done in this process: `workers` engines search pieces of
// `pieceDays` days in turns, and one more merges their results, the last piece
// first (the page merges them as they come). With `pieces`, only that many are
// searched and merged, as after a stop.
export async function findInProcess(words, query, workers, pieceDays,
  { engine = engineNames[0], pieces = Infinity } = {}) {
  const [merger, ...engines] = await keptEngines(engine, workers + 1);
  const days = calls.startFind(merger, words, query);
  if (days < 0) return { days };
  for (const worker of engines) calls.startFind(worker, words, query);
  const results = [];
  for (let begin = 0; begin < days && results.length < pieces; begin += pieceDays) {
    results.push(calls.findPiece(engines[results.length % workers], begin,
      Math.min(days, begin + pieceDays)));
  }
  let messages = 0;
  for (const words of results.reverse()) messages = calls.mergeFind(merger, words);
  return {
    days, messages, lines: calls.findLines(merger, pieces !== Infinity), csv: calls.findCsv(merger),
    rows: calls.findRows(merger), engine: merger,
  };
}
