#include "src/console/front_end.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "src/config/parse_vardel_config.h"
#include "src/console/input.h"
#include "src/console/list_check.h"
#include "src/platform/interrupt.h"
#include "src/text/char_class.h"
#include "src/walk/allocation_scope.h"

namespace tidlist {
namespace {

using input::ReadStatus;

// Reads one bound of the seconds range. Returns false at the end of input;
// otherwise `valid` tells whether a number from 0 to 99 was read.
bool read_second(std::string_view prompt, uint32_t& second, bool& valid) {
  console::write(prompt);
  const input::NumberRead read = input::read_unsigned();
  if (read.status == ReadStatus::kEndOfInput) return false;
  if (read.status == ReadStatus::kNotANumber) input::discard_line();
  valid = read.ok() && read.value <= 99;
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
  console::write(texts::echo_nazo(params.nazo[0]));
  console::write(texts::echo_mac(params.mac));
  console::write(texts::echo_vcount(params.vcount));
  console::write(texts::echo_timer0_frequent(params.timer0_frequent));
  console::write(texts::echo_timer0_shifted(params.timer0_shifted));
  console::write(texts::echo_frame(params.frame));
  console::write(texts::echo_gxstat(params.gxstat));
}

// Asks both Timer0 values again; the frequent one is also the message's Timer0.
bool input_timer0(RNGLib::Parameters& params) {
  console::message(texts::kEnterTimer0);
  uint32_t frequent;
  uint32_t shifted;
  if (!ask_hex(texts::kPromptTimer0Frequent, frequent, RNGLib::kMaxTimer0) ||
      !ask_hex(texts::kPromptTimer0Shifted, shifted, RNGLib::kMaxTimer0)) {
    return false;
  }
  params.timer0 = frequent;
  params.timer0_frequent = frequent;
  params.timer0_shifted = shifted;
  return true;
}

// The name of a config.txt value in the reasons of a failed read.
std::string field_name(const ConfigProblem& problem) {
  switch (problem.field) {
    case ConfigField::kVCount:
      return std::string(texts::kFieldVCount);
    case ConfigField::kTimer0:
      return std::string(texts::kFieldTimer0);
    case ConfigField::kTimer0Shifted:
      return std::string(texts::kFieldTimer0Shifted);
    case ConfigField::kTimer0Frequent:
      return std::string(texts::kFieldTimer0Frequent);
    case ConfigField::kGxStat:
      return std::string(texts::kFieldGxStat);
    case ConfigField::kFrame:
      return std::string(texts::kFieldFrame);
    case ConfigField::kMac:
      return problem.mac_piece != 0 ? texts::mac_piece_name(problem.mac_piece)
                                    : std::string(texts::kFieldMac);
    case ConfigField::kVersion:
      return std::string(texts::kFieldVersion);
    case ConfigField::kNazoBase:
      return std::string(texts::kFieldNazo);
  }
  return {};
}

// Says why config.txt could not be read; a missing one is the normal first
// run and needs no word.
void report_config_problem(const ConfigProblem& problem) {
  using Kind = ConfigProblem::Kind;
  switch (problem.kind) {
    case Kind::kNone:
    case Kind::kMissing:
      return;
    case Kind::kNotRegular:
      console::message(texts::kConfigNotRegularFile);
      return;
    case Kind::kReadFailed:
      console::message(texts::kConfigReadBrokenOff);
      return;
    case Kind::kNoWords:
      console::message(texts::kConfigNoValues);
      return;
    case Kind::kMacPieces:
      console::message(texts::kConfigMacPieces);
      return;
    case Kind::kOpenFailed:
      console::write(texts::config_open_failed(std::strerror(problem.error)));
      break;
    case Kind::kTooLarge:
      console::write(texts::config_too_large(problem.size, ParseVardelConfig::kMaxConfigBytes));
      break;
    case Kind::kMissingValue:
      console::write(texts::config_value_missing(field_name(problem)));
      break;
    case Kind::kNotANumber:
      console::write(texts::config_value_not_hex(field_name(problem)));
      break;
    case Kind::kOutOfRange:
      console::write(texts::config_value_too_large(field_name(problem), problem.limit));
      break;
  }
  console::flush();
}

// Fills `params` from config.txt where it describes the first title, else at
// the keyboard. Returns false at the end of input.
bool gather_parameters(RNGLib::Parameters& params) {
  ParseVardelConfig config;
  console::message(texts::kReadingConfig);
  if (!config.load_config()) {
    report_config_problem(config.problem);
    console::message(texts::kConfigReadFailed);
  } else {
    console::message(texts::kConfigReadOk);
    copy_config(config, params);
    console::message(texts::kCurrentParameters);
    echo_parameters(params);
    if (config.is_bw1()) {
      if (config.is_old_vardel() || params.timer0_shifted == params.timer0_frequent) {
        return input_timer0(params);
      }
      return true;
    }
    console::message(texts::kConfigIsBw2);
  }
  console::message(texts::kEnterFromKeyboard);
  return input_parameters(params);
}

// The line that says what is wrong with line `tid` of result.txt.
std::string damage_report(LineDamage damage, unsigned tid) {
  switch (damage) {
    case LineDamage::kNumber:
      return texts::result_number_damaged(tid);
    case LineDamage::kEntry:
      return texts::result_entry_damaged(tid);
    case LineDamage::kLineEnd:
      return texts::result_line_end_damaged(tid);
    case LineDamage::kNone:
    case LineDamage::kUnreadable:
      break;
  }
  return texts::result_line_unreadable(tid);
}

// Says why a result.txt that is there cannot be used; a missing one is the
// normal first run and needs no word.
void report_unusable_result_file(const ResultFileProbe& probe) {
  using State = ResultFileProbe::State;
  switch (probe.state) {
    case State::kComplete:
    case State::kMissing:
      return;
    case State::kWrongSize:
      console::write(texts::result_wrong_size(probe.size, kResultFileBytes));
      break;
    case State::kNotRegular:
      console::message(texts::kResultNotRegularFile);
      return;
    case State::kOpenFailed:
      console::write(texts::result_open_failed(std::strerror(probe.error)));
      break;
    case State::kDamaged:
      console::write(damage_report(probe.damage, probe.damaged_tid));
      break;
  }
  console::flush();
}

// Address space kept from the start and given back when an allocation fails,
// so that the line about it can still be converted and written.
constexpr size_t kAllocationReserveBytes = 1 << 20;
void* allocation_reserve = nullptr;

void on_allocation_failure() {
  if (engine::allocation_failure_handled()) throw std::bad_alloc();
  static std::atomic<bool> ending{false};
  thread_local bool ending_on_this_thread = false;
  // The report itself ran out: end without it.
  if (ending_on_this_thread) end_at_once(kOutOfMemoryStatus);
  if (ending.exchange(true)) {
    // Another thread reports it and ends the process.
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  ending_on_this_thread = true;
  std::free(allocation_reserve);
  // A live progress line is left on a line of its own.
  if (console::is_terminal()) console::write("\n");
  console::message(texts::kOutOfMemory);
  end_at_once(kOutOfMemoryStatus);
}

// The end of the dialogue: one line end, then `status`.
int end_dialogue(int status) {
  console::write("\n");
  console::flush();
  return status;
}

// Whether the number just read ends its word: the next character is white
// space or the end of input. It stays unread.
bool number_ends_word() {
  const int next = std::getc(stdin);
  if (next == EOF) return true;
  std::ungetc(next, stdin);
  return is_blank(next);
}

}  // namespace

void end_on_allocation_failure() {
  allocation_reserve = std::malloc(kAllocationReserveBytes);
  std::set_new_handler(on_allocation_failure);
}

void about() { console::message(texts::kAbout); }

std::string find_tid(uint32_t tid) { return read_result_line(kResultFileName, tid); }

bool ask_hex(std::string_view prompt, uint32_t& value, uint32_t limit) {
  for (;;) {
    console::write(prompt);
    const input::NumberRead read = input::read_hex();
    if (read.status == ReadStatus::kEndOfInput) return false;
    if (read.fits() && read.value <= limit) {
      value = read.value;
      return true;
    }
    input::discard_line();
    if (limit == UINT32_MAX) {
      console::message(texts::kHexHint);
    } else {
      console::message(texts::hex_range_hint(limit));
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
    console::message(texts::kSecondsHint);
  }
}

bool input_no_count(unsigned& no_count_limit) {
  for (;;) {
    console::write(texts::kPromptNoCount);
    const input::NumberRead read = input::read_unsigned();
    if (read.status == ReadStatus::kEndOfInput) return false;
    if (read.status == ReadStatus::kNotANumber) {
      input::discard_line();
      console::message(texts::kNoCountHint);
    } else if (read.value <= 9) {
      no_count_limit = read.value;
      return true;
    }
  }
}

bool ask_timer0_drift(uint32_t& timer0_shifted, uint32_t timer0_frequent) {
  for (;;) {
    console::write(texts::kDriftQuestion);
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
  if (!replacing) console::message(texts::kResultReadFailed);
  console::message(texts::kCreatingResult);
  if (!result_file_storable()) return CreationOutcome::kCannotStore;
  RNGLib::Parameters params;
  if (!gather_parameters(params)) return CreationOutcome::kEndOfInput;
  const uint32_t timer0_drift = params.timer0_shifted;
  if (!ask_timer0_drift(params.timer0_shifted, params.timer0_frequent)) {
    return CreationOutcome::kEndOfInput;
  }
  const CreationOutcome outcome = make_result(params, timer0_drift);
  if (outcome == CreationOutcome::kWritten) console::message(texts::kCreatedResult);
  return outcome;
}

CreationOutcome store_result(const ResultTable& table) {
  if (output_result(table)) return CreationOutcome::kWritten;
  if (!input::discard_line()) return CreationOutcome::kNotWritten;
  for (;;) {
    console::write(texts::kRetryWritePrompt);
    console::flush();
    if (!input::discard_line()) return CreationOutcome::kNotWritten;
    if (output_result(table)) return CreationOutcome::kWritten;
  }
}

LookupOutcome lookup_tid(const ListRecord* record) {
  console::message(texts::kResultReadOk);
  console::message(texts::kLookupMode);
  console::write(texts::kLookupPrompt);
  const input::NumberRead read = input::read_unsigned();
  if (read.status == ReadStatus::kEndOfInput) return LookupOutcome::kEndOfInput;
  if (read.status == ReadStatus::kNotANumber || !number_ends_word()) {
    input::discard_line();
    console::message(texts::kLookupHint);
    return LookupOutcome::kAnswered;
  }
  console::write("\n");
  console::flush();
  // A saturated ID is 65536 or more all the same: it has no line.
  const std::string line = find_tid(read.value);
  console::write(line);
  console::write("\n");
  // Only where a player reads it: scripts on a pipe get the bytes they always had.
  if (record != nullptr && console::is_terminal()) {
    const std::string_view marker = drift_marker(drift_hold(*record, read.value, line));
    if (!marker.empty()) {
      console::write(marker);
      console::write("\n");
    }
  }
  console::message("\n");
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
  // Every line is checked once as the lookups begin; from then on each lookup
  // checks its own line, and one found unsound brings the whole check back.
  bool lines_checked = false;
  for (;;) {
    const ResultFileProbe probe =
        lines_checked ? probe_result_file(kResultFileName) : check_result_file(kResultFileName);
    console::message(texts::kReadingResult);
    if (first_pass && probe.complete()) {
      record = read_list_record(kListRecordFileName, kResultFileName);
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
        record = read_list_record(kListRecordFileName, kResultFileName);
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
