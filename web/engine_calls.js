// Calls into the WebAssembly engine (tidlist_engine.js), shared by the page,
// its walk workers and the Node tests. Texts come from the engine as CP932
// bytes, the console's own, and are decoded here.
(function (root) {
  'use strict';

  const decoder = new TextDecoder('shift_jis');

  // Text numbers of src/web/page_texts.h.
  const TEXT = {
    about: 0, enterFromKeyboard: 1, promptNazo: 2, promptMac1: 3, promptVCount: 9,
    promptTimer0Frequent: 10, promptTimer0Drift: 11, promptFrame: 12, promptGxStat: 13,
    driftQuestion: 14, promptSecondLower: 15, promptSecondUpper: 16, promptNoCount: 17,
    secondsHint: 18, noCountHint: 19, lookupHint: 20, lookupPrompt: 21, creatingResult: 22,
    writingFile: 23, createdResult: 24, resultReadOk: 25, lookupMode: 26, hexHint: 27,
  };

  // Parameter words: nazo 0-4, MAC 0-5, VCount, GxStat, Frame, frequent Timer0, drift Timer0.
  const WORDS = 16;
  const FREQUENT_TIMER0 = 14;
  const DRIFT_TIMER0 = 15;

  // The text the engine's last call made.
  function lastText(engine) {
    const at = engine._tidlist_text_data();
    return decoder.decode(engine.HEAPU8.slice(at, at + engine._tidlist_text_length()));
  }

  // The words of a list's making (src/web/web_exports.cpp): the parameter words as
  // the walk takes them, the seconds and the No limit.
  function makingWords(walkWords, lower, upper, limit) {
    return [...walkWords, lower, upper, limit];
  }

  function withWords(engine, words, body) {
    const at = engine._malloc(Math.max(1, words.length) * 4);
    try {
      engine.HEAPU32.set(words, at >> 2);
      return body(at);
    } finally {
      engine._free(at);
    }
  }

  const calls = {
    TEXT, WORDS, FREQUENT_TIMER0, DRIFT_TIMER0,

    text(engine, id) { engine._tidlist_text(id); return lastText(engine); },
    hexHint(engine, limit) { engine._tidlist_hex_hint(limit >>> 0); return lastText(engine); },
    progress(engine, found, visited, total, seconds) {
      engine._tidlist_progress(found, visited, total, seconds);
      return lastText(engine);
    },

    // Reads `bytes` as config.txt, as the console tool reads it. outcome: 0 not read,
    // 1 read, 2 read but both Timer0 values to be entered again, 3 the second title's;
    // words: the parameter words read.
    readConfig(engine, bytes) {
      engine.FS.writeFile('config.txt', bytes);
      try {
        const outcome = engine._tidlist_read_config();
        const message = lastText(engine);
        const at = engine._tidlist_config_words() >> 2;
        return { outcome, message, words: Array.from(engine.HEAPU32.slice(at, at + WORDS)) };
      } finally {
        engine.FS.unlink('config.txt');
      }
    },

    // Makes `bytes` the engine's result.txt and checks it as the console tool does.
    checkResult(engine, bytes) {
      engine.FS.writeFile('result.txt', bytes);
      const usable = engine._tidlist_check_result() === 1;
      return { usable, message: lastText(engine) };
    },

    // The answer for `tid`: its line, and the drift marker when `list` (the list's
    // parameters) is known.
    lookup(engine, tid, list) {
      if (!list) {
        engine._tidlist_lookup(tid >>> 0, 0);
      } else {
        const words = makingWords(list.walkWords, list.lower, list.upper, list.limit);
        withWords(engine, words, (at) => engine._tidlist_lookup(tid >>> 0, at));
      }
      return lastText(engine);
    },

    // Starts a walker; returns the walk's number of positions.
    startWalker(engine, walkWords, lower, upper, limit) {
      const words = makingWords(walkWords, lower, upper, limit);
      return withWords(engine, words, (at) => engine._tidlist_walker_start(at));
    },

    // The tool's limits of the form's seconds and No limit.
    limits(engine) {
      return { second: engine._tidlist_max_second_bound(), noCount: engine._tidlist_max_no_count() };
    },

    // Takes in both-Timer0 entries already merged (mergedSince), before the next chunk.
    settleWalker(engine, found) {
      if (found.length > 0) {
        withWords(engine, found, (at) => engine._tidlist_walker_settle(at, found.length));
      }
    },

    // The report of positions [begin, end), as a copy.
    walkChunk(engine, begin, end) {
      const length = engine._tidlist_walk_chunk(begin, end);
      const at = engine._tidlist_walk_report() >> 2;
      return engine.HEAPU32.slice(at, at + length);
    },

    startMerger(engine, lower, upper) { return engine._tidlist_merger_start(lower, upper); },
    // Takes the next chunk's report in walk order; returns the found count.
    mergeReport(engine, report) {
      return withWords(engine, report, (at) => engine._tidlist_merger_add(at, report.length));
    },
    mergerFinished(engine) { return engine._tidlist_merger_finished() === 1; },
    // The words of the both-Timer0 entries merged so far, from word `from` on, as a
    // copy; the next call's `from` is `from` plus its length.
    mergedSince(engine, from) {
      const length = engine._tidlist_merger_found_length();
      const at = engine._tidlist_merger_found() >> 2;
      return engine.HEAPU32.slice(at + Math.min(from, length), at + length);
    },

    // Writes the merged list as the engine's result.txt: its bytes and the closing lines.
    writeList(engine) {
      const error = engine._tidlist_merger_write();
      const closing = lastText(engine);
      let bytes = null;
      if (error === 0) {
        const at = engine._tidlist_list_data();
        bytes = engine.HEAPU8.slice(at, at + engine._tidlist_list_length());
        engine.FS.writeFile('result.txt', bytes);
      }
      return { error, closing, bytes };
    },
  };

  if (typeof module !== 'undefined' && module.exports) module.exports = calls;
  else root.TidlistEngineCalls = calls;
})(typeof self !== 'undefined' ? self : this);
