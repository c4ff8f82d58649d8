// Folder src/console: the top of the program (main, this front end, the
// keyboard readers, the command line). It uses every folder beneath it:
// config, walk, results, platform and text.
//
// The console front end: start-up text, the endless loop of lookups and
// creation dialogues, keyboard entry of the boot parameters and the search
// bounds that make_result asks before the ID list is built.
//
// Every reader's end of input ends the whole dialogue: the functions below
// that read report it by returning false (or kEndOfInput), and run() then
// prints one line end and returns exit status 0. A folder that cannot hold
// result.txt, and a finished list that could not be written by the end of
// input, end it the same way with statuses of their own (below).
#ifndef TIDLIST_CONSOLE_FRONT_END_H_
#define TIDLIST_CONSOLE_FRONT_END_H_

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "rnglib/parameters.h"
#include "src/platform/file_access.h"  // open_closed_standard_descriptors() for main()
#include "src/platform/terminal.h"
#include "src/results/list_record.h"
#include "src/results/result_file.h"
#include "src/text/texts.h"

namespace tidlist {

// Exit statuses of the tool besides 0 (the end of input) and those of the
// command line (command_line.h) and of interrupts (src/platform/interrupt.h).
inline constexpr int kOutOfMemoryStatus = 1;  // an allocation failed: nothing was written
inline constexpr int kCannotStoreStatus = 3;  // the folder cannot hold result.txt: nothing asked
inline constexpr int kNotWrittenStatus = 4;   // a finished list was never written

// Makes any failed allocation, on any thread, end the tool with the line
// texts::kOutOfMemory and kOutOfMemoryStatus, the temporary file of a write
// removed (src/platform/interrupt.h), instead of an abort. Call once, early
// in main().
void end_on_allocation_failure();

// Prints the start-up text as a message.
void about();

// The text of line `tid` of "result.txt" in the working directory; empty when
// there is none (see read_result_line).
std::string find_tid(uint32_t tid);

// Hex prompt: prints `prompt` and reads a hexadecimal value of at most
// `limit` into `value`. An answer that is not a hexadecimal number or is above
// `limit` is discarded with the rest of its line and the prompt is asked again
// after a hint that names the range. Returns false at the end of input.
bool ask_hex(std::string_view prompt, uint32_t& value, uint32_t limit = UINT32_MAX);

// Asks the seconds range and stores it into `range.begin.second` and
// `range.end.second`. Each bound must be a number from 0 to 99 and the lower at
// most the upper: a bound that is not a number (discarded with its line) or
// above 99 brings a hint at once, as does a lower bound above the upper, and
// then the two are asked again. Returns false at the end of input.
bool input_secound_range(RNGLib::DateTimeRange& range);

// Asks the upper limit of No presses until an answer of 0-9 comes (an answer
// above 9 is asked again silently, a non-number after a hint). Returns false
// at the end of input.
bool input_no_count(unsigned& no_count_limit);

// The drift question, asked until it is answered Y, y, N or n; N and n make
// the drift message use the frequent Timer0 too. Returns false at the end of input.
bool ask_timer0_drift(uint32_t& timer0_shifted, uint32_t timer0_frequent);

// How a creation dialogue ended: with result.txt written, or with the end of
// the program: at the end of input (kEndOfInput, and kNotWritten when it came
// at the prompt to write a finished list again), or before any question or
// walk because the folder cannot hold the file (kCannotStore).
enum class CreationOutcome { kWritten, kEndOfInput, kCannotStore, kNotWritten };

// The pass of the loop that creates result.txt: a check that it can be
// stored, parameters from config.txt or the keyboard, the drift question,
// then make_result. `replacing` is a result.txt the user chose to make anew,
// which has not failed to read.
CreationOutcome create_result(bool replacing = false);

// Announces the writing, then writes `table` to "result.txt" in the working
// directory. Returns whether the file was written; on failure prints why, so
// the caller can skip its completion message and offer to write it again.
bool output_result(const ResultTable& table);

// Checks that "result.txt" in the working directory can be written now,
// before there is anything to write; on failure prints why, as the two lines
// of texts::cannot_store, and returns false.
bool result_file_storable();

// Builds the ID list `record` describes (build_tid_list) while the user sees
// its progress and closing lines, then a line when fewer threads walked than
// were planned.
ResultTable build_tid_list_shown(const ListRecord& record);

// Writes the finished `table` as result.txt. A write that fails says why and
// asks for Enter to write it again, without walking again, until a write
// succeeds (kWritten) or the input ends (kNotWritten); what is left of the
// line answered before the walk is no answer to that prompt.
CreationOutcome store_result(const ResultTable& table);

// How a lookup pass ended: the ID answered (or a hint given), the line of an
// ID below 65536 not sound (the file changed since it was checked), or the end
// of input.
enum class LookupOutcome { kAnswered, kLineUnsound, kEndOfInput };

// The pass of the loop that looks one TID up in result.txt. An answer that is
// not wholly a decimal number (0x10, 1e3, 42abc) is discarded with its line,
// after a hint. On a terminal a line of the list's `record`, when there is
// one, follows the answer: whether it holds under the drift Timer0.
LookupOutcome lookup_tid(const ListRecord* record = nullptr);

// Removes the temporary files that killed runs left (see
// remove_stale_temporary_files), prints the start-up text, then runs passes
// of lookup or creation until the input ends. A pass looks up only in a
// complete result.txt (a regular file of kResultFileBytes whose every line is
// as the tool writes it, checked when the lookups begin and again after a
// lookup finds its line unsound); any other is created anew, after a line
// that says why when a file of that name is there. On the first pass that
// finds a complete result.txt with its record, a config.txt of other
// parameters brings the question whether to make the list anew. Returns the
// program's exit status.
int run();

// Keyboard entry of every boot parameter into `params`: the nazo base, the six
// MAC bytes, VCount, both Timer0 values (the frequent one also as `timer0`),
// Frame and GxStat, each within its field's width (rnglib/parameters.h) and
// asked again above it. Returns false at the end of input.
template <typename C>
bool input_parameters(RNGLib::Parameters5Gen<C>& params) {
  uint32_t nazo_base;
  if (!ask_hex(texts::kPromptNazo, nazo_base)) return false;
  for (size_t i = 0; i < params.mac.size(); ++i) {
    if (!ask_hex(texts::kPromptMac[i], params.mac[i], RNGLib::kMaxMacByte)) return false;
  }
  uint32_t timer0_frequent;
  if (!ask_hex(texts::kPromptVCount, params.vcount, RNGLib::kMaxVCount) ||
      !ask_hex(texts::kPromptTimer0Frequent, timer0_frequent, RNGLib::kMaxTimer0) ||
      !ask_hex(texts::kPromptTimer0Drift, params.timer0_shifted, RNGLib::kMaxTimer0) ||
      !ask_hex(texts::kPromptFrame, params.frame, RNGLib::kMaxFrame) ||
      !ask_hex(texts::kPromptGxStat, params.gxstat, RNGLib::kMaxGxStat)) {
    return false;
  }
  params.nazo = RNGLib::nazo_from_base(nazo_base);
  params.timer0_frequent = timer0_frequent;
  params.timer0 = timer0_frequent;
  return true;
}

// Asks the search bounds, checks again that result.txt can be stored, builds
// the ID list over 00-01-01 00:00:L .. 99-12-31 23:59:U from a copy of
// `params` and writes result.txt (store_result), then its record, with
// `timer0_drift` as the drift Timer0 the dialogue had (before a "N" to the
// drift question made it the frequent one; by default the one of `params`).
// A record that cannot be written is reported and leaves the list as
// written. `params` is left unchanged.
template <typename C>
CreationOutcome make_result(const RNGLib::Parameters5Gen<C>& params,
                            std::optional<uint32_t> timer0_drift = std::nullopt) {
  RNGLib::DateTimeRange range = list_date_times(0, 0);
  unsigned no_count_limit = 0;
  if (!input_secound_range(range) || !input_no_count(no_count_limit)) {
    return CreationOutcome::kEndOfInput;
  }
  if (!result_file_storable()) return CreationOutcome::kCannotStore;
  // What the list is made of, whole: the readers above keep to the tool's limits.
  const ListRecord record =
      make_list_record(RNGLib::with_constants<RNGLib::DefaultConstants>(params),
                       timer0_drift.value_or(params.timer0_shifted), range.begin.second,
                       range.end.second, no_count_limit);
  const ResultTable table = build_tid_list_shown(record);
  if (const CreationOutcome outcome = store_result(table); outcome != CreationOutcome::kWritten) {
    return outcome;
  }
  if (const int error = write_list_record(record, kListRecordFileName, kResultFileName)) {
    terminal::write(texts::record_write_failed(std::strerror(error)));
    terminal::flush();
  }
  return CreationOutcome::kWritten;
}

}  // namespace tidlist

#endif  // TIDLIST_CONSOLE_FRONT_END_H_
