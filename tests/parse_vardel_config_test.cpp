/*
 * Pins down how ParseVardelConfig turns the words of a text into timer, MAC and nazo values. A
 * load splits the stream into tokens and parses them, choosing the old layout for exactly six
 * words and otherwise the new one, where the eighth word selects the title. Most tests feed
 * strings through load(), while a few edit tokens and call parse() again or test the split, hex
 * and MAC helpers alone. The last group reads a real config.txt from a temporary working
 * directory. Rejected input must leave the value fields as they were, though the words themselves
 * may be kept.
 */
#include "src/config/parse_vardel_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace {

using tidlist::ParseVardelConfig;
using tidlist::test_support::exit_code_within;
using Nazo = std::array<uint32_t, 5>;
using Mac = std::array<uint32_t, 6>;

// The five values derive from one base: the base itself, base + 0xFC twice and base + 0x148 twice.
// Here 0x2215F10 + 0xFC = 0x221600C and 0x2215F10 + 0x148 = 0x2216058.
constexpr Nazo kNazoVersion3 = {0x2215F10, 0x221600C, 0x221600C, 0x2216058, 0x2216058};
constexpr Nazo kNazoVersion4 = {0x2215F30, 0x221602C, 0x221602C, 0x2216078, 0x2216078};
constexpr Nazo kNoNazo = {0, 0, 0, 0, 0};
constexpr Mac kMac = {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56};

// A reader loaded from `text` as if it were the file's content.
struct Loaded {
  ParseVardelConfig reader;
  bool ok = false;
};

// Returns the reader even when loading failed, so that a test can inspect what the failure left
// behind.
Loaded load(const std::string& text) {
  Loaded loaded;
  std::istringstream in(text);
  loaded.ok = loaded.reader.load_config(in);
  return loaded;
}

// Value fields and flags of a fresh reader.
void expect_untouched_values(const ParseVardelConfig& reader) {
  // Comparing with a new reader keeps the default values out of the tests. Tokens are not
  // compared, because a malformed text may leave its words there.
  const ParseVardelConfig fresh;
  EXPECT_EQ(reader.vcount, fresh.vcount);
  EXPECT_EQ(reader.timer0, fresh.timer0);
  EXPECT_EQ(reader.timer0_shifted, fresh.timer0_shifted);
  EXPECT_EQ(reader.timer0_frequent, fresh.timer0_frequent);
  EXPECT_EQ(reader.gxstat, fresh.gxstat);
  EXPECT_EQ(reader.frame, fresh.frame);
  EXPECT_EQ(reader.mac, fresh.mac);
  EXPECT_EQ(reader.nazo, fresh.nazo);
  EXPECT_FALSE(reader.is_bw1());
  EXPECT_FALSE(reader.is_old_vardel());
}

// New layout: vcount, timer0_shifted, timer0_frequent, unread word, gxstat,
// frame, MAC, version [, nazo base].
const std::string kNewLayoutV3 = "5F C79 C7A anything 6 8 00-09-bf-12-34-56 3";

TEST(ParseVardelConfigTest, OldLayoutSetsAllThreeTimer0AndBothFlags) {
  // In order: vcount, the one timer0, gxstat, frame, MAC and nazo base. Digits may be in either
  // case, with or without 0x.
  const Loaded loaded = load("60 c79 6 0x8 00-09-bf-12-34-56 2215F30\n");
  ASSERT_TRUE(loaded.ok);
  const ParseVardelConfig& r = loaded.reader;
  EXPECT_TRUE(r.is_bw1());
  EXPECT_TRUE(r.is_old_vardel());
  EXPECT_EQ(r.vcount, 0x60u);
  EXPECT_EQ(r.timer0, 0xC79u);
  EXPECT_EQ(r.timer0_shifted, 0xC79u);
  EXPECT_EQ(r.timer0_frequent, 0xC79u);
  EXPECT_EQ(r.gxstat, 0x6u);
  EXPECT_EQ(r.frame, 0x8u);
  EXPECT_EQ(r.mac, kMac);
  EXPECT_EQ(r.nazo, kNazoVersion4);
}

