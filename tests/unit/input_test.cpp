#include "src/console/input.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/text.h"

namespace tidlist::input {
namespace {

using terminal::InputEncoding;
using Reader = NumberRead (*)(std::FILE*, InputEncoding);

// A stream over `text`; the rest() of it shows what a read left unread.
class TextStream {
 public:
  explicit TextStream(const std::string& text) : text_(text) {
    // fmemopen reads the bytes of the member text_, not of the argument, so they last as long as
    // the stream; text_ is declared before file_ and is therefore ready here. An empty text gets
    // an empty temporary file, since an fmemopen may refuse a size of zero.
    file_ = text_.empty() ? std::tmpfile() : fmemopen(text_.data(), text_.size(), "r");
  }
  ~TextStream() { std::fclose(file_); }
  std::FILE* get() { return file_; }
  // Uses the stream up, so a second call returns an empty string. It reads through the same FILE
  // as the readers, and so also returns a character that was pushed back onto it.
  std::string rest() {
    std::string out;
    // An int keeps EOF distinct from the byte 0xFF.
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
  // Skipped blanks are gone, but the first character that is no part of the number is still there:
  // "  zz\n" leaves "zz\n".
  std::string rest;
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.name; }

class NumberReaderTest : public testing::TestWithParam<NumberCase> {};

TEST_P(NumberReaderTest, ReadsLikeTheScanConversion) {
  const NumberCase& c = GetParam();
  TextStream stream(c.text);
  const NumberRead read = c.reader(stream.get(), InputEncoding::kCp932);
  EXPECT_EQ(read.status, c.status);
  // A number that is too big still counts as kOk, with the value held at 0xFFFFFFFF; overflow and
  // fits() tell it from a real 0xFFFFFFFF.
  if (c.status == ReadStatus::kOk) {
    EXPECT_EQ(read.value, c.value);
    EXPECT_EQ(read.overflow, c.overflow);
    EXPECT_EQ(read.fits(), !c.overflow);
  }
  EXPECT_EQ(stream.rest(), c.rest);
}

constexpr auto kOk = ReadStatus::kOk;
constexpr auto kNaN = ReadStatus::kNotANumber;
constexpr auto kEnd = ReadStatus::kEndOfInput;

// A prefix needs no digit after it: "0xg" gives 0 and leaves just "g", the 'x' being used up,
// while "0zz" leaves both z's. Overflow depends on the value and not on the number of digits:
// thirteen digits that amount to 1 fit, and 100000000 is one more than 32 bits hold. The digits of
// a number that is too big are all consumed, so the next read does not start in the middle of it.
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

// Here 'x' and the letters end the number: "0x10" gives 0 and leaves "x10", where read_hex would
// give 16. 4294967295 is the largest value that fits; one more gives the same value with overflow
// set. Either sign is refused and stays unread.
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

struct WordCase {
  const char* name;
  std::string text;
  ReadStatus status;
  std::string word;
  std::string rest;
  // Rows may leave this out. When it is set the read is still kOk, but the word comes back empty;
  // this flag is what tells the caller that something was typed.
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

const std::string kLongestWord(kMaxWordBytes, 'Y');

// A carriage return is a blank like any other, so "N\r\n" gives "N" and leaves "\r\n". Bytes of
// 0x80 and above belong to the word and are returned unchanged. The last row is a word of 3 MiB,
// consumed to its end.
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

// Answers typed with a Japanese input method, written here in UTF-8 and typed
// in each encoding: full-width digits, letters, 'x' and spaces read as their
// half-width forms; what a read leaves unread is put back as its half-width
// form, or as '?' for another character that starts like one.
struct FullWidthCase {
  const char* name;
  Reader reader;
  std::string typed;  // UTF-8
  ReadStatus status;
  uint32_t value;
  std::string rest;  // UTF-8, as the next read sees it
};

void PrintTo(const FullWidthCase& c, std::ostream* out) { *out << c.name; }

// One encoding under two names: encoding goes to the reader, codeset to the conversion that makes
// the typed bytes. They must agree, or the reader would be given bytes of a different encoding.
struct TypedEncoding {
  InputEncoding encoding;
  const char* codeset;
};

// Each input encoding a case is typed in.
const auto kTypedEncodings = testing::Values(TypedEncoding{InputEncoding::kCp932, "CP932"},
                                             TypedEncoding{InputEncoding::kUtf8, "UTF-8"},
                                             TypedEncoding{InputEncoding::kEucJp, "EUC-JP"});

// A case's name with its encoding's, for parameters (case, TypedEncoding).
const auto case_and_encoding_name = [](const auto& info) {
  const InputEncoding encoding = std::get<1>(info.param).encoding;
  const char* suffix = encoding == InputEncoding::kCp932  ? "_cp932"
                       : encoding == InputEncoding::kUtf8 ? "_utf8"
                                                          : "_euc_jp";
  return std::string(std::get<0>(info.param).name) + suffix;
};

class FullWidthNumberTest
    : public testing::TestWithParam<std::tuple<FullWidthCase, TypedEncoding>> {};

TEST_P(FullWidthNumberTest, ReadsAsTheHalfWidthAnswer) {
  const auto& [c, encoding] = GetParam();
  TextStream stream(test_support::utf8_to(encoding.codeset, c.typed));
  const NumberRead read = c.reader(stream.get(), encoding.encoding);
  EXPECT_EQ(read.status, c.status);
  if (c.status == ReadStatus::kOk) {
    EXPECT_EQ(read.value, c.value);
  }
  EXPECT_EQ(stream.rest(), test_support::utf8_to(encoding.codeset, c.rest));
}

INSTANTIATE_TEST_SUITE_P(
    Typed, FullWidthNumberTest,
    testing::Combine(
        testing::Values(
            FullWidthCase{"hex_digits", read_hex, "ｃ７９\n", kOk, 0xC79, "\n"},
            FullWidthCase{"hex_upper", read_hex, "ＦＦ", kOk, 0xFF, ""},
            FullWidthCase{"hex_prefix", read_hex, "０ｘ１Ａ", kOk, 0x1A, ""},
            FullWidthCase{"hex_upper_prefix", read_hex, "０Ｘｆ", kOk, 0xF, ""},
            FullWidthCase{"hex_mixed_widths", read_hex, "2２1５f１0", kOk, 0x2215F10, ""},
            FullWidthCase{"hex_after_full_width_spaces", read_hex, "　 　b\n", kOk, 0xB, "\n"},
            FullWidthCase{"hex_letter_stays_half_width", read_hex, "１２ｇ\n", kOk, 0x12, "g\n"},
            FullWidthCase{"hex_space_stays_half_width", read_hex, "ａ　ｂ", kOk, 0xA, " ｂ"},
            FullWidthCase{"hex_too_big", read_hex, "１００００００００", kOk, 0xFFFFFFFF, ""},
            // 漢 starts like no full-width form in any encoding; 。 and 、 like one in each.
            FullWidthCase{"hex_kanji_stays", read_hex, "１漢", kOk, 1, "漢"},
            FullWidthCase{"hex_symbol_stays_as_stand_in", read_hex, "１。", kOk, 1, "?"},
            FullWidthCase{"hex_not_a_number", read_hex, "ｚ１", kNaN, 0, "z１"},
            FullWidthCase{"hex_kanji_not_a_number", read_hex, "漢", kNaN, 0, "漢"},
            FullWidthCase{"hex_comma_not_a_number", read_hex, "、", kNaN, 0, "?"},
            FullWidthCase{"hex_only_spaces", read_hex, "　　", kEnd, 0, ""},
            FullWidthCase{"decimal", read_unsigned, "６５５３５\n", kOk, 65535, "\n"},
            FullWidthCase{"decimal_mixed", read_unsigned, "1２3", kOk, 123, ""},
            FullWidthCase{"decimal_two_on_a_line", read_unsigned, "９　８\n", kOk, 9, " ８\n"},
            FullWidthCase{"decimal_letters_stay", read_unsigned, "１２ａｂ", kOk, 12, "aｂ"},
            FullWidthCase{"decimal_no_prefix", read_unsigned, "０ｘ１０", kOk, 0, "x１０"},
            FullWidthCase{"decimal_not_a_number", read_unsigned, "ｙ", kNaN, 0, "y"}),
        kTypedEncodings),
    case_and_encoding_name);

class FullWidthWordTest : public testing::TestWithParam<TypedEncoding> {};

TEST_P(FullWidthWordTest, ReadsFullWidthLettersAsHalfWidthAndKeepsOtherCharacters) {
  const TypedEncoding& encoding = GetParam();
  const auto typed = [&](const char* utf8) {
    return test_support::utf8_to(encoding.codeset, utf8);
  };
  // The leading full-width space is skipped, the next one ends "Y", the line end ends "n" and the
  // half-width space ends "yes". "はいＮ" is a single word in which just the last letter changes; its
  // kana stay in the encoding under test.
  TextStream stream(typed("　Ｙ　ｎ\nｙｅｓ はいＮ\n"));
  const std::vector<std::string> expected = {"Y", "n", "yes", typed("はいN")};
  for (const std::string& word : expected) {
    const WordRead read = read_word(stream.get(), encoding.encoding);
    EXPECT_EQ(read.status, ReadStatus::kOk);
    EXPECT_EQ(read.word, word);
  }
  EXPECT_EQ(stream.rest(), "\n");
}

INSTANTIATE_TEST_SUITE_P(Typed, FullWidthWordTest, kTypedEncodings);

// Every prompt that takes a letter, as it reads its answer: the drift
// question a word (read_word), the question whether to make the list anew
// its whole line (read_line). Each takes the full-width letters of every
// input encoding as the half-width ones, blanks of both widths around them.
struct LetterPrompt {
  const char* name;
  std::string (*answer)(std::FILE* in, InputEncoding encoding);
};

class LetterPromptTest : public testing::TestWithParam<std::tuple<LetterPrompt, TypedEncoding>> {};

TEST_P(LetterPromptTest, TakesFullWidthLettersAsHalfWidth) {
  const auto& [prompt, encoding] = GetParam();
  struct Answer {
    const char* typed;  // UTF-8, typed in the encoding
    const char* read;   // what the prompt compares
  };
  for (const Answer& a :
       {Answer{"Ｙ\n", "Y"}, Answer{"ｙ\n", "y"}, Answer{"Ｎ\n", "N"}, Answer{"ｎ\n", "n"},
        Answer{"Y\n", "Y"}, Answer{"　Ｙ\n", "Y"}, Answer{" ｙ\r\n", "y"}}) {
    SCOPED_TRACE(a.typed);
    TextStream stream(test_support::utf8_to(encoding.codeset, a.typed));
    EXPECT_EQ(prompt.answer(stream.get(), encoding.encoding), a.read);
  }
  // Characters with no half-width form stay as typed: no letter answers.
  TextStream other(test_support::utf8_to(encoding.codeset, "はい\n"));
  EXPECT_EQ(prompt.answer(other.get(), encoding.encoding),
            test_support::utf8_to(encoding.codeset, "はい"));
}

// `line` without the blanks around it, as the question whether to make the
// list anew compares it.
std::string trimmed_line(std::FILE* in, InputEncoding encoding) {
  std::string line = read_line(in, encoding).line;
  line.erase(0, line.find_first_not_of(" \t"));
  line.erase(line.find_last_not_of(" \t") + 1);
  return line;
}

INSTANTIATE_TEST_SUITE_P(
    EveryPrompt, LetterPromptTest,
    testing::Combine(testing::Values(LetterPrompt{"drift_question",
                                                  [](std::FILE* in, InputEncoding encoding) {
                                                    return read_word(in, encoding).word;
                                                  }},
                                     LetterPrompt{"remake_question", trimmed_line}),
                     kTypedEncodings),
    case_and_encoding_name);

// The lookup prompt's words as an input method types them: f and m in
// full width, IDs in full-width digits, full-width spaces between and after
// them, read as the prompt reads them. Spaces alone before the line end leave
// it a line end, as half-width ones do, so the next line is not taken for
// the rest of this one.
class LookupWordsTest : public testing::TestWithParam<TypedEncoding> {};

TEST_P(LookupWordsTest, ReadAsTheirHalfWidthForms) {
  const TypedEncoding& encoding = GetParam();
  const InputEncoding e = encoding.encoding;
  const auto typed = [&](const char* utf8) {
    return test_support::utf8_to(encoding.codeset, utf8);
  };
  {
    TextStream stream(typed("ｆ　　１２３　　４５　　\n7\n"));
    EXPECT_EQ(read_unsigned(stream.get(), e).status, ReadStatus::kNotANumber);
    EXPECT_EQ(read_word(stream.get(), e).word, "f");
    EXPECT_FALSE(at_line_end(stream.get(), e));
    EXPECT_EQ(read_unsigned(stream.get(), e).value, 123u);
    EXPECT_TRUE(at_word_end(stream.get(), e));
    EXPECT_FALSE(at_line_end(stream.get(), e));
    EXPECT_EQ(read_unsigned(stream.get(), e).value, 45u);
    EXPECT_TRUE(at_word_end(stream.get(), e));
    EXPECT_TRUE(at_line_end(stream.get(), e));
    EXPECT_TRUE(discard_line(stream.get()));
    EXPECT_EQ(stream.rest(), "7\n");
  }
  {
    // F alone but for full-width spaces: no ID, the line ends.
    TextStream stream(typed("Ｆ　　\r\n7\n"));
    EXPECT_EQ(read_word(stream.get(), e).word, "F");
    EXPECT_TRUE(at_line_end(stream.get(), e));
    EXPECT_EQ(stream.rest(), "\r\n7\n");
  }
  {
    // An answer left empty but for full-width spaces (m's questions).
    TextStream stream(typed("　\t　\n7\n"));
    EXPECT_TRUE(at_line_end(stream.get(), e));
    EXPECT_EQ(stream.rest(), "\n7\n");
  }
  for (const auto& [word, read] : {std::pair{"ｍ　\n", "m"}, {"Ｍ\n", "M"}}) {
    TextStream stream(typed(word));
    EXPECT_EQ(read_word(stream.get(), e).word, read);
  }
  {
    // A number that runs into a letter is no word of its own; at the end
    // of input it is.
    TextStream stream(typed("１２ａ"));
    EXPECT_EQ(read_unsigned(stream.get(), e).value, 12u);
    EXPECT_FALSE(at_word_end(stream.get(), e));
    EXPECT_EQ(stream.rest(), "a");
    TextStream last(typed("１２"));
    EXPECT_EQ(read_unsigned(last.get(), e).value, 12u);
    EXPECT_TRUE(at_word_end(last.get(), e));
  }
}

INSTANTIATE_TEST_SUITE_P(Typed, LookupWordsTest, kTypedEncodings);

// The full-width space ends a word and stays unread as a half-width one.
TEST(FullWidthWordTest, TheSpaceThatEndsAWordStaysUnread) {
  TextStream stream(test_support::utf8_to_cp932("Ｎ　next"));
  EXPECT_EQ(read_word(stream.get(), InputEncoding::kCp932).word, "N");
  EXPECT_EQ(stream.rest(), " next");
}

// Bytes that only look like a full-width form in another encoding, and lead
// bytes without their trail byte.
TEST(FullWidthWordTest, EachEncodingReadsOnlyItsOwnForms) {
  struct Case {
    const char* name;
    InputEncoding encoding;
    std::string typed;
    ReadStatus status;
    uint32_t value;
    std::string rest;
  };
  // Some literals are split after an escape because \x takes in every hex digit that follows:
  // "\x5C1" would be one escape. In "\x82" "5\n" the '5' is 0x35, below the CP932 trail bytes,
  // which start at 0x40; the stray lead byte is dropped and the digit still counts, giving 5.
  // After "7\xEF\xBC" the unfinished character is consumed and nothing is left.
  const Case cases[] = {
      // ９ in CP932 is no digit in UTF-8, where 0x82 continues a character.
      {"cp932_digit_in_utf8", InputEncoding::kUtf8, "\x82\x58", kNaN, 0, "\x82\x58"},
      {"utf8_digit_in_cp932", InputEncoding::kCp932, "\xEF\xBC\x99", kNaN, 0, "\xEF\xBC\x99"},
      {"no_forms_in_other_codesets", InputEncoding::kOther, "\x82\x58", kNaN, 0, "\x82\x58"},
      // ソ's trail byte is a backslash: the character is read whole.
      {"trail_byte_like_ascii", InputEncoding::kCp932,
       "\x83\x5C"
       "1",
       kNaN, 0,
       "\x83\x5C"
       "1"},
      {"lead_byte_without_trail", InputEncoding::kCp932,
       "\x82"
       "5\n",
       kOk, 5, "\n"},
      {"lead_byte_at_the_end", InputEncoding::kUtf8, "7\xEF\xBC", kOk, 7, ""},
  };
  for (const Case& c : cases) {
    TextStream stream(c.typed);
    const NumberRead read = read_hex(stream.get(), c.encoding);
    EXPECT_EQ(read.status, c.status) << c.name;
    if (c.status == kOk) {
      EXPECT_EQ(read.value, c.value) << c.name;
    }
    EXPECT_EQ(stream.rest(), c.rest) << c.name;
  }
}

TEST(DiscardLineTest, ConsumesThroughTheLineEnd) {
  TextStream stream("rest of line\nnext\n");
  EXPECT_TRUE(discard_line(stream.get()));
  EXPECT_EQ(stream.rest(), "next\n");
}

TEST(DiscardLineTest, ReportsTheEndOfInput) {
  TextStream stream("no line end");
  // False tells that the input ended before a line end was found; the text up to there is consumed
  // all the same.
  EXPECT_FALSE(discard_line(stream.get()));
  EXPECT_EQ(stream.rest(), "");
}

// Each reader skips the blanks and line ends its predecessor left, so "yes" is found on the second
// line. The failed read leaves "zz" in place, and another number read would fail on it again;
// discard_line is the way past it, and takes the 7 on that line along.
TEST(ReadersTest, ShareOneStream) {
  TextStream stream("1a 20\n  yes\nzz 7\n");
  EXPECT_EQ(read_hex(stream.get()).value, 0x1Au);
  EXPECT_EQ(read_unsigned(stream.get()).value, 20u);
  EXPECT_EQ(read_word(stream.get()).word, "yes");
  EXPECT_EQ(read_unsigned(stream.get()).status, ReadStatus::kNotANumber);
  EXPECT_TRUE(discard_line(stream.get()));
  EXPECT_EQ(read_hex(stream.get()).status, ReadStatus::kEndOfInput);
  // The end stays the end on every later read.
  EXPECT_EQ(read_word(stream.get()).status, ReadStatus::kEndOfInput);
}

}  // namespace
}  // namespace tidlist::input
