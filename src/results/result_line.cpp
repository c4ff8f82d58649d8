#include "src/results/result_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "src/text/texts.h"

namespace tidlist {
namespace {

// Appends CP932 text at `out`; returns the position after it.
char* put_text(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Appends `value` in decimal, zero-filled to at least `min_width` digits.
char* put_number(char* out, uint32_t value, int min_width) {
  char digits[10];
  const char* const digits_end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  const int length = static_cast<int>(digits_end - digits);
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

std::size_t write_result_line(const RNGLib::DateTime& when, unsigned n, char* out) {
  const std::array<uint32_t, 6> fields = {when.year, when.month,  when.day,
                                          when.hour, when.minute, when.second};
  const bool two_digit_fields =
      std::all_of(fields.begin(), fields.end(), [](uint32_t field) { return field < 100; });
  if (two_digit_fields && n < 10) {
    const LineTemplate& layout = line_template();
    std::memcpy(out, layout.text.data(), layout.text.size());
    for (std::size_t i = 0; i < fields.size(); ++i) {
      out[layout.offsets.fields[i]] = static_cast<char>('0' + fields[i] / 10);
      out[layout.offsets.fields[i] + 1] = static_cast<char>('0' + fields[i] % 10);
    }
    out[layout.offsets.count] = static_cast<char>('0' + n);
    return layout.text.size();
  }
  return static_cast<std::size_t>(write_line(out, fields, n, nullptr) - out);
}

std::string no_entry_line() {
  std::string line(texts::kNoEntry);
  line.resize(kResultLineLength, ' ');
  return line;
}

std::string result_line(const RNGLib::DateTime& when, unsigned n) {
  char line[kMaxResultLineLength];
  return std::string(line, write_result_line(when, n, line));
}

std::optional<ResultEntry> parse_result_line(std::string_view line) {
  const LineTemplate& layout = line_template();
  if (line.size() != kResultLineLength || layout.text.size() != kResultLineLength) {
    return std::nullopt;
  }
  // The line with its digits put back to the template's zeros must be the
  // template; the digits taken meanwhile are the numbers.
  char zeroed[kResultLineLength];
  std::memcpy(zeroed, line.data(), sizeof zeroed);
  const auto take_digit = [&](std::size_t at, uint32_t& value) {
    if (zeroed[at] < '0' || zeroed[at] > '9') return false;
    value = value * 10 + static_cast<uint32_t>(zeroed[at] - '0');
    zeroed[at] = '0';
    return true;
  };
  std::array<uint32_t, 6> fields{};
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const std::size_t at = layout.offsets.fields[i];
    if (!take_digit(at, fields[i]) || !take_digit(at + 1, fields[i])) return std::nullopt;
  }
  uint32_t n = 0;
  if (!take_digit(layout.offsets.count, n)) return std::nullopt;
  if (std::memcmp(zeroed, layout.text.data(), sizeof zeroed) != 0) return std::nullopt;
  return ResultEntry{{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]}, n};
}

bool is_stored_entry(std::string_view entry) {
  static const std::string kNoEntryLine = no_entry_line();
  return entry == kNoEntryLine || parse_result_line(entry).has_value();
}

}  // namespace tidlist