TEST(ParseVardelConfigTest, OldLayoutTakesAnyWellFormedSixWords) {
  // Six words are the old layout even when word 5 looks like a version word.
  const Loaded loaded = load("0 0 0 0 0-0-0-0-0-0 5");
  ASSERT_TRUE(loaded.ok);
  EXPECT_TRUE(loaded.reader.is_old_vardel());
  EXPECT_TRUE(loaded.reader.is_bw1());
  // The base needs no plausible value: 5 gives 5, 0x101, 0x101, 0x14D, 0x14D.
  EXPECT_EQ(loaded.reader.nazo, (Nazo{5, 0x5 + 0xFC, 0x5 + 0xFC, 0x5 + 0x148, 0x5 + 0x148}));
}

TEST(ParseVardelConfigTest, NewLayoutFields) {
  const Loaded loaded = load(kNewLayoutV3);
  ASSERT_TRUE(loaded.ok);
  const ParseVardelConfig& r = loaded.reader;
  EXPECT_FALSE(r.is_old_vardel());
  EXPECT_EQ(r.vcount, 0x5Fu);
  EXPECT_EQ(r.timer0_shifted, 0xC79u);
  // The new layout has no separate word for timer0, so it takes the shifted value.
  EXPECT_EQ(r.timer0, r.timer0_shifted);
  EXPECT_EQ(r.timer0_frequent, 0xC7Au);
  EXPECT_EQ(r.gxstat, 0x6u);
  EXPECT_EQ(r.frame, 0x8u);
  EXPECT_EQ(r.mac, kMac);
}

TEST(ParseVardelConfigTest, VersionWordChoosesTitleAndNazo) {
  struct Case {
    const char* tail;  // version word and what follows it
    bool bw1;
    Nazo nazo;
  };
  // The version word is compared as text, so "03" and "3.0" do not count as 3. An unknown word is
  // no error: it means the second title, with nazo all zero and later words unread. Only "5" needs
  // a base after it. The sums wrap at 32 bits: 0xFFFFFFF0 + 0xFC gives 0xEC.
  const Case cases[] = {
      {"3", true, kNazoVersion3},
      {"4", true, kNazoVersion4},
      {"5 2215F10", true, kNazoVersion3},
      {"5 0xFFFFFFF0", true, {0xFFFFFFF0, 0xEC, 0xEC, 0x138, 0x138}},
      {"3 junk words after", true, kNazoVersion3},
      {"03", false, kNoNazo},
      {"3.0", false, kNoNazo},
      {"5.0 2215F10", false, kNoNazo},
      {"6", false, kNoNazo},
      {"BW2 zz", false, kNoNazo},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    const Loaded loaded = load(std::string("5F C79 C7A 0 6 8 00-09-bf-12-34-56 ") + c.tail);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.reader.is_bw1(), c.bw1);
    EXPECT_FALSE(loaded.reader.is_old_vardel());
    EXPECT_EQ(loaded.reader.nazo, c.nazo);
    // The other values are read whatever the title.
    EXPECT_EQ(loaded.reader.timer0_frequent, 0xC7Au);
    EXPECT_EQ(loaded.reader.mac, kMac);
  }
}

TEST(ParseVardelConfigTest, UnreadWordsMayHoldAnything) {
  const Loaded reference = load(kNewLayoutV3);
  ASSERT_TRUE(reference.ok);
  // None of these would convert as a 32-bit hex number: "100000000" needs 33 bits and the others
  // do not start with a hex digit. A load that succeeds therefore shows the fourth word is not
  // converted.
  for (const std::string word3 : {"zz", "-", "\x83\x65\x83\x58\x83\x67", "100000000"}) {
    SCOPED_TRACE(word3);
    const Loaded loaded = load("5F C79 C7A " + word3 + " 6 8 00-09-bf-12-34-56 3");
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.reader.nazo, reference.reader.nazo);
    EXPECT_EQ(loaded.reader.gxstat, reference.reader.gxstat);
    EXPECT_EQ(loaded.reader.is_bw1(), reference.reader.is_bw1());
  }
}

