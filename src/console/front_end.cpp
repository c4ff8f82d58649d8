#include "src/console/front_end.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <utility>
#include <vector>

#include "src/boot/boot_message.h"
#include "src/config/parse_vardel_config.h"
#include "src/console/input.h"
#include "src/console/list_check.h"
#include "src/console/progress_display.h"
#include "src/console/search_commands.h"
#include "src/platform/interrupt.h"
#include "src/results/drift_hold.h"
#include "src/walk/allocation_scope.h"
#include "src/walk/fast_walk.h"

namespace tidlist {
namespace {

using input::ReadStatus;

// Reads one bound of the seconds range. Returns false at the end of input;
// otherwise `valid` tells whether a number from 0 to kMaxSecondBound was read.
bool read_second(std::string_view prompt, uint32_t& second, bool& valid) {
  terminal::write(prompt);
  const input::NumberRead read = input::read_unsigned();
  if (read.status == ReadStatus::kEndOfInput) return false;
  if (read.status == ReadStatus::kNotANumber) input::discard_line();
  valid = read.ok() && read.value <= kMaxSecondBound;
  second = read.value;
  return true;
}

// Copies the reader's value fields into the record, field by field.
void copy_config(const ParseVardelConfig& config, RNGLib::Parameters& params) {
  params.nazo = config.nazo;
  params.vcount = config.vcount;
  params.gxstat = config.gxstat;
  params.frame = config.frame;
  params.timer0_shifted = config.timer0_shifted;
  params.timer0_frequent = config.timer0_frequent;
  params.timer0 = config.timer0;
  params.mac = config.mac;
}

void echo_parameters(const RNGLib::Parameters& params) {
  terminal::write(texts::echo_nazo(params.nazo[0]));
  terminal::write(texts::echo_mac(params.mac));
  terminal::write(texts::echo_vcount(params.vcount));
  terminal::write(texts::echo_timer0_frequent(params.timer0_frequent));
  terminal::write(texts::echo_timer0_drift(params.timer0_shifted));
  terminal::write(texts::echo_frame(params.frame));
  terminal::write(texts::echo_gxstat(params.gxstat));
}

// Asks both Timer0 values again; the frequent one is also the message's Timer0.
bool input_timer0(RNGLib::Parameters& params) {
  terminal::message(texts::kEnterTimer0);
  uint32_t frequent;
  uint32_t drift;
  if (!ask_hex(texts::kPromptTimer0Frequent, frequent, RNGLib::kMaxTimer0) ||
      !ask_hex(texts::kPromptTimer0Drift, drift, RNGLib::kMaxTimer0)) {
    return false;
  }
  params.timer0 = frequent;
  params.timer0_frequent = frequent;
  params.timer0_shifted = drift;
  return true;
}

// Says why config.txt could not be read; a missing one is the normal first
// run and needs no word.
void report_config_problem(const ConfigProblem& problem) {
  terminal::write(config_problem_text(problem));
  terminal::flush();
}

// Fills `params` from config.txt where it describes the first title, else at
// the keyboard. Returns false at the end of input.
bool gather_parameters(RNGLib::Parameters& params) {
  ParseVardelConfig config;
  terminal::message(texts::kReadingConfig);
  if (!config.load_config()) {
    report_config_problem(config.problem);
    terminal::message(texts::kConfigReadFailed);
  } else {
    terminal::message(texts::kConfigReadOk);
    copy_config(config, params);
    terminal::message(texts::kCurrentParameters);
    echo_parameters(params);
    if (config.is_bw1()) {
      if (config.has_one_timer0()) {
        return input_timer0(params);
      }
      return true;
    }
    terminal::message(texts::kConfigIsBw2);
  }
  terminal::message(texts::kEnterFromKeyboard);
  return input_parameters(params);
}

// Says why a result.txt that is there cannot be used; a missing one is the
// normal first run and needs no word.
void report_unusable_result_file(const ResultFileProbe& probe) {
  terminal::write(unusable_result_file_text(probe));
  terminal::flush();
}

// What this run placed last (output_result), while it is the list in use.
std::optional<PlacedList> placed_list;

// Address space kept from the start and given back when an allocation fails,
// so that the line about it can still be converted and written.
constexpr size_t kAllocationReserveBytes = 1 << 20;
void* allocation_reserve = nullptr;

// Ends the process with kStatus once `report` has run on the first thread to
// fail this way. Another thread that fails so waits for that one to end it; the
// reporting thread failing so again (its report failed on the way) ends at once.
template <int kStatus, typename Report>
[[noreturn]] void report_once_and_end(Report&& report) {
  static std::atomic<bool> ending{false};
  thread_local bool ending_on_this_thread = false;
  if (ending_on_this_thread) end_at_once(kStatus);
  if (ending.exchange(true)) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  ending_on_this_thread = true;
  report();
  end_at_once(kStatus);
}

void on_allocation_failure() {
  if (walk::allocation_failure_handled()) throw std::bad_alloc();
  report_once_and_end<kOutOfMemoryStatus>([] {
    std::free(allocation_reserve);
    // A live progress line is left on a line of its own.
    if (terminal::is_terminal()) terminal::write("\n");
    terminal::message(texts::kOutOfMemory);
  });
}

// The end of the dialogue: one line end, then `status`.
int end_dialogue(int status) {
  terminal::write("\n");
  terminal::flush();
  return status;
}

// Standard output failed: one line on standard error, then the end.
// Its report can fail on its way too: through the report of an allocation
// that failed, or at a console that takes neither stream.
void on_output_failure(int error) {
  report_once_and_end<kOutputFailedStatus>(
      [error] { terminal::write_error(texts::output_failed(std::strerror(error))); });
}

// The menu's words at the lookup prompt: "?" (or its full-width form) shows
// the menu, "f ID..." searches every entry of the IDs, "m" diagnoses a miss;
// any other word is discarded with its line after the hint, as before.
LookupOutcome lookup_menu_word(const ListRecord* record) {
  const input::WordRead read = input::read_word();
  if (read.status == ReadStatus::kEndOfInput) return LookupOutcome::kEndOfInput;
  const std::string& word = read.word;
  // "？" in CP932, UTF-8 and EUC-JP.
  if (word == "?" || word == "\x81\x48" || word == "\xEF\xBC\x9F" || word == "\xA1\xA9") {
    input::discard_line();
    terminal::message(texts::kLookupMenu);
    return LookupOutcome::kAnswered;
  }
  if (word == "f" || word == "F") {
    // The IDs on the rest of the line, each a whole decimal word; each
    // once, however long the line.
    std::vector<uint16_t> tids;
    std::vector<bool> given(kTidCount);
    bool valid = true;
    while (!input::at_line_end()) {
      const input::NumberRead id = input::read_unsigned();
      if (!id.ok() || id.value >= kTidCount || !input::at_word_end()) {
        valid = false;
        break;
      }
      if (!given[id.value]) tids.push_back(static_cast<uint16_t>(id.value));
      given[id.value] = true;
    }
    const bool line_ended = input::discard_line();
    if (!valid || tids.empty()) {
      terminal::message(texts::kLookupHint);
      terminal::message(texts::kLookupMenu);
    } else {
      find_at_prompt(tids, record);
    }
    return line_ended ? LookupOutcome::kAnswered : LookupOutcome::kEndOfInput;
  }
  if (word == "m" || word == "M") {
    input::discard_line();
    return miss_at_prompt(record) ? LookupOutcome::kAnswered : LookupOutcome::kEndOfInput;
  }
  input::discard_line();
  terminal::message(texts::kLookupHint);
  // Where a player reads it: scripts on a pipe get the bytes they always had.
  if (terminal::is_terminal()) terminal::message(texts::kLookupMenuHint);
  return LookupOutcome::kAnswered;
}

}  // namespace

void end_on_output_failure() { terminal::set_output_failure_handler(on_output_failure); }

void end_on_allocation_failure() {
  allocation_reserve = std::malloc(kAllocationReserveBytes);
  std::set_new_handler(on_allocation_failure);
}

void about() { terminal::message(texts::kAbout); }

std::string find_tid(uint32_t tid) { return read_result_line(kResultFileName, tid); }

bool ask_hex(std::string_view prompt, uint32_t& value, uint32_t limit) {
  for (;;) {
    terminal::write(prompt);
    const input::NumberRead read = input::read_hex();
    if (read.status == ReadStatus::kEndOfInput) return false;
    if (read.fits() && read.value <= limit) {
      value = read.value;
      return true;
    }
    input::discard_line();
    if (limit == UINT32_MAX) {
      terminal::message(texts::kHexHint);
    } else {
      terminal::message(texts::hex_range_hint(limit));
    }
  }
}

bool input_secound_range(RNGLib::DateTimeRange& range) {
  for (;;) {
    uint32_t lower = 0;
    uint32_t upper = 0;
    bool valid = false;
    if (!read_second(texts::kPromptSecondLower, lower, valid)) return false;
    if (valid && !read_second(texts::kPromptSecondUpper, upper, valid)) return false;
    if (valid && lower <= upper) {
      range.begin.second = lower;
      range.end.second = upper;
      return true;
    }
    terminal::message(texts::kSecondsHint);
  }
}

bool input_no_count(unsigned& no_count_limit) {
  for (;;) {
    terminal::write(texts::kPromptNoCount);
    const input::NumberRead read = input::read_unsigned();
    if (read.status == ReadStatus::kEndOfInput) return false;
    if (read.status == ReadStatus::kNotANumber) {
      input::discard_line();
      terminal::message(texts::kNoCountHint);
    } else if (read.value <= kMaxNoCount) {
      no_count_limit = read.value;
      return true;
    }
  }
}

bool ask_timer0_drift(uint32_t& timer0_shifted, uint32_t timer0_frequent) {
  for (;;) {
    terminal::write(texts::kDriftQuestion);
    const input::WordRead read = input::read_word();
    if (read.status == ReadStatus::kEndOfInput) return false;
    // A word too long to keep comes back empty and is asked again.
    if (read.word == "Y" || read.word == "y") return true;
    if (read.word == "N" || read.word == "n") {
      timer0_shifted = timer0_frequent;
      return true;
    }
  }
}

CreationOutcome create_result(bool replacing) {
  if (!replacing) terminal::message(texts::kResultReadFailed);
  terminal::message(texts::kCreatingResult);
  if (!result_file_storable()) return CreationOutcome::kCannotStore;
  RNGLib::Parameters params;
  if (!gather_parameters(params)) return CreationOutcome::kEndOfInput;
  const uint32_t timer0_drift = params.timer0_shifted;
  if (!ask_timer0_drift(params.timer0_shifted, params.timer0_frequent)) {
    return CreationOutcome::kEndOfInput;
  }
  const CreationOutcome outcome = make_result(params, timer0_drift);
  if (outcome == CreationOutcome::kWritten) terminal::message(texts::kCreatedResult);
  return outcome;
}

bool output_result(const ResultTable& table, const ListRecord* record) {
  terminal::message(texts::kWritingFile);
  placed_list.reset();
  if (record == nullptr) {
    const int error = write_result_file(table, kResultFileName);
    if (error == 0) return true;
    terminal::write(texts::write_failed(std::strerror(error)));
    terminal::flush();
    return false;
  }
  const PlaceOutcome outcome = place_list(table, *record, kResultFileName, kListRecordFileName);
  if (outcome.list_error != 0) {
    terminal::write(texts::write_failed(std::strerror(outcome.list_error)));
    terminal::flush();
    return false;
  }
  if (outcome.record_error != 0) {
    terminal::write(texts::record_write_failed(std::strerror(outcome.record_error)));
    terminal::flush();
  } else {
    placed_list = outcome.placed;
  }
  return true;
}

const std::optional<PlacedList>& last_placed_list() { return placed_list; }

bool result_file_storable() {
  const int error = check_result_file_storable(kResultFileName);
  if (error == 0) return true;
  terminal::write(texts::cannot_store(std::strerror(error)));
  terminal::flush();
  return false;
}

ResultTable build_tid_list_shown(const ListRecord& record) {
  ProgressDisplay display(walk::date_times_in(record.date_times()));
  ProgressSink progress(display);
  walk::WalkResult list = walk::build_tid_list(record, progress);
  // The list is whole either way; the user learns why the walk took longer.
  if (list.threads_walked < list.threads_planned) {
    terminal::message(texts::threads_not_started(list.threads_planned, list.threads_walked));
  }
  return std::move(list.table);
}

CreationOutcome store_result(const ResultTable& table, const ListRecord& record) {
  if (output_result(table, &record)) return CreationOutcome::kWritten;
  if (!input::discard_line()) return CreationOutcome::kNotWritten;
  for (;;) {
    terminal::write(texts::kRetryWritePrompt);
    terminal::flush();
    if (!input::discard_line()) return CreationOutcome::kNotWritten;
    if (output_result(table, &record)) return CreationOutcome::kWritten;
  }
}

LookupOutcome lookup_tid(const ListRecord* record) {
  terminal::message(texts::kResultReadOk);
  terminal::message(texts::kLookupMode);
  terminal::write(texts::kLookupPrompt);
  const input::NumberRead read = input::read_unsigned();
  if (read.status == ReadStatus::kEndOfInput) return LookupOutcome::kEndOfInput;
  if (read.status == ReadStatus::kNotANumber) return lookup_menu_word(record);
  if (!input::at_word_end()) {
    input::discard_line();
    terminal::message(texts::kLookupHint);
    return LookupOutcome::kAnswered;
  }
  terminal::write("\n");
  terminal::flush();
  // A saturated ID is 65536 or more all the same: it has no line.
  const std::string line = find_tid(read.value);
  terminal::write(line);
  terminal::write("\n");
  // Only where a player reads it: scripts on a pipe get the bytes they always had.
  if (record != nullptr && terminal::is_terminal()) {
    const std::string_view marker = drift_marker(drift_hold(*record, read.value, line));
    if (!marker.empty()) {
      terminal::write(marker);
      terminal::write("\n");
    }
  }
  if (terminal::is_terminal()) {
    const std::string timing = start_timing_text(line, read.value);
    if (!timing.empty()) {
      terminal::write(timing);
      terminal::write("\n");
    }
  }
  terminal::message("\n");
  return line.empty() && read.value < kTidCount ? LookupOutcome::kLineUnsound
                                                : LookupOutcome::kAnswered;
}

int run() {
  remove_stale_temporary_files(kResultFileName);
  remove_stale_temporary_files(kListRecordFileName);
  about();
  std::optional<ListRecord> record;
  bool first_pass = true;
  // The user chose to make the list anew; kept until a new one is written.
  bool remake = false;
  // Every line is checked once as the lookups begin (the list this run has
  // just written needs no check); from then on each lookup checks its own
  // line, and one found unsound, or another file in the list's place, brings
  // the whole check back.
  bool lines_checked = false;
  FileIdentity checked_file;
  for (;;) {
    ResultFileProbe probe = probe_result_file(kResultFileName);
    if (!lines_checked || probe.identity != checked_file) {
      probe = check_result_file(kResultFileName);
      // Only a record that describes this very file speaks for it.
      if (!first_pass) {
        record =
            probe.complete() ? read_list_record(kListRecordFileName, probe.checksum) : std::nullopt;
      }
    }
    checked_file = probe.identity;
    terminal::message(texts::kReadingResult);
    if (first_pass && probe.complete()) {
      record = read_list_record(kListRecordFileName, probe.checksum);
      const ListCheck check = record ? check_list_against_config(*record) : ListCheck::kKeep;
      if (check == ListCheck::kEndOfInput) return end_dialogue(0);
      remake = check == ListCheck::kRemake;
    }
    first_pass = false;
    if (probe.complete() && !remake) {
      const LookupOutcome outcome = lookup_tid(record ? &*record : nullptr);
      if (outcome == LookupOutcome::kEndOfInput) return end_dialogue(0);
      lines_checked = outcome == LookupOutcome::kAnswered;
      continue;
    }
    lines_checked = false;
    if (!remake) report_unusable_result_file(probe);
    switch (create_result(remake)) {
      case CreationOutcome::kWritten:
        remake = false;
        record.reset();
        if (const std::optional<PlacedList>& placed = last_placed_list()) {
          record = placed->record;
          checked_file = placed->result.identity;
          lines_checked = true;
        }
        break;
      case CreationOutcome::kEndOfInput:
        return end_dialogue(0);
      case CreationOutcome::kCannotStore:
        return end_dialogue(kCannotStoreStatus);
      case CreationOutcome::kNotWritten:
        return end_dialogue(kNotWrittenStatus);
    }
  }
}

}  // namespace tidlist
