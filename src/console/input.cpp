#include "src/console/input.h"

#include <limits>

#include "src/text/char_class.h"

namespace tidlist::input {
namespace {

using terminal::InputEncoding;

// What a reader that does not take a character puts back in place of one of
// several bytes that has no half-width form: no answer begins with it.
constexpr char kStandIn = '?';
// The code of a character of several bytes that has no half-width form.
constexpr int kOtherCharacter = -3;
// What TypedInput::take_if() returns for a character it left unread.
constexpr int kNotTaken = -2;

// One character as typed: its bytes, and its code: the byte of a one-byte
// character, the half-width form of a full-width one, kOtherCharacter, or EOF
// at the end of input.
struct Character {
  int code = EOF;
  unsigned char bytes[4] = {};
  unsigned size = 0;
};

// How many bytes the character that `lead` starts has in `encoding`.
unsigned sequence_length(InputEncoding encoding, unsigned char lead) {
  switch (encoding) {
    case InputEncoding::kCp932:
      return is_cp932_lead_byte(lead) ? 2 : 1;
    case InputEncoding::kEucJp:
      if (lead == 0x8F) return 3;
      return lead == 0x8E || (lead >= 0xA1 && lead <= 0xFE) ? 2 : 1;
    case InputEncoding::kUtf8:
      if (lead >= 0xC2 && lead <= 0xDF) return 2;
      if (lead >= 0xE0 && lead <= 0xEF) return 3;
      return lead >= 0xF0 && lead <= 0xF4 ? 4 : 1;
    case InputEncoding::kOther:
      break;
  }
  return 1;
}

// True when `byte` may follow the lead byte of a character in `encoding`.
bool continues(InputEncoding encoding, unsigned char byte) {
  switch (encoding) {
    case InputEncoding::kCp932:
      return is_cp932_trail_byte(byte);
    case InputEncoding::kEucJp:
      return byte >= 0xA1 && byte <= 0xFE;
    case InputEncoding::kUtf8:
      return byte >= 0x80 && byte <= 0xBF;
    case InputEncoding::kOther:
      break;
  }
  return false;
}

// True when a character that `lead` starts may be a full-width form.
bool may_be_full_width(InputEncoding encoding, unsigned char lead) {
  switch (encoding) {
    case InputEncoding::kCp932:
      return lead == 0x81 || lead == 0x82;
    case InputEncoding::kEucJp:
      return lead == 0xA1 || lead == 0xA3;
    case InputEncoding::kUtf8:
      return lead == 0xE3 || lead == 0xEF;
    case InputEncoding::kOther:
      break;
  }
  return false;
}

int half_width_of(InputEncoding encoding, const Character& c) {
  switch (encoding) {
    case InputEncoding::kCp932:
      return c.size == 2 ? half_width_of_cp932(c.bytes[0], c.bytes[1]) : -1;
    case InputEncoding::kEucJp:
      return c.size == 2 ? half_width_of_euc_jp(c.bytes[0], c.bytes[1]) : -1;
    case InputEncoding::kUtf8:
      return c.size == 3 ? half_width_of_utf8(c.bytes[0], c.bytes[1], c.bytes[2]) : -1;
    case InputEncoding::kOther:
      break;
  }
  return -1;
}

bool is_decimal_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int c) { return hex_digit_value(c) >= 0; }
bool is_hex_prefix(int c) { return c == 'x' || c == 'X'; }
bool is_space(int c) { return is_blank(c); }
bool is_inline_blank(int c) { return c == ' ' || c == '\t'; }

// The characters of one stream in one encoding, read whole.
class TypedInput {
 public:
  TypedInput(std::FILE* in, InputEncoding encoding) : in_(in), encoding_(encoding) {}

  // The next character, consumed.
  Character next() {
    for (;;) {
      Character c;
      const int lead = terminal::read_input_byte(in_);
      if (lead == EOF) return c;
      c.bytes[0] = static_cast<unsigned char>(lead);
      c.size = 1;
      const unsigned length = sequence_length(encoding_, c.bytes[0]);
      if (length == 1) {
        c.code = lead;
        return c;
      }
      if (!read_rest(c, length)) continue;
      const int half = half_width_of(encoding_, c);
      c.code = half >= 0 ? half : kOtherCharacter;
      return c;
    }
  }

  // Puts `c` back: its byte, its half-width form or the stand-in.
  void put_back(const Character& c) {
    if (c.code == EOF) return;
    std::ungetc(c.size == 1 ? c.bytes[0] : c.code >= 0 ? c.code : kStandIn, in_);
  }

  // Takes the next character when `wanted` accepts its code (a one-byte
  // character or a half-width form) and returns that code. Otherwise leaves it
  // unread and returns kNotTaken, or EOF at the end of input. A character
  // that cannot be a full-width form is left by putting back its lead byte,
  // unread beyond it.
  int take_if(bool (*wanted)(int)) {
    for (;;) {
      const int lead = terminal::read_input_byte(in_);
      if (lead == EOF) return EOF;
      Character c;
      c.bytes[0] = static_cast<unsigned char>(lead);
      c.size = 1;
      const unsigned length = sequence_length(encoding_, c.bytes[0]);
      if (length == 1) {
        if (wanted(lead)) return lead;
        std::ungetc(lead, in_);
        return kNotTaken;
      }
      if (!may_be_full_width(encoding_, c.bytes[0])) {
        std::ungetc(lead, in_);
        return kNotTaken;
      }
      if (!read_rest(c, length)) continue;
      const int half = half_width_of(encoding_, c);
      if (half >= 0 && wanted(half)) return half;
      c.code = half >= 0 ? half : kOtherCharacter;
      put_back(c);
      return kNotTaken;
    }
  }