TEST(ParseVardelConfigTest, LineStructureIsIrrelevant) {
  // The same nine words each time, separated by blanks, tabs, CR, LF, form feed or vertical tab. A
  // CR left on a word would turn the version into "5\r", which is not "5".
  const char* const texts[] = {
      "5F C79 C7A 0 6 8 00-09-bf-12-34-56 5 2215F10",
      "5F\nC79\nC7A\n0\n6\n8\n00-09-bf-12-34-56\n5\n2215F10\n",
      "5F\r\nC79\r\nC7A\r\n0\r\n6\r\n8\r\n00-09-bf-12-34-56\r\n5\r\n2215F10\r\n",
      "\n\n  5F\tC79 \t C7A 0\n6 8\r\n00-09-bf-12-34-56   5\f2215F10\v",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Loaded loaded = load(text);
    ASSERT_TRUE(loaded.ok);
    EXPECT_EQ(loaded.reader.tokens.size(), 9u);
    EXPECT_EQ(loaded.reader.tokens.back(), "2215F10");
    EXPECT_TRUE(loaded.reader.is_bw1());
    EXPECT_EQ(loaded.reader.nazo, kNazoVersion3);
    EXPECT_EQ(loaded.reader.vcount, 0x5Fu);
    EXPECT_EQ(loaded.reader.mac, kMac);
  }
}

TEST(ParseVardelConfigTest, ParseMacAddr) {
  struct Case {
    const char* text;
    Mac mac;
  };
  // Empty pieces vanish, so extra dashes do no harm. Each piece converts like any hex word, with
  // an optional 0x and ignored trailing text: "bfzz" gives 0xBF.
  const Case cases[] = {
      {"00-09-bf-12-34-56", kMac},
      {"-00--09-bf-12-34-56-", kMac},
      {"00-09-BF-12-34-56-77-zz", kMac},  // pieces past the sixth ignored
      {"0x00-0X09-bfzz-12-34-56", kMac},
      {"123-0-0-0-0-FFFFFFFF", {0x123, 0, 0, 0, 0, 0xFFFFFFFF}},  // no byte range check
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ParseVardelConfig reader;
    EXPECT_TRUE(reader.parse_mac_addr(c.text));
    EXPECT_EQ(reader.mac, c.mac);
  }
}

TEST(ParseVardelConfigTest, ParseMacAddrRejectsMalformedText) {
  // Trailing dashes add no sixth piece, and a text with colons is one single piece. The last two
  // fail only in the sixth piece, after five good ones.
  for (const char* text : {"", "-----", "00-09-bf-12-34", "00-09-bf-12-34--", "00:09:bf:12:34:56",
                           "00-09-bf-12-34-g6", "00-09-bf-12-34-100000000"}) {
    SCOPED_TRACE(text);
    ParseVardelConfig reader;
    // Set beforehand so that a partial write would show: mac may change only once all six pieces
    // have converted.
    reader.mac = kMac;
    EXPECT_FALSE(reader.parse_mac_addr(text));
    EXPECT_EQ(reader.mac, kMac);
  }
}

