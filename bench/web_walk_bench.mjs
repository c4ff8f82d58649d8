// The page's walk in WebAssembly under Node, one engine per worker thread as
// the page has one per Web Worker (the plain engine and the SIMD one), beside
// the same walk built natively with the portable kernel, the AVX2 one (where
// the CPU runs it) and the one the native dispatch picks, on the same cores in
// one run: date-times per second per worker and for all workers.
//
//   node bench/web_walk_bench.mjs NATIVE_BENCH [POSITIONS_PER_WORKER]
//
// NATIVE_BENCH is build/release/bench/web_walk_native. The walk has two Timer0
// values, so it never ends early: every worker walks its own date-times.
import { execFileSync } from 'node:child_process';
import os from 'node:os';
import { Worker, isMainThread, parentPort, workerData } from 'node:worker_threads';

const CHUNK = 131072;  // the page's large chunks

async function walkInWorker({ from, count, engineName }) {
  const { calls, exampleWords, newEngine } = await import('../tests/web/engine.mjs');
  const engine = await newEngine(engineName);
  calls.startWalker(engine, exampleWords, 0, 59, 9);
  const started = performance.now();
  for (let at = from; at < from + count; at += CHUNK) {
    calls.walkChunk(engine, at, Math.min(from + count, at + CHUNK));
  }
  return (performance.now() - started) / 1000;
}

const { engineNames } = await import('../tests/web/engine.mjs');

if (!isMainThread) {
  parentPort.once('message', async () => parentPort.postMessage(await walkInWorker(workerData)));
} else {
  const [nativeBench, perWorkerText] = process.argv.slice(2);
  const positions = Number(perWorkerText || 1 << 20);
  const cores = os.availableParallelism ? os.availableParallelism() : os.cpus().length;

  // Starts every worker, lets each load its engine, then walks them at once.
  const wasm = async (engineName, workers) => {
    const threads = Array.from({ length: workers }, (_, i) => new Worker(new URL(import.meta.url), {
      workerData: { from: i * positions, count: positions, engineName },
    }));
    const started = performance.now();
    const seconds = await Promise.all(threads.map((thread) => new Promise((resolve, reject) => {
      thread.once('message', resolve);
      thread.once('error', reject);
      thread.postMessage('go');
    })));
    const all = (performance.now() - started) / 1000;
    await Promise.all(threads.map((thread) => thread.terminate()));
    return { kernel: engineName, threads: workers, total_rate: (positions * workers) / all,
      per_walker: seconds.map((s) => positions / s) };
  };
  const native = (kernel, threads) => JSON.parse(execFileSync(nativeBench,
    [kernel, String(threads), String(positions)], { encoding: 'utf8' }));
  // The same where this CPU runs the kernel (the bench says so and exits with 2), else null.
  const nativeWhereRuns = (kernel, threads) => {
    try {
      return native(kernel, threads);
    } catch (error) {
      if (error.status === 2) return null;
      throw error;
    }
  };

  const cpu = (os.cpus()[0]?.model || 'unknown CPU').trim();
  console.log(`page's walk, ${positions.toLocaleString('en-US')} date-times per worker, `
    + `two Timer0 values, No limit 9, on ${cores} cores of ${cpu}`);
  const [plain, simd] = engineNames;
  const avx2One = nativeWhereRuns('avx2', 1);
  const rows = [native('portable', 1), avx2One, await wasm(plain, 1), await wasm(simd, 1),
    native('portable', cores), avx2One && native('avx2', cores), await wasm(plain, cores),
    await wasm(simd, cores), native('best', cores)].filter((row) => row);
  const allCores = (kernel) => rows.find((row) => row.kernel === kernel && row.threads === cores);
  const format = (rate) => Math.round(rate).toLocaleString('en-US').padStart(13);
  console.log('walk                     workers   date-times/s (all)   per worker (mean)');
  for (const row of rows) {
    const mean = row.per_walker.reduce((a, b) => a + b, 0) / row.per_walker.length;
    console.log(`${(row.kernel.startsWith('tidlist') ? row.kernel : `native ${row.kernel}`).padEnd(24)} `
      + `${String(row.threads).padStart(7)}   ${format(row.total_rate)}        ${format(mean)}`);
  }
  const times = (native, wasm) => (native.total_rate / wasm.total_rate).toFixed(2);
  const best = rows[rows.length - 1];
  for (const wasmRow of [allCores(plain), allCores(simd)]) {
    const versus = [allCores('portable'), allCores('avx2'), best].filter((row) => row)
      .filter((row, i, all) => all.findIndex((other) => other.kernel === row.kernel) === i)
      .map((row) => `${times(row, wasmRow)} times the native ${row.kernel} kernel's`);
    console.log(`${wasmRow.kernel} on all cores: ${versus.join(', ')} time`);
  }
}
