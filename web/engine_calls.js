// Calls into the WebAssembly engine (tidlist_engine.js), shared by the page,
// its walk workers and the Node tests. Texts come from the engine as CP932
// bytes, the console's own, and are decoded here.
(function (root) {
  'use strict';

  const decoder = new TextDecoder('shift_jis');

  // What the engine says of itself, read once per instance: its texts' numbers by
  // name and its form's fields.
  const described = new WeakMap();

  function description(engine) {
    let known = described.get(engine);
    if (known) return known;
    engine._tidlist_text_names();
    const names = lastText(engine).split('\n').filter(Boolean);
    const textIds = Object.fromEntries(names.map((name, id) => [name, id]));
    engine._tidlist_form_fields();
    const lines = lastText(engine).split('\n').filter(Boolean).map((line) => line.split(' '));
    const timer0 = lines.pop();
    const fields = lines.map(([name, word, limit, prompt]) => ({
      name, word: Number(word), limit: Number(limit), prompt: Number(prompt),
    }));
    known = {
      textIds,
      form: {
        fields,
        frequentTimer0: Number(timer0[1]),
        driftTimer0: Number(timer0[2]),
        words: Math.max(...fields.map((field) => field.word)) + 1,
      },
    };
    described.set(engine, known);
    return known;
  }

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

  // A date-time and No count ({ year (two digits), month, day, hour, minute, second,
  // noCount }) as the engine's words.
  function whenWords(when) {
    return [when.year, when.month, when.day, when.hour, when.minute, when.second];
  }

  // The words of a search's query (src/web/page_search.h) from { tids, first, last
  // (days: { year (two digits), month, day }), lower, upper, limit, keys (a mask),
  // entryCap, singleCap, timer0 (the values) }.
  function queryWords(query) {
    return [query.tids.length, ...query.tids, query.first.year, query.first.month,
      query.first.day, query.last.year, query.last.month, query.last.day, query.lower,
      query.upper, query.limit, query.keys, query.entryCap, query.singleCap,
      query.timer0.length, ...query.timer0];
  }

  const calls = {
    // The fixed text called `name` (page_texts.cpp names them).
    text(engine, name) {
      const id = description(engine).textIds[name];
      if (id === undefined) throw new Error(`no text ${name}`);
      engine._tidlist_text(id);
      return lastText(engine);
    },
    textById(engine, id) { engine._tidlist_text(id); return lastText(engine); },
    // The form's hexadecimal fields in the dialogue's order ({ name, word, limit,
    // prompt }), the words of the two Timer0 values and the number of words.
    form(engine) { return description(engine).form; },
    // The parameter words of the fields' `values` (in the order of form().fields):
    // { words } as typed and { walkWords } as the walk takes them.
    formWords(engine, values, driftConsidered) {
      const count = description(engine).form.words;
      return withWords(engine, values, (at) => {
        const out = engine._tidlist_form_words(at, driftConsidered ? 1 : 0) >> 2;
        return {
          words: Array.from(engine.HEAPU32.slice(out, out + count)),
          walkWords: Array.from(engine.HEAPU32.slice(out + count, out + 2 * count)),
        };
      });
    },
    // The date-time and No count of line `tid` of the engine's result.txt, or null.
    entry(engine, tid) {
      if (engine._tidlist_entry(tid >>> 0) !== 1) return null;
      const at = engine._tidlist_entry_words() >> 2;
      const [year, month, day, hour, minute, second, noCount] = engine.HEAPU32.slice(at, at + 7);
      return { year, month, day, hour, minute, second, noCount };
    },
    // The progress line of a finished walk that visited `visited` date-times.
    finalProgress(engine, found, visited, seconds) {
      engine._tidlist_final_progress(found, visited, seconds);
      return lastText(engine);
    },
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
        const count = description(engine).form.words;
        return { outcome, message, words: Array.from(engine.HEAPU32.slice(at, at + count)) };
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

    // Sets the search of `query` (queryWords) for the console of the parameter words
    // `words` and starts its merge; returns its number of days, or -1 for a query
    // beyond the search's limits.
    startFind(engine, words, query) {
      const asked = queryWords(query);
      return withWords(engine, words, (params) =>
        withWords(engine, asked, (at) => engine._tidlist_find_start(params, at, asked.length)));
    },
    // The names of the keys, in the order of their bits in a key mask.
    keyNames(engine) { engine._tidlist_key_names(); return lastText(engine).split('\n').filter(Boolean); },
    // The most entries a search keeps: its distinct IDs times the entries and single
    // entries kept per ID.
    maxKeptEntries(engine) { return engine._tidlist_max_kept_entries(); },
    // The most entries of either kind a search keeps per ID.
    maxKeptPerId(engine) { return engine._tidlist_max_kept_per_id(); },
    findMessages(engine) { return engine._tidlist_find_messages(); },
    // What the console says before the search, for `workers` workers.
    findAnnounce(engine, workers) { engine._tidlist_find_announce(workers); return lastText(engine); },
    // The result of days [begin, end) of the search, as a copy of its words.
    findPiece(engine, begin, end) {
      const length = engine._tidlist_find_piece(begin, end);
      const at = engine._tidlist_find_report() >> 2;
      return engine.HEAPU32.slice(at, at + length);
    },
    // Merges a piece's result; returns the messages merged so far, or -1.
    mergeFind(engine, words) {
      return withWords(engine, words, (at) => engine._tidlist_find_add(at, words.length));
    },
    findProgress(engine, done, seconds) {
      engine._tidlist_find_progress(done, seconds);
      return lastText(engine);
    },
    // The merged result as the console shows it, its table's rows and its CSV.
    findLines(engine, stopped) { engine._tidlist_find_lines(stopped ? 1 : 0); return lastText(engine); },
    findRows(engine) {
      engine._tidlist_find_rows();
      return lastText(engine).split('\n').filter(Boolean).map((row) => {
        const [kind, ...fields] = row.split('\t');
        if (kind === 'L') return { line: fields[0] };
        const [tid, line, keys, held, sids] = fields;
        const [year, month, day, hour, minute, second, noCount, keyMask] = fields.slice(5).map(Number);
        return { entry: { tid: Number(tid), line, keys, held, sids,
          when: { year, month, day, hour, minute, second, noCount, keys: keyMask } } };
      });
    },
    findCsv(engine) { engine._tidlist_find_csv(); return lastText(engine); },

    // The diagnosis of a miss of the entry `aimed` ({ year, ..., noCount, keys }) for the
    // console of the parameter words `words`: the console's lines, the count of
    // combinations that give the ID, and the seconds the boot was late by when the
    // likeliest measures the lead (else null).
    diagnoseMiss(engine, words, aimed, tid, sid) {
      const aim = [...whenWords(aimed), aimed.noCount, aimed.keys ?? 0, tid, sid ?? 65536];
      return withWords(engine, words, (params) => withWords(engine, aim, (at) => {
        engine._tidlist_miss(params, at);
        const text = lastText(engine);
        const out = engine._tidlist_miss_words() >> 2;
        const [count, measures, offset] = engine.HEAP32.slice(out, out + 3);
        return { text, count, secondsLate: measures ? offset : null };
      }));
    },
    // The longest lead either way the console's calibration keeps, in milliseconds.
    maxLeadMs(engine) { return engine._tidlist_max_lead_ms(); },
    // The lead and its count of misses after a miss `secondsLate` late with `leadUsed`.
    withMiss(engine, lead, misses, leadUsed, secondsLate) {
      const out = engine._tidlist_with_miss(lead, misses, leadUsed, secondsLate) >> 2;
      const [leadMs, count] = engine.HEAP32.slice(out, out + 2);
      return { leadMs, misses: count };
    },
    // The TID and SID of a boot at `when` with `timer0`, key mask `keys` and `noCount`.
    bootIds(engine, words, when, timer0, keys, noCount) {
      return withWords(engine, words, (params) => withWords(engine, whenWords(when), (at) => {
        const out = engine._tidlist_boot_ids(params, at, timer0, keys, noCount) >> 2;
        const [tid, sid] = engine.HEAPU32.slice(out, out + 2);
        return { tid, sid };
      }));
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