TEST(ParseVardelConfigTest, IncompleteOrMalformedFilesAreRejected) {
  const char* const texts[] = {
      "",
      " \r\n\t ",
      "5F",
      "5F C79 C7A 0 6",                              // five words
      "5F C79 C7A 0 6 8 00-09-bf-12-34-56",          // seven words
      "5F C79 C7A 0 6 8 00-09-bf-12-34-56 5",        // version 5 without its base
      "5F C79 C7A 0 6 8 00-09-bf-12-34-56 5 none",   // version 5 with a bad base
      "5F C79 C7A 0 6 8 00-09-bf-12-34 3",           // five MAC pieces
      "5F C79 C7A 0 6 8 00-09-bf-12-34-x6 3",        // bad MAC piece
      "zz C79 C7A 0 6 8 00-09-bf-12-34-56 3",        // bad word 0
      "5F C79 -1 0 6 8 00-09-bf-12-34-56 3",         // bad word 2
      "5F C79 C7A 0 6 x8 00-09-bf-12-34-56 BW2",     // bad word 5, second title
      "5F 100000000 C7A 0 6 8 00-09-bf-12-34-56 3",  // word 1 overflows
      "60 C79 6 8 00-09-bf-12-34-56 nazo",           // old layout, bad base
      "60 C79 6 8 00-09-bf-12 2215F10",              // old layout, short MAC
      "60 C79 g6 8 00-09-bf-12-34-56 2215F10",       // old layout, bad word 2
      "60 C79 6 8 00-09-bf-12-34-56 1FFFFFFFF",      // old layout, base overflows
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const Loaded loaded = load(text);
    EXPECT_FALSE(loaded.ok);
    // Many of these texts go wrong only after several good words, so this also checks that no
    // value is stored before the whole text has been accepted.
    expect_untouched_values(loaded.reader);
  }
}

TEST(ParseVardelConfigTest, FailedParseClearsFlagsAndKeepsValues) {
  Loaded loaded = load(kNewLayoutV3);
  ASSERT_TRUE(loaded.ok);
  ParseVardelConfig& reader = loaded.reader;
  // Dropping the version word leaves seven words, which fit neither layout.
  reader.tokens.pop_back();
  EXPECT_FALSE(reader.parse());
  EXPECT_FALSE(reader.is_bw1());
  EXPECT_FALSE(reader.is_old_vardel());
  // Values from the earlier success survive a failed parse, so callers must look at the result and
  // not at the fields.
  EXPECT_EQ(reader.vcount, 0x5Fu);
  EXPECT_EQ(reader.nazo, kNazoVersion3);
}

TEST(ParseVardelConfigTest, ReparseAsSecondTitleClearsNazo) {
  Loaded loaded = load(kNewLayoutV3);
  ASSERT_TRUE(loaded.ok);
  ParseVardelConfig& reader = loaded.reader;
  // Index 7 is the version word. parse() works from tokens alone, so no new stream is needed.
  reader.tokens[7] = "BW2";
  EXPECT_TRUE(reader.parse());
  EXPECT_FALSE(reader.is_bw1());
  // Nazo must be reset here, or the values of the version 3 parse would remain.
  EXPECT_EQ(reader.nazo, kNoNazo);
}

TEST(ParseVardelConfigTest, SevenWordsAreNotTheOldLayoutEvenWhenTheFirstSixAre) {
  const std::string old_layout = "60 C79 6 8 00-09-bf-12-34-56 2215F10";
  // Shows that the six words load by themselves, so the failures below come from the seventh word
  // alone.
  ASSERT_TRUE(load(old_layout).ok);
  for (const char* seventh : {"3", "2215F10", "extra"}) {
    SCOPED_TRACE(seventh);
    const Loaded loaded = load(old_layout + " " + seventh);
    EXPECT_FALSE(loaded.ok);
    // The words stay available after a failed parse; only the values are held back.
    EXPECT_EQ(loaded.reader.tokens.size(), 7u);
    expect_untouched_values(loaded.reader);
  }
}

const std::string kByteOrderMark = "\xEF\xBB\xBF";

