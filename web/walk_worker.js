// One walk worker: an engine of its own that walks the chunks of date-times
// the page hands it, in walk order, and sends back each chunk's report; or
// searches the pieces of days of a search and sends back what each found.
'use strict';
importScripts('engine_choice.js', 'engine_calls.js');

const calls = self.TidlistEngineCalls;
let ready = null;

// Short walks of made-up parameters (two Timer0 values) as soon as the engine is
// made: the browser then optimizes the walk's code while the form is filled in, not
// during the first walk. Each No limit has walk code of its own: the form's own
// limit, the highest, gets the longest walk, every other one a shorter walk that is
// enough for its code to be optimized too. Every walk starts a walker of its own
// afterwards.
const WARM_UP_ANSWERS = {
  nazo: 0x2215f10, mac1: 0, mac2: 0x9, mac3: 0xbf, mac4: 0x12, mac5: 0x34, mac6: 0x56,
  vcount: 0x5f, 'timer0-frequent': 0xc79, 'timer0-drift': 0xc7a, frame: 8, gxstat: 6,
};
const WARM_UP_POSITIONS = 65536;
const WARM_UP_POSITIONS_OTHER_LIMITS = 16384;

function warmUp(engine) {
  const values = calls.form(engine).fields.map((field) => WARM_UP_ANSWERS[field.name] ?? 0);
  const { walkWords } = calls.formWords(engine, values, true);
  const formLimit = calls.limits(engine).noCount;
  for (let limit = formLimit; limit >= 0; --limit) {
    calls.startWalker(engine, walkWords, 0, 0, limit);
    calls.walkChunk(engine, 0,
      limit === formLimit ? WARM_UP_POSITIONS : WARM_UP_POSITIONS_OTHER_LIMITS);
  }
}

self.onmessage = async (event) => {
  const message = event.data;
  // The first message: the page's engine, its loader and its module as the page
  // compiled it (or none, and the worker fetches it).
  // A worker that cannot make its engine says so, once and for every later message.
  if (message.type === 'engine') {
    try {
      importScripts(message.script);
      ready = createTidlistEngine(self.TidlistEngineChoice.withModule(message.module));
      warmUp(await ready);
      self.postMessage({ type: 'ready' });
    } catch (error) {
      ready = Promise.reject(error);
      ready.catch(() => {});
      self.postMessage({ type: 'failed', reason: String(error?.message || error) });
    }
    return;
  }
  let engine;
  try {
    engine = await ready;
  } catch (error) {
    self.postMessage({ type: 'failed', reason: String(error?.message || error) });
    return;
  }
  if (message.type === 'start') {
    calls.startWalker(engine, message.walkWords, message.lower, message.upper, message.limit);
  } else if (message.type === 'find-start') {
    calls.startFind(engine, message.words, message.query);
  } else if (message.type === 'find-piece') {
    const found = calls.findPiece(engine, message.begin, message.end);
    self.postMessage({ type: 'found', piece: message.piece, found }, [found.buffer]);
  } else if (message.type === 'chunk') {
    const started = performance.now();
    calls.settleWalker(engine, message.settled);
    const report = calls.walkChunk(engine, message.begin, message.end);
    const ended = performance.now();
    // With the times the chunk began and ended, on a clock every thread of the
    // page shares (milliseconds since the epoch), for the walk's profile.
    self.postMessage({
      type: 'report', chunk: message.chunk, report,
      positions: message.end - message.begin, milliseconds: ended - started,
      began: performance.timeOrigin + started, ended: performance.timeOrigin + ended,
    }, [report.buffer]);
  }
};
