// One walk worker: an engine of its own that walks the chunks of date-times
// the page hands it, in walk order, and sends back each chunk's report.
'use strict';
importScripts('engine_choice.js', 'engine_calls.js');
importScripts(self.TidlistEngineChoice.script);

const calls = self.TidlistEngineCalls;
const ready = createTidlistEngine();

self.onmessage = async (event) => {
  const engine = await ready;
  const message = event.data;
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
