/*
 * Runs the number, word and line readers over prepared streams and checks both what they return
 * and what they leave unread. The leftover matters because successive reads share one stream: a
 * byte taken too many or too few would change the next answer. Number and word cases are table
 * rows run through one test body for each kind, with a function pointer choosing the hexadecimal
 * or decimal reader. The closing tests cover dropping a line and a chain of different readers on
 * the same stream.
 */
#include "src/console/input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>

namespace tidlist::input {
namespace {

using console::InputEncoding;
using Reader = NumberRead (*)(std::FILE*, InputEncoding);

// A stream over `text`; the rest() of it shows what a read left unread.
class TextStream {
 public:
  // fmemopen may refuse a size of zero, so an empty text uses an empty temporary file instead.
  // Otherwise the stream reads straight from text_, which therefore must stay unchanged while the
  // stream is open.
  explicit TextStream(const std::string& text) : text_(text) {
    file_ = text_.empty() ? std::tmpfile() : fmemopen(text_.data(), text_.size(), "r");
  }
  // The stream is closed in the destructor body, before text_ and the buffer under the stream are
  // destroyed.
  ~TextStream() { std::fclose(file_); }
  std::FILE* get() { return file_; }
  // This drains the stream, so it belongs after the read under test, and a second call returns an
  // empty string. The int lets a 0xFF byte be told from EOF.
  std::string rest() {
    std::string out;
    for (int c; (c = std::getc(file_)) != EOF;) out.push_back(static_cast<char>(c));
    return out;
  }

