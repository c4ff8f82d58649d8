#include "src/console/input.h"

#include <limits>

#include "src/platform/console.h"
#include "src/text/char_class.h"

namespace tidlist::input {
namespace {

// Value of `c` as a digit of `base` (10 or 16), or -1.
int digit_value(int c, unsigned base) {
  if (base == 16) return hex_digit_value(c);
  return c >= '0' && c <= '9' ? c - '0' : -1;
}

// Skips white space; returns the first other character (consumed) or EOF.
int skip_space(std::FILE* in) {
  int c;
  do {
    c = std::getc(in);
  } while (c != EOF && is_blank(c));
  return c;
}

// Folds digits of `base` starting with the already consumed `c` into `result`,
// saturating, and puts back the first non-digit.
void accumulate_digits(std::FILE* in, int c, unsigned base, NumberRead& result) {
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  uint64_t value = result.value;
  for (int digit; (digit = digit_value(c, base)) >= 0; c = std::getc(in)) {
    value = value * base + static_cast<unsigned>(digit);
    if (value > kMax) {
      value = kMax;
      result.overflow = true;
    }
  }
  if (c != EOF) std::ungetc(c, in);
  result.value = static_cast<uint32_t>(value);
}

NumberRead read_number(std::FILE* in, unsigned base) {
  console::flush();
  NumberRead result;
  int c = skip_space(in);
  if (c == EOF) return result;
  if (digit_value(c, base) < 0) {
    std::ungetc(c, in);
    result.status = ReadStatus::kNotANumber;
    return result;
  }
  result.status = ReadStatus::kOk;
  if (base == 16 && c == '0') {
    c = std::getc(in);
    if (c == 'x' || c == 'X') {
      c = std::getc(in);
    } else {
      result.value = 0;  // the leading 0 is a digit of the number itself
    }
  }
  accumulate_digits(in, c, base, result);
  return result;
}

}  // namespace

NumberRead read_hex(std::FILE* in) { return read_number(in, 16); }

NumberRead read_unsigned(std::FILE* in) { return read_number(in, 10); }

WordRead read_word(std::FILE* in) {
  console::flush();
  WordRead result;
  int c = skip_space(in);
  if (c == EOF) return result;
  result.status = ReadStatus::kOk;
  for (; c != EOF && !is_blank(c); c = std::getc(in)) {
    if (result.word.size() < kMaxWordBytes) {
      result.word.push_back(static_cast<char>(c));
    } else {
      result.too_long = true;
    }
  }
  if (c != EOF) std::ungetc(c, in);
  if (result.too_long) result.word.clear();
  return result;
}

LineRead read_line(std::FILE* in) {
  console::flush();
  LineRead result;
  int c = std::getc(in);
  if (c == EOF) return result;
  result.status = ReadStatus::kOk;
  for (; c != EOF && c != '\n'; c = std::getc(in)) {
    if (result.line.size() < kMaxWordBytes) result.line.push_back(static_cast<char>(c));
  }
  if (!result.line.empty() && result.line.back() == '\r') result.line.pop_back();
  return result;
}

bool discard_line(std::FILE* in) {
  for (int c = std::getc(in); c != EOF; c = std::getc(in)) {
    if (c == '\n') return true;
  }
  return false;
}

}  // namespace tidlist::input
