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

  // Work handed to workers: those it takes, its end at a worker's fault, and its stop.
  // options: engine (the page's), calls (TidlistEngineCalls), workers (count), pool (a
  // WalkerPool, or none: the job starts its workers), module (the compiled engine, for
  // workers the job starts), and the job's own.
  class WorkerJob {
    constructor(options) {
      this.options = options;
      this.workers = [];
      this.stopped = false;
    }

    // `count` workers, each message of theirs but the engine's own given to
    // onMessage(message, index); a worker that fails ends the job with `reject`.
    enlist(count, reject, onMessage) {
      const workers = this.options.pool?.take(count) ?? [];
      while (workers.length < count) workers.push(startWorker(this.options.module));
      for (const [index, worker] of workers.entries()) {
        const fail = (reason) => this.fail(reject, workerFault(reason));
        if (worker.failure !== undefined) fail(worker.failure);
        worker.onerror = (event) => fail(event.message || 'not loaded');
        worker.onmessage = (event) => {
          if (this.stopped || event.data.type === 'ready') return;
          if (event.data.type === 'failed') fail(event.data.reason);
          else onMessage(event.data, index);
        };
        this.workers.push(worker);
      }
      return workers;
    }

    // Ends the job with `error` given to `reject`: the workers are ended at once.
    fail(reject, error) {
      if (this.stopped) return;
      this.stopped = true;
      this.terminate();
      reject(error);
    }

    // Ends the job: the workers are ended at once.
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

  // Boot messages in a piece of a search, about: few enough that a stop loses little
  // and the progress moves, enough to keep the messages between threads few.
  const PIECE_MESSAGES = 4e6;

  // A search of every entry for chosen IDs: its days in pieces across the workers,
  // each searching on its one thread, merged by the page's engine as they come.
  // options (beside WorkerJob's): words (the console's parameter words), query (as
  // TidlistEngineCalls.startFind takes it), onProgress(messages, seconds).
  class PageFind extends WorkerJob {
    // The page's engine has started the search of the query (calls.startFind), of
    // `days` days and `messages` boot messages. Resolves with { messages, stopped } once
    // every piece is merged, or at stop() with the pieces merged by then.
    run(days, messages) {
      const { engine, calls, words, query } = this.options;
      const perDay = Math.max(1, messages / Math.max(1, days));
      const pieceDays = Math.max(1, Math.min(days, Math.round(PIECE_MESSAGES / perDay)));
      const pieces = Math.ceil(days / pieceDays);
      let nextPiece = 0;
      let merged = 0;
      let done = 0;
      const started = performance.now();
      return new Promise((resolve, reject) => {
        this.resolveStopped = () => resolve({ messages: done, stopped: true });
        const handOut = (worker) => {
          if (nextPiece >= pieces) return;
          const piece = nextPiece++;
          worker.postMessage({ type: 'find-piece', piece, begin: piece * pieceDays,
            end: Math.min(days, (piece + 1) * pieceDays) });
        };
        const workers = this.enlist(Math.max(1, Math.min(this.options.workers, pieces)), reject,
          (message, index) => {
            if (message.type !== 'found') return;
            done = calls.mergeFind(engine, message.found);
            // A stop would resolve with what was merged: this is no result.
            if (done < 0) {
              this.fail(reject, new Error('検索の結果をまとめられませんでした。ページを再読み込みして、もう一度探してください。'));
              return;
            }
            handOut(workers[index]);
            this.options.onProgress?.(done, (performance.now() - started) / 1000);
            if (++merged === pieces) {
              this.stopped = true;
              setTimeout(() => this.terminate());
              resolve({ messages: done, stopped: false });
            }
          });
        for (const worker of workers) worker.postMessage({ type: 'find-start', words, query });
        for (let ahead = 0; ahead < CHUNKS_AHEAD; ++ahead) for (const worker of workers) handOut(worker);
      });
    }
  }

  class PageWalk extends WorkerJob {
    // options (beside WorkerJob's): walkWords, lower, upper, limit,
    // onProgress(found, visited, total, seconds, done).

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
        const workers = this.enlist(workerCount, reject, (message, index) => {
          const worker = workers[index];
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
        });
        for (const worker of workers) {
          perWorker.push({ positions: 0, milliseconds: 0, chunks: 0, settled: 0, held: 0 });
          worker.postMessage({ type: 'start', walkWords, lower, upper, limit });
        }
        for (let ahead = 0; ahead < FIRST_CHUNKS; ++ahead) {
          for (let index = 0; index < workerCount; ++index) handOut(workers[index], index);
        }
      });
    }

    // stop() ends the walk: the workers are ended at once and no list is made.
  }

  root.PageWalk = PageWalk;
  root.PageFind = PageFind;
  root.WalkerPool = WalkerPool;
})(typeof self !== 'undefined' ? self : this);
