// The functions the page and its workers call, as plain C symbols of the
// WebAssembly module. Texts come back as CP932 bytes, as the console shows
// them: each call that makes a text keeps it until the next one, and returns
// its length; tidlist_text_data() points at it.
//
// Parameter words, as the page passes them: nazo 0-4, MAC 0-5, VCount,
// GxStat, Frame, the frequent Timer0, the drift Timer0 (16 words). The words
// of a list's making: the parameter words as the walk takes them (the drift
// Timer0 equal to the frequent one when the drift is not considered), then
// the lower and the upper second and the No limit (19 words). A drift Timer0
// typed for a list made without it is the page's to keep: nothing the engine
// computes reads it.
#include <emscripten/emscripten.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "src/boot/boot_message.h"
#include "src/config/parse_vardel_config.h"
#include "src/results/list_record.h"
#include "src/results/result_file.h"
#include "src/web/chunk_walk.h"
#include "src/web/page_texts.h"

namespace {

using tidlist::web::page_texts::last_text;

constexpr size_t kParameterWords = 16;

RNGLib::Parameters parameters_of(const uint32_t* words) {
  RNGLib::Parameters params;
  for (size_t i = 0; i < 5; ++i) params.nazo[i] = words[i];
  for (size_t i = 0; i < 6; ++i) params.mac[i] = words[5 + i];
  params.vcount = words[11];
  params.gxstat = words[12];
  params.frame = words[13];
  params.timer0_frequent = words[14];
  params.timer0_shifted = words[15];
  return params;
}

std::unique_ptr<tidlist::web::ChunkWalker> walker;
std::unique_ptr<tidlist::web::ListMerger> merger;
std::string list_bytes;  // the last merged list's result file
uint32_t config_words[kParameterWords] = {};

// The list the making words describe; nullopt when they are beyond the
// tool's limits (ListRecord::within_limits), which the page keeps to.
std::optional<tidlist::ListRecord> list_record_of(const uint32_t* making) {
  const RNGLib::Parameters walk_params = parameters_of(making);
  const uint32_t* const rest = making + kParameterWords;
  const tidlist::ListRecord record =
      tidlist::make_list_record(walk_params, walk_params.timer0_shifted, rest[0], rest[1], rest[2]);
  if (!record.within_limits()) return std::nullopt;
  return record;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* tidlist_text_data() { return last_text().data(); }
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_text_length() {
  return static_cast<uint32_t>(last_text().size());
}

// One of the console's texts (page_texts.h); returns its length.
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_text(int id) { return tidlist::web::page_texts::set(id); }

// The hint for a hexadecimal answer above `limit`.
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_hex_hint(uint32_t limit) {
  return tidlist::web::page_texts::set_hex_hint(limit);
}

// The live progress line (page_texts::set_progress).
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_progress(uint32_t found_count, double visited, double total,
                                               double elapsed_seconds) {
  return tidlist::web::page_texts::set_progress(found_count, visited, total, elapsed_seconds);
}

// Reads "config.txt" of the working directory (the page writes the chosen
// file there) as the console tool does. The text is the console's lines;
// the result: 0 not read (enter the parameters), 1 read, 2 read but both
// Timer0 values are to be entered again, 3 a config.txt of the second title
// (enter the parameters). The values read: tidlist_config_words().
EMSCRIPTEN_KEEPALIVE int tidlist_read_config() {
  tidlist::ParseVardelConfig config;
  const bool read = config.load_config();
  const int outcome = !read ? 0 : !config.is_bw1() ? 3 : config.has_one_timer0() ? 2 : 1;
  if (read) {
    for (size_t i = 0; i < 5; ++i) config_words[i] = config.nazo[i];
    for (size_t i = 0; i < 6; ++i) config_words[5 + i] = config.mac[i];
    config_words[11] = config.vcount;
    config_words[12] = config.gxstat;
    config_words[13] = config.frame;
    config_words[14] = config.timer0_frequent;
    config_words[15] = config.timer0_shifted;
  }
  tidlist::web::page_texts::set_config_report(config, outcome);
  return outcome;
}

EMSCRIPTEN_KEEPALIVE const uint32_t* tidlist_config_words() { return config_words; }

// The tool's limits of a list's making, for the page's form.
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_max_second_bound() { return tidlist::kMaxSecondBound; }
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_max_no_count() { return tidlist::kMaxNoCount; }

// A worker's walk of the list of the making words `making`; returns its
// number of positions, or -1 (and no walker) for words beyond the limits.
EMSCRIPTEN_KEEPALIVE double tidlist_walker_start(const uint32_t* making) {
  const std::optional<tidlist::ListRecord> record = list_record_of(making);
  if (!record) {
    walker.reset();
    return -1;
  }
  walker = std::make_unique<tidlist::web::ChunkWalker>(*record);
  return static_cast<double>(walker->size());
}

// Takes in `length` words of both-Timer0 entries already merged
// (tidlist_merger_found), before the walker's next chunk.
EMSCRIPTEN_KEEPALIVE void tidlist_walker_settle(const uint32_t* found, uint32_t length) {
  if (walker) walker->settle(std::span<const uint32_t>(found, length));
}

// Walks positions [begin, end); returns the report's length in words.
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_walk_chunk(double begin, double end) {
  if (!walker) return 0;
  return static_cast<uint32_t>(
      walker->walk(static_cast<uint64_t>(begin), static_cast<uint64_t>(end)).size());
}

EMSCRIPTEN_KEEPALIVE const uint32_t* tidlist_walk_report() {
  static const uint32_t empty[2] = {0, 0};
  if (!walker) return empty;
  return walker->report().data();
}

// Returns the walk's number of positions, or -1 (and no merger) for seconds
// beyond the limits.
EMSCRIPTEN_KEEPALIVE double tidlist_merger_start(uint32_t lower_second, uint32_t upper_second) {
  std::string().swap(list_bytes);
  if (!tidlist::seconds_within_limits(lower_second, upper_second)) {
    merger.reset();
    return -1;
  }
  merger = std::make_unique<tidlist::web::ListMerger>(lower_second, upper_second);
  return static_cast<double>(merger->size());
}

// Takes the next chunk's report in walk order; returns the found count.
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_merger_add(const uint32_t* report, uint32_t length) {
  if (!merger) return 0;
  merger->add(std::span<const uint32_t>(report, length));
  return merger->found_count();
}

EMSCRIPTEN_KEEPALIVE int tidlist_merger_finished() { return merger && merger->finished(); }

// The both-Timer0 entries merged so far (ListMerger::found): their words and their count.
EMSCRIPTEN_KEEPALIVE const uint32_t* tidlist_merger_found() {
  return merger ? merger->found().data() : nullptr;
}
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_merger_found_length() {
  return merger ? static_cast<uint32_t>(merger->found().size()) : 0;
}

// Makes the merged list's result file, as bytes (tidlist_list_data and
// tidlist_list_length), kept until the next merger starts; returns 0, or
// EINVAL when no merger was started. The text: the closing lines.
EMSCRIPTEN_KEEPALIVE int tidlist_merger_write() {
  if (!merger) return EINVAL;
  tidlist::web::page_texts::set_closing(merger->found_count());
  list_bytes = merger->file_bytes();
  merger.reset();
  return 0;
}

EMSCRIPTEN_KEEPALIVE const char* tidlist_list_data() { return list_bytes.data(); }
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_list_length() {
  return static_cast<uint32_t>(list_bytes.size());
}

// Checks "result.txt" in the working directory as the console tool does
// before its lookups: returns 1 when the lookup can use it. The text: the
// console's lines.
EMSCRIPTEN_KEEPALIVE int tidlist_check_result() {
  const tidlist::ResultFileProbe probe = tidlist::check_result_file(tidlist::kResultFileName);
  tidlist::web::page_texts::set_result_report(probe);
  return probe.complete() ? 1 : 0;
}

// The lookup of `tid` in "result.txt": its line, and when the list's making
// is known (`making` not null: its words, within the limits) whether the
// entry holds under both Timer0 values, on a second line.
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_lookup(uint32_t tid, const uint32_t* making) {
  const std::string line = tidlist::read_result_line(tidlist::kResultFileName, tid);
  std::optional<tidlist::ListRecord> record;
  if (making != nullptr) record = list_record_of(making);
  return tidlist::web::page_texts::set_lookup(line, record ? &*record : nullptr, tid);
}

}  // extern "C"