TEST(ParseVardelConfigTest, ByteOrderMarkAtTheStartIsSkipped) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  // At most one complete mark is removed, and only from the very first bytes. In the "twice" case
  // the second mark stays attached to "5F", which then no longer starts with a hex digit.
  const Case cases[] = {
      {"new layout", kByteOrderMark + "5F C79 C7A 0 6 8 00-09-bf-12-34-56 5 2215F10", true},
      {"CR LF lines",
       kByteOrderMark + "5F\r\nC79\r\nC7A\r\n0\r\n6\r\n8\r\n00-09-bf-12-34-56\r\n3\r\n", true},
      {"line end first", kByteOrderMark + "\r\n5F C79 C7A 0 6 8 00-09-bf-12-34-56 3", true},
      // Anywhere else it is no white space, so it spoils the word it touches.
      {"after a blank", " " + kByteOrderMark + "5F C79 C7A 0 6 8 00-09-bf-12-34-56 3", false},
      {"twice", kByteOrderMark + kByteOrderMark + "5F C79 C7A 0 6 8 00-09-bf-12-34-56 3", false},
      {"cut short",
       "\xEF\xBB"
       "5F C79 C7A 0 6 8 00-09-bf-12-34-56 3",
       false},
      {"only the mark", kByteOrderMark, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded loaded = load(c.text);
    EXPECT_EQ(loaded.ok, c.ok);
    if (!c.ok) continue;
    // The stored word itself must be free of the mark, not merely its converted value.
    EXPECT_EQ(loaded.reader.tokens.front(), "5F");
    EXPECT_TRUE(loaded.reader.is_bw1());
    EXPECT_EQ(loaded.reader.nazo, kNazoVersion3);
    EXPECT_EQ(loaded.reader.vcount, 0x5Fu);
  }
  // The old layout's first word is its VCount.
  const Loaded old_layout = load(kByteOrderMark + "60 c79 6 8 00-09-bf-12-34-56 2215F10");
  ASSERT_TRUE(old_layout.ok);
  EXPECT_TRUE(old_layout.reader.is_old_vardel());
  EXPECT_EQ(old_layout.reader.vcount, 0x60u);
}

// A well-formed configuration followed by blanks up to `size` bytes.
std::string padded_config(size_t size) {
  std::string text = "5F C79 C7A 0 6 8 00-09-bf-12-34-56 4\n";
  // Blanks add no words, so only the size can decide the outcome. `size` must be at least the 37
  // bytes of the text, or resize would cut the configuration short.
  text.resize(size, ' ');
  return text;
}

TEST(ParseVardelConfigTest, TextsOverTheLimitAreRejectedUnread) {
  const size_t limit = ParseVardelConfig::kMaxConfigBytes;
  EXPECT_EQ(limit, 65536u);
  const Loaded at_limit = load(padded_config(limit));
  EXPECT_TRUE(at_limit.ok);
  EXPECT_EQ(at_limit.reader.nazo, kNazoVersion4);
  // One byte too many tests the exact boundary, and 10 MiB a text far beyond it.
  for (const size_t size : {limit + 1, size_t{10} << 20}) {
    SCOPED_TRACE(size);
    const Loaded over = load(padded_config(size));
    EXPECT_FALSE(over.ok);
    // Unlike a malformed text of permitted size, an oversized one leaves no words.
    EXPECT_TRUE(over.reader.tokens.empty());
    expect_untouched_values(over.reader);
  }
}

TEST(ParseVardelConfigTest, EachLoadStartsFromNoWords) {
  ParseVardelConfig reader;
  std::istringstream first(kNewLayoutV3);
  ASSERT_TRUE(reader.load_config(first));
  // Appended to the first file's eight words, these six would make fourteen.
  std::istringstream second("60 c7a 6 8 00-09-bf-12-34-56 2215F30");
  ASSERT_TRUE(reader.load_config(second));
  EXPECT_EQ(reader.tokens,
            (std::vector<std::string>{"60", "c7a", "6", "8", "00-09-bf-12-34-56", "2215F30"}));
  EXPECT_TRUE(reader.is_old_vardel());
  EXPECT_EQ(reader.nazo, kNazoVersion4);
  // A failed load keeps no words and no flag of the earlier one.
  std::istringstream third("60 c7a");
  EXPECT_FALSE(reader.load_config(third));
  // These are the words of the failed text, not those of the load before it.
  EXPECT_EQ(reader.tokens, (std::vector<std::string>{"60", "c7a"}));
  EXPECT_FALSE(reader.is_bw1());
  EXPECT_FALSE(reader.is_old_vardel());
}