 private:
  // Reads the bytes after the lead of `c` up to `length`; false when a byte
  // that cannot follow comes first (it stays unread) or the input ends.
  bool read_rest(Character& c, unsigned length) {
    while (c.size < length) {
      const int byte = terminal::read_input_byte(in_);
      if (byte == EOF) return false;
      if (!continues(encoding_, static_cast<unsigned char>(byte))) {
        std::ungetc(byte, in_);
        return false;
      }
      c.bytes[c.size++] = static_cast<unsigned char>(byte);
    }
    return true;
  }

  std::FILE* in_;
  InputEncoding encoding_;
};

// Value of `c` (a digit of `base`, 10 or 16).
unsigned digit_value(int c, unsigned base) {
  return static_cast<unsigned>(base == 16 ? hex_digit_value(c) : c - '0');
}

NumberRead read_number(std::FILE* in, InputEncoding encoding, unsigned base) {
  terminal::flush();
  TypedInput typed(in, encoding);
  NumberRead result;
  int c;
  while ((c = typed.take_if(is_space)) >= 0) {
  }
  if (c == EOF) return result;
  bool (*const is_digit)(int) = base == 16 ? is_hex_digit : is_decimal_digit;
  c = typed.take_if(is_digit);
  if (c == EOF) return result;
  if (c < 0) {
    result.status = ReadStatus::kNotANumber;
    return result;
  }
  result.status = ReadStatus::kOk;
  if (base == 16 && c == '0' && typed.take_if(is_hex_prefix) >= 0) {
    c = typed.take_if(is_digit);
    if (c < 0) return result;  // "0x" alone reads as 0
  }
  constexpr uint64_t kMax = std::numeric_limits<uint32_t>::max();
  uint64_t value = 0;
  for (; c >= 0; c = typed.take_if(is_digit)) {
    value = value * base + digit_value(c, base);
    if (value > kMax) {
      value = kMax;
      result.overflow = true;
    }
  }
  result.value = static_cast<uint32_t>(value);
  return result;
}

}  // namespace

NumberRead read_hex(std::FILE* in, InputEncoding encoding) { return read_number(in, encoding, 16); }

NumberRead read_unsigned(std::FILE* in, InputEncoding encoding) {
  return read_number(in, encoding, 10);
}

WordRead read_word(std::FILE* in, InputEncoding encoding) {
  terminal::flush();
  TypedInput typed(in, encoding);
  WordRead result;
  Character c;
  do {
    c = typed.next();
  } while (c.code != EOF && is_blank(c.code));
  if (c.code == EOF) return result;
  result.status = ReadStatus::kOk;
  for (; c.code != EOF && !is_blank(c.code); c = typed.next()) {
    const bool folded = c.size > 1 && c.code >= 0;
    const size_t size = folded ? 1 : c.size;
    if (result.word.size() + size <= kMaxWordBytes) {
      if (folded) {
        result.word.push_back(static_cast<char>(c.code));
      } else {
        result.word.append(reinterpret_cast<const char*>(c.bytes), c.size);
      }
    } else {
      result.too_long = true;
    }
  }
  typed.put_back(c);
  if (result.too_long) result.word.clear();
  return result;
}

LineRead read_line(std::FILE* in, InputEncoding encoding) {
  terminal::flush();
  TypedInput typed(in, encoding);
  LineRead result;
  Character c = typed.next();
  if (c.code == EOF) return result;
  result.status = ReadStatus::kOk;
  for (; c.code != EOF && c.code != '\n'; c = typed.next()) {
    const bool folded = c.size > 1 && c.code >= 0;
    const size_t size = folded ? 1 : c.size;
    if (result.line.size() + size > kMaxWordBytes) continue;
    if (folded) {
      result.line.push_back(static_cast<char>(c.code));
    } else {
      result.line.append(reinterpret_cast<const char*>(c.bytes), c.size);
    }
  }
  if (!result.line.empty() && result.line.back() == '\r') result.line.pop_back();
  return result;
}

bool discard_line(std::FILE* in) {
  // No trail byte of a character is a line end, so bytes serve here.
  for (int c = terminal::read_input_byte(in); c != EOF; c = terminal::read_input_byte(in)) {
    if (c == '\n') return true;
  }
  return false;
}

bool at_line_end(std::FILE* in, InputEncoding encoding) {
  TypedInput typed(in, encoding);
  int c;
  while ((c = typed.take_if(is_inline_blank)) >= 0) {
  }
  if (c == EOF) return true;
  // What ended the blanks is unread: a line end is one byte.
  c = terminal::read_input_byte(in);
  if (c == EOF) return true;
  std::ungetc(c, in);
  return c == '\n' || c == '\r';
}

bool at_word_end(std::FILE* in, InputEncoding encoding) {
  TypedInput typed(in, encoding);
  const int c = typed.take_if(is_space);
  if (c == kNotTaken) return false;
  if (c != EOF) std::ungetc(c, in);
  return true;
}

}  // namespace tidlist::input
