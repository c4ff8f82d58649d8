/*
 * Checks how the tool's CP932 texts reach the user: unchanged through a pipe, converted to the
 * locale's codeset on a terminal. The first tests call cp932_to_utf8 directly, on real texts and
 * on damaged bytes. The output tests run write_sample in a child process, whose first argument
 * chooses terminal (true) or pipe (false) and whose second sets the locale, and compare the
 * captured bytes with sample_in_cp932 or kSampleInUtf8. Those two and write_sample describe the
 * same output and must change together. The last tests cover the choice of codeset as a plain
 * function of the locale variables.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/platform/terminal.h"
#include "src/text/texts.h"
#include "tests/support/child_process.h"
#include "tests/support/text.h"

namespace {

using tidlist::terminal::cp932_to_utf8;
using tidlist::test_support::run_in_child;
using tidlist::test_support::utf8_to_cp932;
namespace texts = tidlist::texts;

TEST(Cp932ToUtf8Test, ConvertsTheToolsTexts) {
  // The expected literals are UTF-8, while the constants under texts hold CP932 bytes.
  EXPECT_EQ(cp932_to_utf8(texts::kLookupPrompt), "検索したいID >");
  EXPECT_EQ(cp932_to_utf8(texts::kCreatedResult), "result.txtを作成しました\n");
  EXPECT_EQ(cp932_to_utf8(texts::kDriftQuestion), "timer0ずれを考慮しますか？(Y/N) >");
  EXPECT_EQ(cp932_to_utf8(texts::kAbout),
            std::string(
                "このツールはXY・ORASのIDくじに合わせてBW1でID調整をすることを目的に作られました\n"
                "入力されたパラメータを元にIDの0から65535までの起動時間を計算しリスト化します\n"
                "詳しい説明は「Tolvanix」を参照してください\n"));
}

TEST(Cp932ToUtf8Test, ConvertsAResultLine) {
  const std::string line = utf8_to_cp932("00042, 14年12月28日, 13時05分09秒, いいえを3回");
  // Guards the helper's conversion before the real check: 24 ASCII characters at one byte and 11
  // Japanese ones at two make 46. In UTF-8 the same line takes 24 + 33 = 57.
  ASSERT_EQ(line.size(), 46u);
  EXPECT_EQ(cp932_to_utf8(line), "00042, 14年12月28日, 13時05分09秒, いいえを3回");
}

TEST(Cp932ToUtf8Test, ReplacesBytesThatAreNoCharacterAndGoesOn) {
  struct Case {
    std::string cp932;
    std::string utf8;
  };
  // A lead byte with a bad trail byte costs only itself: the newline after 0x82 survives. "A\xFF"
  // and "B" are separate literals because B is a hex digit and would join the escape. The last row
  // needs explicit lengths, as a plain literal would end at its NUL; its result is 1 + 3 bytes.
  const Case cases[] = {
      {"", ""},
      {"plain ASCII 0123\r\n", "plain ASCII 0123\r\n"},
      {"\xB1\xDF", "ｱﾟ"},  // half-width katakana are single bytes
      {"\x80", "?"},       // no character in CP932
      {"A\xFF"
       "B",
       "A?B"},
      {"\x82\xA0\x80\x82\xA0", "あ?あ"},
      {"\x82", "?"},      // lead byte cut off at the end
      {"\x82\n", "?\n"},  // lead byte without a trail byte
      {"\x82\xA0\x82", "あ?"},
      {std::string("\0\x82\xA0", 3), std::string("\0あ", 4)},
  };
  for (const Case& c : cases) {
    // Reports the input's length, since damaged bytes would not print readably.
    EXPECT_EQ(cp932_to_utf8(c.cp932), c.utf8) << "input of " << c.cp932.size() << " bytes";
  }
}

TEST(Cp932ToUtf8Test, ConvertsLongTextsWhole) {
  std::string cp932;
  std::string utf8;
  // Grows the text to 15000 bytes of CP932 and 20000 of UTF-8, so input and output lengths drift
  // apart. The bad byte at the very end shows that the tail is neither dropped nor left
  // unconverted.
  for (int i = 0; i < 5000; ++i) {
    cp932 += "\x82\xA0x";
    utf8 += "あx";
  }
  cp932 += "\xFF";
  utf8 += "?";
  EXPECT_EQ(cp932_to_utf8(cp932), utf8);
}

TEST(Cp932ToUtf8Test, EveryByteStringGivesOutput) {
  // Any damaged text still comes out, one character or '?' at a time.
  std::string all_bytes;
  for (int byte = 0; byte < 256; ++byte) all_bytes += static_cast<char>(byte);
  // Doubling the string also puts 0xFF, the last byte, in front of 0x00, the first.
  const std::string utf8 = cp932_to_utf8(all_bytes + all_bytes);
  // Each copy holds 128 ASCII bytes, which alone account for 256 bytes of output.
  EXPECT_GE(utf8.size(), 128u * 2);
  // ASCII must map to itself throughout, 0x5C and 0x7E included, which some Shift_JIS tables turn
  // into a yen sign and an overline.
  EXPECT_EQ(utf8.substr(0, 128), all_bytes.substr(0, 128));
}

// Writes a few texts through every entry point of the console.
void write_sample() {
  tidlist::terminal::write(texts::kLookupPrompt);
  tidlist::terminal::write(texts::echo_mac({0, 9, 0xbf, 0x12, 0x34, 0x56}));
  tidlist::terminal::write(std::string(300, 'x') + "|");
  // A byte with no character in CP932: it passes through a pipe as it is and becomes '?' once
  // converted.
  tidlist::terminal::write("\x80");
  tidlist::terminal::message(texts::kConfigReadOk);
}

std::string sample_in_cp932() {
  // The 0x80 is joined on raw, since no UTF-8 text converts to it.
  return utf8_to_cp932("検索したいID >MACアドレス : 00-09-bf-12-34-56\n") + std::string(300, 'x') +
         "|\x80" + utf8_to_cp932("config.txtの読み込み成功\n");
}

const std::string kSampleInUtf8 = "検索したいID >MACアドレス : 00-09-bf-12-34-56\n" +
                                  std::string(300, 'x') + "|?config.txtの読み込み成功\n";

TEST(TerminalOutputTest, PipeGetsTheBytesAsGiven) {
  const auto result = run_in_child(false, "C.UTF-8", [] {
    // A wrong codeset in the child shows up as exit status 3, which the check for status 0 below
    // turns into a failure. _exit leaves at once, without running exit handlers.
    if (tidlist::terminal::output_codeset() != "CP932") _exit(3);
    write_sample();
  });
  ASSERT_TRUE(result.exited_with(0));
  EXPECT_EQ(result.output, sample_in_cp932());
}

TEST(TerminalOutputTest, Utf8TerminalGetsUtf8) {
  const auto result = run_in_child(true, "C.UTF-8", [] { write_sample(); });
  ASSERT_TRUE(result.exited_with(0));
  EXPECT_EQ(result.output, kSampleInUtf8);
}

// The locale's name decides, whether or not that locale is installed here.
TEST(TerminalOutputTest, TerminalGetsTheCodesetItsLocaleNames) {
  struct Case {
    const char* lc_all;
    std::string expected;
  };
  // C and POSIX get UTF-8, not ASCII with the Japanese lost. The EUC-JP text is made from the
  // UTF-8 sample, so its bad byte is already '?', while an SJIS terminal gets the CP932 bytes
  // untouched, 0x80 included.
  const Case cases[] = {
      {"C", kSampleInUtf8},
      {"POSIX", kSampleInUtf8},
      {"ja_JP.UTF-8", kSampleInUtf8},
      {"ja_JP.eucJP", tidlist::test_support::utf8_to("EUC-JP", kSampleInUtf8)},
      {"ja_JP.SJIS", sample_in_cp932()},
  };
  for (const Case& c : cases) {
    const auto result = run_in_child(true, c.lc_all, [] { write_sample(); });
    ASSERT_TRUE(result.exited_with(0)) << c.lc_all;
    EXPECT_EQ(result.output, c.expected) << c.lc_all;
  }
}

TEST(TerminalOutputTest, PipeGetsTheBytesAsGivenWhateverTheLocale) {
  // The same locales that change a terminal's output must leave a pipe's alone.
  for (const char* lc_all : {"C", "ja_JP.eucJP", "ja_JP.SJIS"}) {
    const auto result = run_in_child(false, lc_all, [] {
      if (tidlist::terminal::output_codeset() != "CP932") _exit(3);
      write_sample();
    });
    ASSERT_TRUE(result.exited_with(0)) << lc_all;
    EXPECT_EQ(result.output, sample_in_cp932()) << lc_all;
  }
}

TEST(TerminalCodesetTest, ComesFromTheLocaleName) {
  // The three variables as the environment would give them, null when unset. An empty string is a
  // case of its own, but must be passed over just like null.
  struct Case {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    const char* installed;  // the installed locale's own codeset, null when not installed
    const char* expected;
  };
  // A codeset in the name wins over the installed one, and an @ modifier after it is cut off. C
  // and POSIX give UTF-8 even though their installed codeset is ASCII. In the last row the empty
  // LC_ALL is skipped, LC_CTYPE's C decides, and LANG's eucJP is not reached.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, "UTF-8"},
      {"", "", "", nullptr, "UTF-8"},
      {"C", nullptr, nullptr, "ANSI_X3.4-1968", "UTF-8"},
      {"POSIX", nullptr, nullptr, "ANSI_X3.4-1968", "UTF-8"},
      {"C.UTF-8", nullptr, nullptr, "UTF-8", "UTF-8"},
      {nullptr, nullptr, "en_US.UTF-8", nullptr, "UTF-8"},
      {nullptr, nullptr, "ja_JP.utf8", nullptr, "UTF-8"},
      {nullptr, nullptr, "ja_JP.eucJP", nullptr, "EUC-JP"},
      {nullptr, nullptr, "ja_JP.EUC-JP", nullptr, "EUC-JP"},
      {nullptr, nullptr, "ja_JP.ujis", nullptr, "EUC-JP"},
      {nullptr, nullptr, "ja_JP.SJIS", nullptr, "CP932"},
      {nullptr, nullptr, "ja_JP.Shift_JIS", nullptr, "CP932"},
      {nullptr, nullptr, "ja_JP.PCK", nullptr, "CP932"},
      {nullptr, nullptr, "ja_JP.CP932", nullptr, "CP932"},
      {nullptr, nullptr, "de_DE.ISO-8859-15@euro", nullptr, "ISO-8859-15"},
      {nullptr, nullptr, "sr_RS.UTF-8@latin", nullptr, "UTF-8"},
      // No codeset in the name: the installed locale's, else UTF-8.
      {nullptr, nullptr, "ja_JP", "EUC-JP", "EUC-JP"},
      {nullptr, nullptr, "ja_JP", nullptr, "UTF-8"},
      {nullptr, nullptr, "en_US", "ISO-8859-1", "ISO-8859-1"},
      {nullptr, nullptr, "ja_JP.", nullptr, "UTF-8"},
      // LC_ALL before LC_CTYPE before LANG; an empty one does not count.
      {"ja_JP.eucJP", "C.UTF-8", "ja_JP.SJIS", nullptr, "EUC-JP"},
      {nullptr, "ja_JP.SJIS", "ja_JP.eucJP", nullptr, "CP932"},
      {"", "", "ja_JP.eucJP", nullptr, "EUC-JP"},
      {"", "C", "ja_JP.eucJP", nullptr, "UTF-8"},
  };
  for (const Case& c : cases) {
    // Keeps unset and empty apart in a failure message, where both could otherwise look alike.
    const auto name = [](const char* value) { return value == nullptr ? "(unset)" : value; };
    EXPECT_EQ(tidlist::terminal::terminal_codeset(c.lc_all, c.lc_ctype, c.lang, c.installed),
              c.expected)
        << name(c.lc_all) << " / " << name(c.lc_ctype) << " / " << name(c.lang);
  }
}

TEST(TerminalCodesetTest, NamesTheEncodingOfTypedInput) {
  using tidlist::terminal::encoding_of_codeset;
  using tidlist::terminal::InputEncoding;
  // The names are spelled as terminal_codeset returns them, so its result can be passed on
  // directly.
  EXPECT_EQ(encoding_of_codeset("UTF-8"), InputEncoding::kUtf8);
  EXPECT_EQ(encoding_of_codeset("EUC-JP"), InputEncoding::kEucJp);
  EXPECT_EQ(encoding_of_codeset("CP932"), InputEncoding::kCp932);
  // A codeset other than those three still gets a value, kOther.
  EXPECT_EQ(encoding_of_codeset("ISO-8859-15"), InputEncoding::kOther);
}

}  // namespace
