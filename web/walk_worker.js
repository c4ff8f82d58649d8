// One walk worker: an engine of its own that walks the chunks of date-times
// the page hands it, in walk order, and sends back each chunk's report.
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
const WARM_UP_WORDS = [0x2215f10, 0x221600c, 0x221600c, 0x2216058, 0x2216058,
  0, 0x9, 0xbf, 0x12, 0x34, 0x56, 0x5f, 6, 8, 0xc79, 0xc7a];
const WARM_UP_POSITIONS = 65536;
const WARM_UP_POSITIONS_OTHER_LIMITS = 16384;

function warmUp(engine) {
  const formLimit = calls.limits(engine).noCount;
  for (let limit = formLimit; limit >= 0; --limit) {
    calls.startWalker(engine, WARM_UP_WORDS, 0, 0, limit);
    calls.walkChunk(engine, 0,
      limit === formLimit ? WARM_UP_POSITIONS : WARM_UP_POSITIONS_OTHER_LIMITS);
  }
}

self.onmessage = async (event) => {
  const message = event.data;
  // The first message: the page's engine, its loader and its module as the page
  // compiled it (or none, and the worker fetches it).
  if (message.type === 'engine') {
    importScripts(message.script);
    ready = createTidlistEngine(self.TidlistEngineChoice.withModule(message.module));
    warmUp(await ready);
    self.postMessage({ type: 'ready' });
    return;
  }
  const engine = await ready;
  if (message.type === 'start') {
    calls.startWalker(engine, message.walkWords, message.lower, message.upper, message.limit);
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
