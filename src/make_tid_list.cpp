/*
 * Builds the ID list in one thread and formats its text lines. For each date-time visited,
 * operator() gets one boot state per Timer0 value from boot_seed and passes both to match, which
 * records first hits in tables indexed by TID; marge_result then picks one line per TID. Lines
 * come from write_result_line, which fills digits into a prebuilt copy in the common case and
 * turns to write_line for wider numbers. Since params.date_time feeds both the hashed message and
 * the recorded line, it must be set before boot_seed and match run.
 */
#include "src/make_tid_list.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "rnglib/lcg.h"
#include "src/boot_seed.h"
#include "src/date_time_walk.h"
#include "src/progress.h"
#include "src/sha1.h"
#include "src/texts.h"

namespace tidlist {
namespace {

// Appends CP932 text at `out`; returns the position after it.
char* put_text(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Appends `value` in decimal, zero-filled to at least `min_width` digits.
char* put_number(char* out, uint32_t value, int min_width) {
  // Ten digits hold the largest uint32_t, 4294967295, so any value fits; to_chars writes no
  // terminating null, hence the length taken from the returned pointer.
  char digits[10];
  const char* const digits_end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const int length = static_cast<int>(digits_end - digits);
  // With min_width 2, the value 7 gets one zero and becomes 07, while 123 is already longer and
  // goes out unpadded.
  for (int fill = length; fill < min_width; ++fill) *out++ = '0';
  std::memcpy(out, digits, length);
  return out + length;
}

// Where the numbers of a line start.
struct NumberOffsets {
  std::array<std::size_t, 6> fields;
  std::size_t count;
};

// Writes the result line of the six date-time `fields` (year first) and No
// count `n` at `line`, which has room for kMaxResultLineLength bytes; records where each number
// starts when `offsets` is given. Returns the end of the line.
char* write_line(char* line, const std::array<uint32_t, 6>& fields, unsigned n,
                 NumberOffsets* offsets) {
  // The order must match that of the fields, because the loop pairs number i with unit i.
  static const std::array<const std::string_view*, 6> kUnits = {
      &texts::kYear, &texts::kMonth, &texts::kDay, &texts::kHour, &texts::kMinute, &texts::kSecond};
  char* out = line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (offsets != nullptr) offsets->fields[i] = out - line;
    out = put_number(out, fields[i], 2);
    out = put_text(out, *kUnits[i]);
  }
  out = put_text(out, texts::kNoPresses);
  if (offsets != nullptr) offsets->count = out - line;
  out = put_number(out, n, 1);
  return put_text(out, texts::kTimes);
}

// The line of two-digit fields and a one-digit count, with zeros in every
// digit, and where its digits sit: the common line is this copy with its
// digits filled in.
struct LineTemplate {
  std::string text;
  NumberOffsets offsets;
};

const LineTemplate& line_template() {
  // Made once, on the first call; threads arriving together wait for that one initialization.
  static const LineTemplate kTemplate = [] {
    LineTemplate result;
    char line[kMaxResultLineLength];
    char* end = write_line(line, {0, 0, 0, 0, 0, 0}, 0, &result.offsets);
    result.text.assign(line, end);
    return result;
  }();
  return kTemplate;
}

}  // namespace

std::string no_entry_line() {
  std::string line(texts::kNoEntry);
  // Blanks pad the text to kResultLineLength; resize would also cut a longer text to that length.
  line.resize(kResultLineLength, ' ');
  return line;
}

MakeTIDList::MakeTIDList()
    : result_both(kTidCount),
      found_both(kTidCount, 0),
      result_frequent(kTidCount),
      found_frequent(kTidCount, 0) {}

MakeTIDList::MakeTIDList(const RNGLib::Parameters& params, const RNGLib::DateTimeRange& range,
                         uint32_t no_count_limit)
    : MakeTIDList() {
  this->params = params;
  this->range = range;
  this->no_count_limit = no_count_limit;
}

void MakeTIDList::set_timer0(unsigned value) { params.timer0 = value; }

uint64_t MakeTIDList::calc_pseed(uint64_t initial_seed) {
  calc_offset.bw1(RNGLib::lcg_next(initial_seed), false, false);
  return calc_offset.get_seed();
}

uint64_t MakeTIDList::boot_seed(unsigned timer0) {
  set_timer0(timer0);
  write_boot_message(params, schedule);
  sha1::extend_schedule(schedule);
  const std::array<uint32_t, 5> digest = sha1::compress(schedule);
  // Only the first two of the five digest words enter the initial seed.
  return calc_pseed(initial_seed(digest[0], digest[1]));
}

void MakeTIDList::clear_tables() {
  std::fill(result_both.begin(), result_both.end(), std::string());
  std::fill(found_both.begin(), found_both.end(), 0);
  std::fill(result_frequent.begin(), result_frequent.end(), std::string());
  std::fill(found_frequent.begin(), found_frequent.end(), 0);
  found_count = 0;
}

void MakeTIDList::match(uint64_t drift_state, uint64_t frequent_state) {
  const uint32_t limit = std::min(no_count_limit, kMaxNoCount);
  for (uint32_t n = 0; n <= limit; ++n) {
    const uint16_t drift_tid = tid_of_state(drift_state);
    const uint16_t frequent_tid = tid_of_state(frequent_state);
    // Both states have taken the same n steps, so equal TIDs here mean that one No count gives
    // this TID under either Timer0 value.
    if (drift_tid == frequent_tid && !found_both[frequent_tid]) {
      ++found_count;
      found_both[frequent_tid] = 1;
      result_both[frequent_tid] = convert_result(params.date_time, n);
    }
    if (n == 0 && !found_frequent[frequent_tid]) {
      found_frequent[frequent_tid] = 1;
      result_frequent[frequent_tid] = convert_result(params.date_time, 0);
    }
    drift_state = RNGLib::lcg_next(drift_state);
    frequent_state = RNGLib::lcg_next(frequent_state);
  }
}

ResultTable MakeTIDList::operator()() {
  ProgressReporter progress(0);
  clear_tables();
  RNGLib::DateTime current = range.begin;
  while (!(current == range.end)) {
    params.date_time = current;
    const uint64_t drift_state = boot_seed(params.timer0_shifted);
    const uint64_t frequent_state = boot_seed(params.timer0_frequent);
    match(drift_state, frequent_state);
    // This leaves before after_date_time, so the final count is reported through finish alone.
    if (found_count == kTidCount) break;
    progress.after_date_time(found_count);
    if (!advance_date_time(current, range)) break;
  }
  progress.finish(found_count);
  return marge_result();
}

ResultTable MakeTIDList::marge_result() const {
  ResultTable merged(kTidCount);
  const std::string no_entry = no_entry_line();
  for (uint32_t tid = 0; tid < kTidCount; ++tid) {
    // The both-Timer0 entry wins even when the fallback was found at an earlier date-time.
    if (found_both[tid]) {
      merged[tid] = result_both[tid];
    } else if (found_frequent[tid]) {
      merged[tid] = result_frequent[tid];
    } else {
      merged[tid] = no_entry;
    }
  }
  return merged;
}

std::size_t write_result_line(const RNGLib::DateTime& when, unsigned n, char* out) {
  const std::array<uint32_t, 6> fields = {when.year, when.month,  when.day,
                                          when.hour, when.minute, when.second};
  // The template has two places per date-time field, so a year of 24 can use it, while 2024 sends
  // the whole line through write_line.
  const bool two_digit_fields =
      std::all_of(fields.begin(), fields.end(), [](uint32_t field) { return field < 100; });
  if (two_digit_fields && n < 10) {
    const LineTemplate& layout = line_template();
    std::memcpy(out, layout.text.data(), layout.text.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      // A field of 47 puts '4' at its recorded offset and '7' right after it; a field of 5 gives
      // '0' and '5'.
      out[layout.offsets.fields[i]] = static_cast<char>('0' + fields[i] / 10);
      out[layout.offsets.fields[i] + 1] = static_cast<char>('0' + fields[i] % 10);
    }
    out[layout.offsets.count] = static_cast<char>('0' + n);
    return layout.text.size();
  }
  return static_cast<std::size_t>(write_line(out, fields, n, nullptr) - out);
}

std::string MakeTIDList::convert_result(const RNGLib::DateTime& when, const unsigned& n) {
  char line[kMaxResultLineLength];
  // The buffer holds no terminating null, so the string is built from the returned length.
  return std::string(line, write_result_line(when, n, line));
}

}  // namespace tidlist
