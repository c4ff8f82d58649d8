// One walk worker: an engine of its own that walks the chunks of date-times
// the page hands it, in walk order, and sends back each chunk's report.
'use strict';
importScripts('engine_choice.js', 'engine_calls.js');

const calls = self.TidlistEngineCalls;
let ready = null;

self.onmessage = async (event) => {
  const message = event.data;
  // The first message: the page's engine, its loader and its module as the page
  // compiled it (or none, and the worker fetches it).
  if (message.type === 'engine') {
    importScripts(message.script);
    ready = createTidlistEngine(self.TidlistEngineChoice.withModule(message.module));
    await ready;
    self.postMessage({ type: 'ready' });
    return;
  }
  const engine = await ready;
  if (message.type === 'start') {
    calls.startWalker(engine, message.walkWords, message.lower, message.upper, message.limit);
    self.postMessage({ type: 'started' });
  } else if (message.type === 'chunk') {
    const started = performance.now();
    calls.settleWalker(engine, message.settled);
    const report = calls.walkChunk(engine, message.begin, message.end);
    self.postMessage({
      type: 'report', chunk: message.chunk, report,
      positions: message.end - message.begin, milliseconds: performance.now() - started,
    }, [report.buffer]);
  }
};