// A stream whose source fails after some text.
class FailingBuffer : public std::streambuf {
 public:
  explicit FailingBuffer(std::string text) : text_(std::move(text)) {
    // The whole text is the get area, so underflow() runs only when every character has been
    // consumed. The pointers refer to the member, not to the moved-from parameter.
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  // The extraction functions of istream catch this exception and set badbit, so the reader sees a
  // bad stream and not a plain end of file.
  int_type underflow() override { throw std::runtime_error("read error"); }

 private:
  std::string text_;
};

TEST(ParseVardelConfigTest, ReadErrorIsAFailure) {
  // Six complete words were read before the error; they must not pass as the old layout.
  FailingBuffer buffer("60 C79 6 8 00-09-bf-12-34-56 2215F10 ");
  // The text ends in a blank, so the sixth word is already complete when the source fails.
  std::istream in(&buffer);
  ParseVardelConfig reader;
  EXPECT_FALSE(reader.load_config(in));
  EXPECT_FALSE(reader.is_bw1());
  EXPECT_FALSE(reader.is_old_vardel());
}

TEST(ParseVardelConfigTest, Split) {
  struct Case {
    const char* text;
    std::vector<std::string> pieces;
  };
  // Empty pieces are dropped wherever they occur, and only the given separator splits: the blank
  // in "a b" stays.
  const Case cases[] = {
      {"", {}},
      {"-", {}},
      {"---", {}},
      {"a", {"a"}},
      {"a-b", {"a", "b"}},
      {"-a--b-", {"a", "b"}},
      {"ab-c-", {"ab", "c"}},
      {"a b-c", {"a b", "c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseVardelConfig::split(c.text, '-'), c.pieces);
  }
  EXPECT_EQ(ParseVardelConfig::split("1:2::3", ':'), (std::vector<std::string>{"1", "2", "3"}));
}

TEST(ParseVardelConfigTest, HexConversion) {
  struct Case {
    const char* text;
    std::optional<uint32_t> value;
  };
  // Conversion takes the leading hex digits after an optional 0x and ignores the rest. Overflow is
  // judged by value, not length: twenty digits ending in 1 give 1, while "100000000" is too large.
  // Signs and leading blanks are refused.
  const Case cases[] = {
      {"1A2B", 0x1A2B},
      {"0x1a2b", 0x1A2B},
      {"0X1A2B", 0x1A2B},
      {"1a2bzz", 0x1A2B},
      {"0", 0},
      {"FFFFFFFF", 0xFFFFFFFF},
      {"0xffffffff", 0xFFFFFFFF},
      {"00000000000000000001", 1},  // leading zeros do not overflow
      {"0x", 0},                    // the number 0, then other text
      {"0xg", 0},
      {"0x0x1", 0},
      {"100000000", std::nullopt},
      {"1FFFFFFFFzz", std::nullopt},
      {"", std::nullopt},
      {"x1", std::nullopt},
      {"g", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {" 1", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseVardelConfig::parse_hex(c.text), c.value);
    // stohex gives 0 for text that does not convert, so only parse_hex tells "g" from "0".
    EXPECT_EQ(ParseVardelConfig::stohex(c.text), c.value.value_or(0));
  }
  // The text ends at its size, not at a terminator.
  EXPECT_EQ(ParseVardelConfig::parse_hex(std::string_view("12345", 2)), 0x12u);
  // The literal is split because "\02" would be read as one octal escape. The three characters are
  // '1', NUL and '2', and conversion stops at the NUL.
  EXPECT_EQ(ParseVardelConfig::parse_hex(std::string("1\0"
                                                     "2",
                                                     3)),
            1u);
}

// Runs each test in a fresh, empty working directory.
class ConfigFileTest : public testing::Test {
 protected:
  // Static, so that the captureless lambdas in the case table can call it.
  static void write_config(const std::string& text) {
    tidlist::test_support::write_file("config.txt", text);
  }

  // Must be declared before working_directory_, which is built from its path. Destruction runs in
  // reverse, so the directory object outlives the one that uses it.
  const tidlist::test_support::TempDir directory_;
  const tidlist::test_support::WorkingDirectory working_directory_{directory_.path()};
};

TEST_F(ConfigFileTest, ReadsConfigFromTheWorkingDirectory) {
  write_config("5F\r\nC79\r\nC7A\r\n0\r\n6\r\n8\r\n00-09-bf-12-34-56\r\n4\r\n");
  ParseVardelConfig reader;
  ASSERT_TRUE(reader.load_config());
  EXPECT_EQ(reader.tokens, (std::vector<std::string>{"5F", "C79", "C7A", "0", "6", "8",
                                                     "00-09-bf-12-34-56", "4"}));
  EXPECT_TRUE(reader.is_bw1());
  EXPECT_FALSE(reader.is_old_vardel());
  EXPECT_EQ(reader.nazo, kNazoVersion4);
  EXPECT_EQ(reader.timer0_frequent, 0xC7Au);
}

TEST_F(ConfigFileTest, MalformedFileIsAFailure) {
  write_config("5F C79 C7A 0 6 8 00-09-bf-12-34-56\n");
  ParseVardelConfig reader;
  EXPECT_FALSE(reader.load_config());
  expect_untouched_values(reader);
}

TEST_F(ConfigFileTest, MissingFileLeavesReaderAsCreated) {
  ParseVardelConfig reader;
  EXPECT_FALSE(reader.load_config());
  expect_untouched_values(reader);
  // With no file to read there are no words either, unlike after a malformed file.
  EXPECT_TRUE(reader.tokens.empty());
}

TEST_F(ConfigFileTest, ByteOrderMarkOfAWindowsEditorIsSkipped) {
  write_config(kByteOrderMark + "5F\r\nC79\r\nC7A\r\n0\r\n6\r\n8\r\n00-09-bf-12-34-56\r\n4\r\n");
  ParseVardelConfig reader;
  ASSERT_TRUE(reader.load_config());
  EXPECT_EQ(reader.vcount, 0x5Fu);
  EXPECT_EQ(reader.nazo, kNazoVersion4);
}

// Names that are no regular file, or one too large, fail at once and keep
// nothing. Each load runs in a child process with a time limit, so an open
// that waits on the FIFO fails the test instead of hanging it.
TEST_F(ConfigFileTest, OnlyARegularFileWithinTheLimitIsRead) {
  namespace fs = std::filesystem;
  // `make` creates config.txt in the working directory, and `ok` is whether loading it should
  // succeed.
  struct Case {
    const char* name;
    std::function<void()> make;
    bool ok;
  };
  // Links are followed, so what counts is the target: a good file loads, a device does not.
  // /dev/zero never reaches an end, and a blocking open of a FIFO for reading waits for a writer.
  const Case cases[] = {
      {"at the limit", [] { write_config(padded_config(ParseVardelConfig::kMaxConfigBytes)); },
       true},
      {"symlink to a good file",
       [] {
         tidlist::test_support::write_file("good.txt", padded_config(100));
         fs::create_symlink("good.txt", "config.txt");
       },
       true},
      {"over the limit",
       [] { write_config(padded_config(ParseVardelConfig::kMaxConfigBytes + 1)); }, false},
      {"FIFO", [] { ASSERT_EQ(mkfifo("config.txt", 0600), 0); }, false},
      {"directory", [] { fs::create_directory("config.txt"); }, false},
      {"endless device", [] { fs::create_symlink("/dev/zero", "config.txt"); }, false},
      {"random device", [] { fs::create_symlink("/dev/urandom", "config.txt"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs the name config.txt free, since mkfifo and create_symlink fail when it
    // exists.
    directory_.clear();
    c.make();
    // The result travels as the exit code, because the child's memory is not shared: 1 means
    // loaded, 0 refused with no words kept, and 2 refused with words left over, which matches
    // neither expectation.
    const std::optional<int> outcome = exit_code_within(std::chrono::seconds(20), [] {
      ParseVardelConfig reader;
      const bool loaded = reader.load_config();
      if (!loaded && !reader.tokens.empty()) return 2;
      return loaded ? 1 : 0;
    });
    // No value means that the child ran out of time or was ended by a signal.
    ASSERT_TRUE(outcome.has_value()) << "load_config did not return";
    EXPECT_EQ(*outcome, c.ok ? 1 : 0);
  }
}

}  // namespace