 private:
  std::string text_;
  std::FILE* file_;
};

struct NumberCase {
  const char* name;
  Reader reader;
  std::string text;
  ReadStatus status;
  uint32_t value;
  bool overflow;
  std::string rest;
};

// The test framework finds this overload by the argument's type and prints the case name in place
// of the raw bytes of the struct.
void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

class NumberReaderTest : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberReaderTest, ReadsLikeTheScanConversion) {
  const NumberCase& c = GetParam();
  TextStream stream(c.text);
  const NumberRead read = c.reader(stream.get(), InputEncoding::kCp932);
  EXPECT_EQ(read.status, c.status);
  // For the other two statuses the value and overflow columns are mere fillers and are not
  // compared.
  if (c.status == ReadStatus::kOk) {
    EXPECT_EQ(read.value, c.value);
    EXPECT_EQ(read.overflow, c.overflow);
    EXPECT_EQ(read.fits(), !c.overflow);
  }
  // The leftover is compared for every status, because a refused or missing number must also leave
  // the stream at a known place.
  EXPECT_EQ(stream.rest(), c.rest);
}

constexpr auto kOk = ReadStatus::kOk;
constexpr auto kNaN = ReadStatus::kNotANumber;
constexpr auto kEnd = ReadStatus::kEndOfInput;

// A prefix is consumed even when no digit follows: "0xg" reads 0 and leaves "g", while "0zz"
// leaves "zz". 100000000 is one past the largest value and is capped at FFFFFFFF, so only the
// overflow flag tells it from a typed FFFFFFFF. Leading zeros do not count towards overflow.
INSTANTIATE_TEST_SUITE_P(
    Hex, NumberReaderTest,
    testing::Values(
        NumberCase{"lower", read_hex, "1a", kOk, 0x1A, false, ""},
        NumberCase{"upper", read_hex, "1A", kOk, 0x1A, false, ""},
        NumberCase{"prefix", read_hex, "0x1A", kOk, 0x1A, false, ""},
        NumberCase{"upper_prefix", read_hex, "0X1a\n", kOk, 0x1A, false, "\n"},
        NumberCase{"blank_lines_first", read_hex, "\n\r\n \t\n c79\n", kOk, 0xC79, false, "\n"},
        NumberCase{"zero", read_hex, "0\n", kOk, 0, false, "\n"},
        NumberCase{"bare_prefix", read_hex, "0xg", kOk, 0, false, "g"},
        NumberCase{"zero_then_word", read_hex, "0zz", kOk, 0, false, "zz"},
        NumberCase{"garbage_stays", read_hex, "12G4 5", kOk, 0x12, false, "G4 5"},
        NumberCase{"second_number_stays", read_hex, "a b\n", kOk, 0xA, false, " b\n"},
        NumberCase{"largest", read_hex, "FFFFFFFF", kOk, 0xFFFFFFFF, false, ""},
        NumberCase{"leading_zeros_fit", read_hex, "0000000000001", kOk, 1, false, ""},
        NumberCase{"too_big", read_hex, "100000000 x", kOk, 0xFFFFFFFF, true, " x"},
        NumberCase{"far_too_big", read_hex, "0x123456789abcdef0123", kOk, 0xFFFFFFFF, true, ""},
        NumberCase{"not_hex", read_hex, "  zz\n", kNaN, 0, false, "zz\n"},
        NumberCase{"sign", read_hex, "-1", kNaN, 0, false, "-1"},
        NumberCase{"empty", read_hex, "", kEnd, 0, false, ""},
        NumberCase{"only_blanks", read_hex, " \n\n\t", kEnd, 0, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Decimal reading knows no prefix, so "0x10" gives 0 and leaves "x10". Either sign is refused and
// left unread. 4294967296 is capped at 4294967295 with the flag set, and its surplus digits are
// still consumed, leaving just the line end.
INSTANTIATE_TEST_SUITE_P(
    Decimal, NumberReaderTest,
    testing::Values(
        NumberCase{"plain", read_unsigned, "65535\n", kOk, 65535, false, "\n"},
        NumberCase{"blank_lines_first", read_unsigned, "\n\n  7 8\n", kOk, 7, false, " 8\n"},
        NumberCase{"hex_letters_stay", read_unsigned, "12ab", kOk, 12, false, "ab"},
        NumberCase{"no_prefix", read_unsigned, "0x10", kOk, 0, false, "x10"},
        NumberCase{"largest", read_unsigned, "4294967295", kOk, 4294967295u, false, ""},
        NumberCase{"too_big", read_unsigned, "4294967296\n", kOk, 4294967295u, true, "\n"},
        NumberCase{"many_digits", read_unsigned, "99999999999999999999999", kOk, 4294967295u, true,
                   ""},
        NumberCase{"leading_zeros", read_unsigned, "000000000000042", kOk, 42, false, ""},
        NumberCase{"letters", read_unsigned, "abc\n", kNaN, 0, false, "abc\n"},
        NumberCase{"sign", read_unsigned, "-5", kNaN, 0, false, "-5"},
        NumberCase{"plus", read_unsigned, "+5", kNaN, 0, false, "+5"},
        NumberCase{"empty", read_unsigned, "", kEnd, 0, false, ""},
        NumberCase{"only_line_ends", read_unsigned, "\r\n\n", kEnd, 0, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// too_long comes last with a default so that ordinary rows can leave it out. An overlong word
// still has status kOk, but its text is empty.
struct WordCase {
  const char* name;
  std::string text;
  ReadStatus status;
  std::string word;
  std::string rest;
  bool too_long = false;
};

void PrintTo(const WordCase& c, std::ostream* out) { *out << c.name; }

class WordReaderTest : public testing::TestWithParam<WordCase> {};

TEST_P(WordReaderTest, ReadsOneRunOfNonBlanks) {
  const WordCase& c = GetParam();
  TextStream stream(c.text);
  const WordRead read = read_word(stream.get(), InputEncoding::kCp932);
  EXPECT_EQ(read.status, c.status);
  EXPECT_EQ(read.word, c.word);
  EXPECT_EQ(read.too_long, c.too_long);
  EXPECT_EQ(stream.rest(), c.rest);
}

// This is exactly the longest word that is kept; the same word with one more Y is the first to be
// dropped.
const std::string kLongestWord(kMaxWordBytes, 'Y');

// Bytes above 0x7F belong to a word, so a two-byte CP932 character stays whole, while '\r' ends a
// word just as a space does. The last row, 3145728 bytes without a line end, shows that an
// overlong word may also be closed by the end of input.
INSTANTIATE_TEST_SUITE_P(
    Words, WordReaderTest,
    testing::Values(
        WordCase{"single", "Y\n", ReadStatus::kOk, "Y", "\n"},
        WordCase{"blank_lines_first", "\n\n \tyes please\n", ReadStatus::kOk, "yes", " please\n"},
        WordCase{"at_end", "n", ReadStatus::kOk, "n", ""},
        WordCase{"crlf", "N\r\n", ReadStatus::kOk, "N", "\r\n"},
        WordCase{"high_bytes", "\x82\xA0x y", ReadStatus::kOk, "\x82\xA0x", " y"},
        WordCase{"empty", "", ReadStatus::kEndOfInput, "", ""},
        WordCase{"only_blanks", "  \n ", ReadStatus::kEndOfInput, "", ""},
        WordCase{"longest_kept", kLongestWord + "\nN", ReadStatus::kOk, kLongestWord, "\nN"},
        // Longer words are read to their end, so what follows is the next answer.
        WordCase{"one_byte_too_long", kLongestWord + "Y\nN", ReadStatus::kOk, "", "\nN", true},
        WordCase{"far_too_long_at_end", std::string(3 << 20, 'n'), ReadStatus::kOk, "", "", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiscardLineTest, ConsumesThroughTheLineEnd) {
  TextStream stream("rest of line\nnext\n");
  EXPECT_TRUE(discard_line(stream.get()));
  EXPECT_EQ(stream.rest(), "next\n");
}

TEST(DiscardLineTest, ReportsTheEndOfInput) {
  TextStream stream("no line end");
  // False means that no line end was found. The text before the end is consumed all the same.
  EXPECT_FALSE(discard_line(stream.get()));
  EXPECT_EQ(stream.rest(), "");
}

TEST(ReadersTest, ShareOneStream) {
  TextStream stream("1a 20\n  yes\nzz 7\n");
  EXPECT_EQ(read_hex(stream.get()).value, 0x1Au);
  EXPECT_EQ(read_unsigned(stream.get()).value, 20u);
  EXPECT_EQ(read_word(stream.get()).word, "yes");
  // The failed read leaves "zz 7" in place, and reading again would fail in the same way.
  // discard_line removes the bad word together with the 7, so the next read finds the end of
  // input.
  EXPECT_EQ(read_unsigned(stream.get()).status, ReadStatus::kNotANumber);
  EXPECT_TRUE(discard_line(stream.get()));
  EXPECT_EQ(read_hex(stream.get()).status, ReadStatus::kEndOfInput);
  // The end stays the end on every later read.
  EXPECT_EQ(read_word(stream.get()).status, ReadStatus::kEndOfInput);
}

}  // namespace
}  // namespace tidlist::input
