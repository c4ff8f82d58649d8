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
#include <cinttypes>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "rnglib/lcg.h"
#include "src/boot/boot_message.h"
#include "src/boot/boot_state.h"
#include "src/config/parse_vardel_config.h"
#include "src/results/list_record.h"
#include "src/results/result_file.h"
#include "src/results/result_line.h"
#include "src/search/calibration.h"
#include "src/search/diagnosis.h"
#include "src/search/search_lines.h"
#include "src/search/search_output.h"
#include "src/text/texts.h"
#include "src/web/chunk_walk.h"
#include "src/web/page_search.h"
#include "src/web/page_texts.h"

namespace {

using tidlist::web::page_texts::last_text;
namespace texts = tidlist::web::page_texts;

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

// The dialogue's hexadecimal questions in its order: the page's field (its element id),
// the parameter word it fills, its widest value and its prompt.
struct FormField {
  const char* name;
  size_t word;
  uint32_t limit;
  int prompt;
};
constexpr FormField kFormFields[] = {
    {"nazo", 0, UINT32_MAX, texts::kPromptNazo},
    {"mac1", 5, RNGLib::kMaxMacByte, texts::kPromptMac1},
    {"mac2", 6, RNGLib::kMaxMacByte, texts::kPromptMac1 + 1},
    {"mac3", 7, RNGLib::kMaxMacByte, texts::kPromptMac1 + 2},
    {"mac4", 8, RNGLib::kMaxMacByte, texts::kPromptMac1 + 3},
    {"mac5", 9, RNGLib::kMaxMacByte, texts::kPromptMac1 + 4},
    {"mac6", 10, RNGLib::kMaxMacByte, texts::kPromptMac1 + 5},
    {"vcount", 11, RNGLib::kMaxVCount, texts::kPromptVCount},
    {"timer0-frequent", 14, RNGLib::kMaxTimer0, texts::kPromptTimer0Frequent},
    {"timer0-drift", 15, RNGLib::kMaxTimer0, texts::kPromptTimer0Drift},
    {"frame", 13, RNGLib::kMaxFrame, texts::kPromptFrame},
    {"gxstat", 12, RNGLib::kMaxGxStat, texts::kPromptGxStat},
};
constexpr size_t kFrequentTimer0Word = 14;
constexpr size_t kDriftTimer0Word = 15;
// The words as typed, then as the walk takes them.
uint32_t form_words[2 * kParameterWords] = {};
// A result line's date-time and No count: year (two digits), month, day, hour,
// minute, second, No count.
uint32_t entry_words[7] = {};

std::unique_ptr<tidlist::web::ChunkWalker> walker;
// The search: its console, its query, the pieces merged (on the page), the
// last piece's result (in a worker).
RNGLib::Parameters search_params;
std::optional<tidlist::search::SearchQuery> search_query;
std::vector<RNGLib::DateTime> query_days;  // the query's, counted once for all its pieces
std::unique_ptr<tidlist::web::SearchMerger> search_merger;
std::vector<uint32_t> piece_words;
double find_rate = 1;  // messages a second, as the announcement estimated
int32_t miss_words[3] = {};
int32_t lead_words[2] = {};
uint32_t boot_words[2] = {};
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

// The names of the fixed texts, one a line in the order of their numbers, so that
// the page calls them by name.
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_text_names() { return texts::set_text_names(); }

// The form's hexadecimal fields, one a line in the dialogue's order: the field's
// name, the parameter word it fills, its widest value and its prompt's text
// number, separated by spaces (numbers in decimal). Then a last line: the words
// of the frequent and the drift Timer0.
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_form_fields() {
  std::string out;
  for (const FormField& field : kFormFields) {
    out += tidlist::texts::format_text("%s %zu %" PRIu32 " %d\n", field.name, field.word,
                                       field.limit, field.prompt);
  }
  out += tidlist::texts::format_text("timer0 %zu %zu\n", kFrequentTimer0Word, kDriftTimer0Word);
  return texts::keep_text(std::move(out));
}

// The parameter words of the form's answers (`values`, one per field in the
// order of tidlist_form_fields): the words as typed, then the walk's words (the
// drift Timer0 the frequent one unless `drift_considered`), 32 words in all.
EMSCRIPTEN_KEEPALIVE const uint32_t* tidlist_form_words(const uint32_t* values,
                                                        int drift_considered) {
  uint32_t* typed = form_words;
  for (size_t i = 0; i < std::size(kFormFields); ++i) typed[kFormFields[i].word] = values[i];
  const auto nazo = RNGLib::nazo_from_base(typed[0]);
  std::copy(nazo.begin(), nazo.end(), typed);
  uint32_t* walked = form_words + kParameterWords;
  std::copy(typed, typed + kParameterWords, walked);
  if (!drift_considered) walked[kDriftTimer0Word] = walked[kFrequentTimer0Word];
  return form_words;
}

// The date-time and No count of line `tid` of "result.txt" (the words of
// tidlist_entry_words); returns 1, or 0 when the line names none.
EMSCRIPTEN_KEEPALIVE int tidlist_entry(uint32_t tid) {
  const std::string line = tidlist::read_result_line(tidlist::kResultFileName, tid);
  if (line.size() < tidlist::kEntryOffset) return 0;
  const std::optional<tidlist::ResultEntry> entry = tidlist::parse_result_line(
      std::string_view(line).substr(tidlist::kEntryOffset, tidlist::kResultLineLength));
  if (!entry) return 0;
  const RNGLib::DateTime& when = entry->when;
  const uint32_t words[] = {when.year,   when.month,  when.day,       when.hour,
                            when.minute, when.second, entry->no_count};
  std::copy(std::begin(words), std::end(words), entry_words);
  return 1;
}

EMSCRIPTEN_KEEPALIVE const uint32_t* tidlist_entry_words() { return entry_words; }

// The progress line once the walk is done, having visited `visited` date-times:
// the real rate, however short the walk was.
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_final_progress(uint32_t found_count, double visited,
                                                     double elapsed_seconds) {
  return texts::set_final_progress(found_count, visited, elapsed_seconds);
}

// The names of the keys a search may allow, one a line, in the order of their
// bits in a key mask.
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_key_names() {
  std::string out;
  for (const std::string_view name : tidlist::search::kKeyNames) (out += name) += '\n';
  return texts::keep_text(std::move(out));
}

EMSCRIPTEN_KEEPALIVE double tidlist_max_kept_entries() {
  return static_cast<double>(tidlist::web::kMaxKeptEntries);
}
EMSCRIPTEN_KEEPALIVE double tidlist_max_kept_per_id() {
  return static_cast<double>(tidlist::search::kMaxKeptPerId);
}

// Sets the search of the query words `query` (page_search.h, `length` words)
// for the console of the parameter words `params`, and starts its merge;
// returns its number of days, or -1 (and no search) for a query beyond the
// search's limits.
EMSCRIPTEN_KEEPALIVE double tidlist_find_start(const uint32_t* params, const uint32_t* query,
                                               uint32_t length) {
  search_params = parameters_of(params);
  search_query = tidlist::web::query_of(std::span<const uint32_t>(query, length));
  if (!search_query) {
    search_merger.reset();
    return -1;
  }
  search_merger = std::make_unique<tidlist::web::SearchMerger>(*search_query);
  query_days = tidlist::search::search_days(*search_query);
  return static_cast<double>(query_days.size());
}

EMSCRIPTEN_KEEPALIVE double tidlist_find_messages() {
  return search_query ? static_cast<double>(tidlist::search::search_messages(*search_query)) : 0;
}

// What the console says before the search, for `workers` workers: its boot
// messages and about how long they take, from a short timing on this thread.
// Returns the text's length.
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_find_announce(uint32_t workers) {
  if (!search_query) return texts::keep_text({});
  find_rate = tidlist::search::measured_messages_per_second(search_params, *search_query, 1) *
              std::max(1u, workers);
  return texts::set_search_announce(tidlist::search::search_messages(*search_query), find_rate);
}

// Searches the days `begin` to `end` (not included) of the search on this
// thread; returns the length of its result's words (tidlist_find_report), 0
// for no search or a wrong range.
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_find_piece(uint32_t begin, uint32_t end) {
  piece_words.clear();
  if (!search_query) return 0;
  const std::optional<tidlist::search::SearchQuery> piece =
      tidlist::web::days_of(*search_query, query_days, begin, end);
  if (!piece) return 0;
  tidlist::search::SearchRun run;
  run.threads = 1;
  piece_words = tidlist::web::result_words(tidlist::search::run_search(search_params, *piece, run),
                                           piece->timer0_values.size());
  return static_cast<uint32_t>(piece_words.size());
}
EMSCRIPTEN_KEEPALIVE const uint32_t* tidlist_find_report() { return piece_words.data(); }

// Merges a piece's result words; returns the messages merged so far, or -1
// for words that are no result of the search.
EMSCRIPTEN_KEEPALIVE double tidlist_find_add(const uint32_t* words, uint32_t length) {
  if (!search_merger || !search_merger->add(std::span<const uint32_t>(words, length))) return -1;
  return static_cast<double>(search_merger->result().messages_hashed);
}

// The live progress line, `done` messages of the search in `elapsed_seconds`.
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_find_progress(double done, double elapsed_seconds) {
  if (!search_query) return texts::keep_text({});
  return texts::set_search_progress(static_cast<uint64_t>(done),
                                    tidlist::search::search_messages(*search_query),
                                    elapsed_seconds, find_rate);
}

// The merged result as the console shows it (the line of a stop first when
// `stopped`), as the page's table rows (page_search.h) and as `tidlist find
// --csv` writes it.
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_find_lines(int stopped) {
  if (!search_merger) return texts::keep_text({});
  std::string out = stopped ? std::string(tidlist::texts::kSearchStopped) : std::string();
  out += tidlist::search::found_lines(search_merger->result(), search_merger->query());
  return texts::keep_text(std::move(out));
}
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_find_rows() {
  if (!search_merger) return texts::keep_text({});
  return texts::keep_text(
      tidlist::web::table_rows(search_merger->result(), search_merger->query()));
}
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_find_csv() {
  if (!search_merger) return texts::keep_text({});
  return texts::keep_text(
      tidlist::search::search_csv(search_merger->result(), search_merger->query()));
}

// The diagnosis of a miss for the console of the parameter words `params`
// (its two Timer0 values the known ones). `aim`: the entry aimed at (year
// 0-99, month, day, hour, minute, second 0-59, No count, key mask), the ID
// obtained and its SID (above 65535: not given). The text: the console's
// lines; tidlist_miss_words(): the count of combinations that give the ID,
// whether the likeliest measures the lead (a miss by the second alone) and
// its seconds from the aimed one.
EMSCRIPTEN_KEEPALIVE uint32_t tidlist_miss(const uint32_t* params, const uint32_t* aim) {
  miss_words[0] = miss_words[1] = miss_words[2] = 0;
  // A date-time no console's clock shows is no aim: no text.
  if (aim[0] > 99 || aim[1] < 1 || aim[1] > 12 || aim[2] < 1 ||
      aim[2] > tidlist::search::calendar_days_in_month(aim[0], aim[1]) || aim[3] > 23 ||
      aim[4] > 59 || aim[5] > 59) {
    return texts::keep_text({});
  }
  const RNGLib::Parameters console = parameters_of(params);
  tidlist::search::MissQuery query;
  query.aimed = {aim[0], aim[1], aim[2], aim[3], aim[4], aim[5]};
  query.aimed_no_count = std::min(aim[6], tidlist::search::kMaxSearchNoCount);
  query.keys = static_cast<tidlist::search::KeyMask>(aim[7] & tidlist::search::kAllKeys);
  query.obtained_tid = static_cast<uint16_t>(aim[8]);
  if (aim[9] <= 65535) query.obtained_sid = static_cast<uint16_t>(aim[9]);
  const tidlist::search::Diagnosis diagnosis = tidlist::search::diagnose_miss(console, query);
  const bool measures =
      !diagnosis.explanations.empty() &&
      tidlist::search::measures_lead(diagnosis.explanations.front(), query.aimed_no_count);
  miss_words[0] = static_cast<int32_t>(diagnosis.explanations.size());
  miss_words[1] = measures ? 1 : 0;
  miss_words[2] = measures ? diagnosis.explanations.front().second_offset : 0;
  return texts::keep_text(tidlist::search::miss_lines(query, diagnosis, console));
}
EMSCRIPTEN_KEEPALIVE const int32_t* tidlist_miss_words() { return miss_words; }

EMSCRIPTEN_KEEPALIVE int32_t tidlist_max_lead_ms() { return tidlist::search::kMaxLeadMs; }

// The lead and its count of misses after a miss `second_offset` seconds late
// (negative: early) with `lead_used`, as the console's calibration keeps it.
EMSCRIPTEN_KEEPALIVE const int32_t* tidlist_with_miss(int32_t lead_ms, uint32_t misses,
                                                      int32_t lead_used, int32_t second_offset) {
  const tidlist::search::Calibration after = tidlist::search::with_miss(
      {lead_ms, std::min(misses, tidlist::search::kMaxMisses)}, lead_used, second_offset);
  lead_words[0] = after.lead_ms;
  lead_words[1] = static_cast<int32_t>(after.misses);
  return lead_words;
}

// The TID and SID of a boot of the console of `params` at `when` (year 0-99,
// month, day, hour, minute, second) with `timer0`, `keys` held and `no_count`
// No answers.
EMSCRIPTEN_KEEPALIVE const uint32_t* tidlist_boot_ids(const uint32_t* params, const uint32_t* when,
                                                      uint32_t timer0, uint32_t keys,
                                                      uint32_t no_count) {
  RNGLib::Parameters console = parameters_of(params);
  console.key_input = tidlist::search::key_word(static_cast<tidlist::search::KeyMask>(keys));
  uint64_t state =
      tidlist::boot_state(console, timer0, {when[0], when[1], when[2], when[3], when[4], when[5]});
  state = RNGLib::lcg_advance(state, no_count);
  boot_words[0] = tidlist::tid_of_state(state);
  boot_words[1] = tidlist::search::sid_of_state(state);
  return boot_words;
}

}  // extern "C"
