// The page's walk: the date-times split into chunks across Web Workers, each
// with an engine of its own (walk_worker.js), and the chunks' reports merged
// in walk order by the page's engine, as the console tool's ordered replay
// does, so that the list is the console tool's byte for byte. No memory is
// shared between the workers, so the site needs no header from its host.
(function (root) {
  'use strict';

  // Small chunks first, so that a walk that finishes early (equal Timer0
  // values) does not make every worker walk far past its end; large ones
  // later, to keep the messages few; the last ones shrink with what is left,
  // so that the workers run out of work at nearly the same time.
  const SMALL_CHUNK = 8192;
  const SMALL_CHUNKS = 64;
  const LARGE_CHUNK = 131072;
  // The chunks a worker holds at once: the next waits in its queue while it
  // walks one, so that it does not wait for the page between chunks.
  const CHUNKS_AHEAD = 2;
  // The chunks each worker is handed at the start: enough to walk while the
  // page draws the walk's start, before it takes the first reports.
  const FIRST_CHUNKS = 4;

  // The first position of every chunk of a walk of `total` positions, then `total`.
  // Near the end a chunk is at most a quarter of each worker's share of what is
  // left, so that the chunks a worker holds do not outlast the others' work.
  function chunkBegins(total, workers) {
    const begins = [];
    for (let begin = 0; begin < total;) {
      const small = begins.length < SMALL_CHUNKS;
      begins.push(begin);
      const left = total - begin;
      const share = Math.floor(left / (2 * CHUNKS_AHEAD * workers));
      const size = small ? SMALL_CHUNK : Math.min(LARGE_CHUNK, Math.max(SMALL_CHUNK, share));
      begin += Math.min(left, size);
    }
    begins.push(total);
    return begins;
  }

  // Workers started ahead of a walk, each making its engine from the page's compiled
  // module, so that a walk begins with its engines ready. A walk takes them; warm()
  // starts the next walk's.
  class WalkerPool {
    constructor(count, module) {
      this.count = count;
      this.module = module;
      this.idle = [];
      this.ready = 0;  // of the idle workers, those whose engine is made
    }

    warm() {
      while (this.idle.length < this.count) {
        const worker = startWorker(this.module);
        worker.onmessage = (event) => {
          if (event.data.type === 'ready') ++this.ready;
          else if (event.data.type === 'failed') worker.failure = event.data.reason;
        };
        this.idle.push(worker);
      }
    }

    take(count) {
      this.warm();
      this.ready = 0;
      return this.idle.splice(0, count);
    }
  }

  // A walk whose worker could not load its script or make its engine.
  function workerFault(reason) {
    const error = new Error(`walk_worker.js: ${reason}`);
    error.workerFault = true;
    return error;
  }

  // A worker of the page's engine (TidlistEngineChoice), made from `module` when given.
  // A worker that fails before a walk takes it keeps the reason (`failure`).
  function startWorker(module) {
    const worker = new Worker('walk_worker.js');
    worker.addEventListener('error', (event) => {
      worker.failure = event.message || 'not loaded';
    });
    worker.postMessage({ type: 'engine', script: self.TidlistEngineChoice.script, module });
    return worker;
  }

  class PageWalk {
    // options: engine (the page's), calls (TidlistEngineCalls), workers (count),
    // pool (a WalkerPool, or none: the walk starts its workers), module (the compiled
    // engine, for workers the walk starts), walkWords, lower, upper, limit,
    // onProgress(found, visited, total, seconds, done).
    constructor(options) {
      this.options = options;
      this.workers = [];
      this.stopped = false;
    }

    // Resolves with { bytes, closing, found, seconds, perWorker } once the list is
    // made, or with null when stop() came first (no list is made then).
    run() {
      const { engine, calls, walkWords, lower, upper, limit } = this.options;
      const total = calls.startMerger(engine, lower, upper);
      const begins = chunkBegins(total, Math.max(1, this.options.workers));
      const chunkCount = begins.length - 1;
      const workerCount = Math.max(1, Math.min(this.options.workers, chunkCount));
      const reports = new Map();
      let nextChunk = 0;
      let nextMerge = 0;
      let visited = 0;
      let found = 0;
      const started = performance.now();
      const perWorker = [];
      return new Promise((resolve, reject) => {
        this.resolveStopped = () => resolve(null);
        const finish = () => {
          if (this.stopped) return;
          this.stopped = true;
          const seconds = (performance.now() - started) / 1000;
          // The last line: what was walked, which is less than the whole when every ID
          // was found early.
          this.options.onProgress?.(found, visited, total, seconds, true);
          const written = calls.writeList(engine);
          // Ended once the page has shown the list: ending a worker frees its memory,
          // which holds up the page's own work meanwhile.
          setTimeout(() => this.terminate());
          if (written.error !== 0) {
            reject(new Error(`result.txt: error ${written.error}`));
            return;
          }
          resolve({ bytes: written.bytes, closing: written.closing, found, seconds, perWorker });
        };
        const handOut = (worker, index) => {
          if (nextChunk >= chunkCount) return;
          const chunk = nextChunk++;
          perWorker[index].held += 1;
          // The entries merged since the worker's last chunk spare it drift messages.
          const settled = calls.mergedSince(engine, perWorker[index].settled);
          perWorker[index].settled += settled.length;
          worker.postMessage({
            type: 'chunk', chunk, begin: begins[chunk], end: begins[chunk + 1], settled,
          }, [settled.buffer]);
          perWorker[index].chunks += 1;
        };
        const workers = this.options.pool?.take(workerCount) ?? [];
        while (workers.length < workerCount) workers.push(startWorker(this.options.module));
        for (let index = 0; index < workerCount; ++index) {
          const worker = workers[index];
          perWorker.push({ positions: 0, milliseconds: 0, chunks: 0, settled: 0, held: 0 });
          const fail = (reason) => {
            if (this.stopped) return;
            this.stopped = true;
            this.terminate();
            reject(workerFault(reason));
          };
          if (worker.failure !== undefined) fail(worker.failure);
          worker.onerror = (event) => fail(event.message || 'not loaded');
          worker.onmessage = (event) => {
            if (this.stopped) return;
            const message = event.data;
            if (message.type === 'ready') return;
            if (message.type === 'failed') {
              fail(message.reason);
              return;
            }
            perWorker[index].positions += message.positions;
            perWorker[index].milliseconds += message.milliseconds;
            reports.set(message.chunk, message);
            perWorker[index].held -= 1;
            if (perWorker[index].held < CHUNKS_AHEAD) handOut(worker, index);
            // The done prefix of the walk, in walk order.
            while (reports.has(nextMerge)) {
              const done = reports.get(nextMerge);
              reports.delete(nextMerge);
              ++nextMerge;
              visited += done.positions;
              found = calls.mergeReport(engine, done.report);
              if (calls.mergerFinished(engine) || nextMerge === chunkCount) {
                finish();
                return;
              }
            }
            this.options.onProgress?.(found, visited, total, (performance.now() - started) / 1000);
          };
          worker.postMessage({ type: 'start', walkWords, lower, upper, limit });
          this.workers.push(worker);
        }
        for (let ahead = 0; ahead < FIRST_CHUNKS; ++ahead) {
          for (let index = 0; index < workerCount; ++index) handOut(workers[index], index);
        }
      });
    }

    // Ends the walk: the workers are ended at once and no list is made.
    stop() {
      if (this.stopped) return;
      this.stopped = true;
      this.terminate();
      this.resolveStopped?.();
    }

    terminate() {
      for (const worker of this.workers) worker.terminate();
      this.workers = [];
    }
  }

  root.PageWalk = PageWalk;
  root.WalkerPool = WalkerPool;
})(typeof self !== 'undefined' ? self : this);
