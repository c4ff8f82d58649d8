/*
 * Feeds ParseVardelConfig texts of hex words and checks the fields it fills, its flags for layout
 * and title, and the problem it names when it refuses a text. Text reaches the reader in three
 * ways: as a stream through load(), as tokens edited by hand before parse(), and as config.txt in
 * a temporary working directory. A load drops the words of the one before, splits the text into
 * tokens and parses them; exactly six words are the old layout, and other counts are read as the
 * new one. A failed parse clears the flags but leaves the value fields as they were.
 */
#include "src/config/parse_vardel_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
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

using tidlist::ConfigField;
using tidlist::ConfigProblem;
using tidlist::ParseVardelConfig;
using tidlist::test_support::exit_code_within;
using Nazo = std::array<uint32_t, 5>;
using Mac = std::array<uint32_t, 6>;

// All five values follow from the first: the base, base + 0xFC twice and base + 0x148 twice. For
// 0x2215F10 these are 0x221600C and 0x2216058. The version words 3 and 4 select this table and the
// next.
constexpr Nazo kNazoVersion3 = {0x2215F10, 0x221600C, 0x221600C, 0x2216058, 0x2216058};
constexpr Nazo kNazoVersion4 = {0x2215F30, 0x221602C, 0x221602C, 0x2216078, 0x2216078};
// The table of a configuration that loads but whose version word is not 3, 4 or 5.
constexpr Nazo kNoNazo = {0, 0, 0, 0, 0};
// The bytes stand in the order of the text 00-09-bf-12-34-56.
constexpr Mac kMac = {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56};

// A reader loaded from `text` as if it were the file's content.
struct Loaded {
  ParseVardelConfig reader;
  bool ok = false;
};

// The reader is handed back along with the result, since a refused text is also judged by what the
// reader holds afterwards.
Loaded load(const std::string& text) {
  Loaded loaded;
  std::istringstream in(text);
  loaded.ok = loaded.reader.load_config(in);
  return loaded;
}

// Value fields and flags of a fresh reader.
void expect_untouched_values(const ParseVardelConfig& reader) {
  // Comparing with a newly made reader keeps the default values out of this test. Tokens and
  // problem are left out of the comparison, because a refused text may keep its words and does set
  // a problem.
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
  // Words are hex with or without 0x, so 60 is 0x60. The single Timer0 word goes into all three
  // Timer0 fields, and the last word is a base: 2215F30 leads to the same table as version 4.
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
  // The last word is taken as a base and not as version 5, so the sums are 0x101 and 0x14D.
  EXPECT_EQ(loaded.reader.nazo, (Nazo{5, 0x5 + 0xFC, 0x5 + 0xFC, 0x5 + 0x148, 0x5 + 0x148}));
}

TEST(ParseVardelConfigTest, NewLayoutFields) {
  const Loaded loaded = load(kNewLayoutV3);
  ASSERT_TRUE(loaded.ok);
  const ParseVardelConfig& r = loaded.reader;
  EXPECT_FALSE(r.is_old_vardel());
  EXPECT_EQ(r.vcount, 0x5Fu);
  EXPECT_EQ(r.timer0_shifted, 0xC79u);
  // timer0 follows the second word, not the frequent value in the third.
  EXPECT_EQ(r.timer0, r.timer0_shifted);
  EXPECT_EQ(r.timer0_frequent, 0xC7Au);
  EXPECT_EQ(r.gxstat, 0x6u);
  EXPECT_EQ(r.frame, 0x8u);
  EXPECT_EQ(r.mac, kMac);
}

// The one rule for when the dialogue has both Timer0 values typed again.
TEST(ParseVardelConfigTest, OneTimer0ValueIsTheOldLayoutOrTwoEqualOnes) {
  struct Case {
    const char* text;
    bool one_timer0;
  };
  // The new layout has a word for each Timer0, yet C79 given twice still counts as one value.
  const Case cases[] = {
      {"60 c79 6 0x8 00-09-bf-12-34-56 2215F30", true},       // old layout
      {"5F C79 C79 anything 6 8 00-09-bf-12-34-56 3", true},  // two equal values
      {kNewLayoutV3.c_str(), false},                          // two values
  };
  for (const Case& c : cases) {
    const Loaded loaded = load(c.text);
    ASSERT_TRUE(loaded.ok) << c.text;
    EXPECT_EQ(loaded.reader.has_one_timer0(), c.one_timer0) << c.text;
  }
}

TEST(ParseVardelConfigTest, VersionWordChoosesTitleAndNazo) {
  struct Case {
    const char* tail;  // version word and what follows it
    bool bw1;
    Nazo nazo;
  };
  // The version word is compared as text, so 03 and 3.0 are not 3. Words other than 3, 4 and 5
  // still load, with is_bw1() false and a table of zeros. Only 5 uses the word after it, as the
  // base; 3 ignores what follows, and 5.0 leaves its 2215F10 unused. The sums wrap at 32 bits:
  // 0xFFFFFFF0 + 0xFC is 0xEC.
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
  // Each of these would be refused in a field that is read: zz and the dash are no numbers, and
  // 100000000 does not fit in 32 bits.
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
  // Tabs, form feeds, vertical tabs and line ends part words just as a space does, and a run of
  // them makes no empty word. All four texts therefore give the same nine tokens.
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
    // A carriage return left on the last word would show here, and it would also make the base no
    // number.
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
  // Leading, doubled and trailing dashes add no piece, because split() drops empty ones. Each
  // piece may carry its own 0x prefix, and a single digit is enough.
  const Case cases[] = {
      {"00-09-bf-12-34-56", kMac},
      {"-00--09-bf-12-34-56-", kMac},
      {"0x00-0X09-BF-12-34-56", kMac},
      {"ff-FF-0xff-0-00-0x0", {0xFF, 0xFF, 0xFF, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ParseVardelConfig reader;
    EXPECT_TRUE(reader.parse_mac_addr(c.text));
    EXPECT_EQ(reader.mac, c.mac);
  }
}

TEST(ParseVardelConfigTest, ParseMacAddrRejectsMalformedText) {
  // The text with colons has no dash and is therefore one piece. 123 and 100 are good hex numbers
  // but over 0xFF, the most a byte holds, and the last text ends in a prefix without digits.
  for (const char* text :
       {"", "-----", "00-09-bf-12-34", "00-09-bf-12-34--", "00:09:bf:12:34:56", "00-09-bf-12-34-g6",
        "00-09-bf-12-34-100000000", "00-09-BF-12-34-56-77", "00-09-BF-12-34-56-77-zz",
        "0x00-0X09-bfzz-12-34-56", "123-0-0-0-0-0", "0-0-0-0-0-100", "0-0-0-0-0-0x"}) {
    SCOPED_TRACE(text);
    ParseVardelConfig reader;
    // An address is put in first so that a partial write would show. In 0-0-0-0-0-100 five good
    // pieces come before the bad one, and mac must still be unchanged: it is replaced only when
    // all six pieces are good.
    reader.mac = kMac;
    EXPECT_FALSE(reader.parse_mac_addr(text));
    EXPECT_EQ(reader.mac, kMac);
  }
}

TEST(ParseVardelConfigTest, IncompleteOrMalformedFilesAreRejected) {
  // Some of these texts go wrong only in the last word, after every earlier one was good. The
  // fields may therefore be filled only once the whole text has passed.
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
    expect_untouched_values(loaded.reader);
  }
}

// A rejected text and the problem the reader names: the first bad field in word order.
struct ProblemCase {
  const char* name;
  std::string text;
  ConfigProblem::Kind kind;
  // Kinds that concern no field, such as kNoWords, are compared with this default.
  ConfigField field = ConfigField::kVCount;
  // Counted from 1, so the last byte of the address is 6; 0 when no single MAC piece is at fault.
  unsigned mac_piece = 0;
  // The highest value the field accepts, given for kOutOfRange only.
  uint32_t limit = 0;
};

using Kind = ConfigProblem::Kind;

// The limit comes before the MAC piece here, the other way round than in ProblemCase, so only a
// MAC case has to name a piece.
ProblemCase out_of_range(const char* name, std::string text, ConfigField field, uint32_t limit,
                         unsigned mac_piece = 0) {
  return {name, std::move(text), Kind::kOutOfRange, field, mac_piece, limit};
}

TEST(ParseVardelConfigTest, ARejectedTextNamesItsFirstBadField) {
  // The length is given because a string made from the literal alone would end at the NUL and be
  // empty.
  const std::string nul("\0", 1);
  // Words are judged in order, and a bad one comes before a later missing one: "zz C79" names
  // VCount, not the absent third word. With three words the first one absent is word 3, but as
  // that is never read, GXStat in word 4 is named. A number past 32 bits is out of range rather
  // than malformed, and it gets the limit of its field: 100000000 as a Timer0 gives 0xFFFF. The
  // frame is checked even if the version word belongs to no known table. The old layout's only
  // Timer0 is reported as kTimer0.
  const ProblemCase cases[] = {
      {"empty", "", Kind::kNoWords},
      {"blanks", " \r\n\t ", Kind::kNoWords},
      {"one_word", "5F", Kind::kMissingValue, ConfigField::kTimer0Drift},
      {"three_words", "5F C79 C7A", Kind::kMissingValue, ConfigField::kGxStat},
      {"five_words", "5F C79 C7A 0 6", Kind::kMissingValue, ConfigField::kFrame},
      {"seven_words", "5F C79 C7A 0 6 8 00-09-bf-12-34-56", Kind::kMissingValue,
       ConfigField::kVersion},
      {"version_5_without_base", "5F C79 C7A 0 6 8 00-09-bf-12-34-56 5", Kind::kMissingValue,
       ConfigField::kNazoBase},
      {"bad_word_before_missing_ones", "zz C79", Kind::kNotANumber, ConfigField::kVCount},
      {"nul_inside_vcount", "6" + nul + "0 C79 C7A 0 6 8 00-09-bf-12-34-56 3", Kind::kNotANumber,
       ConfigField::kVCount},
      {"nul_after_frame", "5F C79 C7A 0 6 8" + nul + " 00-09-bf-12-34-56 3", Kind::kNotANumber,
       ConfigField::kFrame},
      {"junk_after_timer0", "5F C79 C7Azz 0 6 8 00-09-bf-12-34-56 3", Kind::kNotANumber,
       ConfigField::kTimer0Frequent},
      {"sign", "5F C79 -1 0 6 8 00-09-bf-12-34-56 3", Kind::kNotANumber,
       ConfigField::kTimer0Frequent},
      {"bad_base", "5F C79 C7A 0 6 8 00-09-bf-12-34-56 5 none", Kind::kNotANumber,
       ConfigField::kNazoBase},
      {"base_with_junk", "5F C79 C7A 0 6 8 00-09-bf-12-34-56 5 2215F10h", Kind::kNotANumber,
       ConfigField::kNazoBase},
      {"second_title_bad_frame", "5F C79 C7A 0 6 x8 00-09-bf-12-34-56 BW2", Kind::kNotANumber,
       ConfigField::kFrame},
      {"five_mac_pieces", "5F C79 C7A 0 6 8 00-09-bf-12-34 3", Kind::kMacPieces, ConfigField::kMac},
      {"seven_mac_pieces", "5F C79 C7A 0 6 8 00-09-bf-12-34-56-78 3", Kind::kMacPieces,
       ConfigField::kMac},
      {"bad_mac_piece", "5F C79 C7A 0 6 8 00-09-bf-12-34-x6 3", Kind::kNotANumber,
       ConfigField::kMac, 6},
      out_of_range("timer0_shifted", "5F 10C79 C7A 0 6 8 00-09-bf-12-34-56 3",
                   ConfigField::kTimer0Drift, 0xFFFF),
      out_of_range("timer0_frequent", "5F C79 10000 0 6 8 00-09-bf-12-34-56 3",
                   ConfigField::kTimer0Frequent, 0xFFFF),
      out_of_range("timer0_past_32_bits", "5F 100000000 C7A 0 6 8 00-09-bf-12-34-56 3",
                   ConfigField::kTimer0Drift, 0xFFFF),
      out_of_range("vcount", "160 C79 C7A 0 6 8 00-09-bf-12-34-56 3", ConfigField::kVCount, 0xFF),
      out_of_range("gxstat", "5F C79 C7A 0 106 8 00-09-bf-12-34-56 3", ConfigField::kGxStat, 0xFF),
      out_of_range("frame", "5F C79 C7A 0 6 0x100 00-09-bf-12-34-56 3", ConfigField::kFrame, 0xFF),
      out_of_range("mac_byte", "5F C79 C7A 0 6 8 00-09-10a-12-34-56 3", ConfigField::kMac, 0xFF, 3),
      out_of_range("old_layout_timer0", "60 10C79 6 8 00-09-bf-12-34-56 2215F10",
                   ConfigField::kTimer0, 0xFFFF),
      {"old_layout_bad_base", "60 C79 6 8 00-09-bf-12-34-56 nazo", Kind::kNotANumber,
       ConfigField::kNazoBase},
      {"old_layout_short_mac", "60 C79 6 8 00-09-bf-12 2215F10", Kind::kMacPieces,
       ConfigField::kMac},
      out_of_range("old_layout_base_past_32_bits", "60 C79 6 8 00-09-bf-12-34-56 1FFFFFFFF",
                   ConfigField::kNazoBase, 0xFFFFFFFF),
  };
  for (const ProblemCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Loaded loaded = load(c.text);
    EXPECT_FALSE(loaded.ok);
    expect_untouched_values(loaded.reader);
    ConfigProblem expected;
    expected.kind = c.kind;
    expected.field = c.field;
    expected.mac_piece = c.mac_piece;
    expected.limit = c.limit;
    EXPECT_EQ(loaded.reader.problem, expected)
        << "kind " << static_cast<int>(loaded.reader.problem.kind) << ", field "
        << static_cast<int>(loaded.reader.problem.field) << ", piece "
        << loaded.reader.problem.mac_piece << ", limit " << loaded.reader.problem.limit;
  }
}

TEST(ParseVardelConfigTest, EveryFieldTakesItsWidestValue) {
  // The limits are inclusive: 0xFF for VCount, GXStat, frame and MAC bytes, 0xFFFF for Timer0 and
  // 32 bits for the base. One more in any of them is refused, as the cases above show for 10000
  // and 0x100.
  const Loaded new_layout =
      load("FF FFFF 0xffff anything FF 0XFF ff-FF-0xff-0xFF-0Xff-fF 5 FFFFFFFF");
  ASSERT_TRUE(new_layout.ok);
  // After a good parse the problem equals a default one, whose kind is kNone.
  EXPECT_EQ(new_layout.reader.problem, ConfigProblem{});
  EXPECT_EQ(new_layout.reader.vcount, 0xFFu);
  EXPECT_EQ(new_layout.reader.timer0_shifted, 0xFFFFu);
  EXPECT_EQ(new_layout.reader.timer0_frequent, 0xFFFFu);
  EXPECT_EQ(new_layout.reader.gxstat, 0xFFu);
  EXPECT_EQ(new_layout.reader.frame, 0xFFu);
  EXPECT_EQ(new_layout.reader.mac, (Mac{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  // Only the first value is the base itself. The others wrap, 0xFFFFFFFF + 0xFC giving 0xFB.
  EXPECT_EQ(new_layout.reader.nazo[0], 0xFFFFFFFFu);
  const Loaded old_layout = load("ff ffff ff ff 0-0-0-0-0-ff ffffffff");
  ASSERT_TRUE(old_layout.ok);
  EXPECT_EQ(old_layout.reader.timer0, 0xFFFFu);
}

TEST(ParseVardelConfigTest, FailedParseClearsFlagsAndKeepsValues) {
  Loaded loaded = load(kNewLayoutV3);
  ASSERT_TRUE(loaded.ok);
  ParseVardelConfig& reader = loaded.reader;
  // parse() works on the tokens as they stand, so the words can be changed without a new load.
  // Removing the last one leaves seven, and the new layout then lacks its version word.
  reader.tokens.pop_back();
  EXPECT_FALSE(reader.parse());
  EXPECT_FALSE(reader.is_bw1());
  EXPECT_FALSE(reader.is_old_vardel());
  // These values are left from the good load, so after a failure the fields alone do not show that
  // the configuration was refused; the return value does.
  EXPECT_EQ(reader.vcount, 0x5Fu);
  EXPECT_EQ(reader.nazo, kNazoVersion3);
}

TEST(ParseVardelConfigTest, ReparseAsSecondTitleClearsNazo) {
  Loaded loaded = load(kNewLayoutV3);
  ASSERT_TRUE(loaded.ok);
  ParseVardelConfig& reader = loaded.reader;
  // Word 7 is the version word. The parse succeeds this time, so the table of version 3 must give
  // way to zeros instead of staying beside a false is_bw1().
  reader.tokens[7] = "BW2";
  EXPECT_TRUE(reader.parse());
  EXPECT_FALSE(reader.is_bw1());
  EXPECT_EQ(reader.nazo, kNoNazo);
}

TEST(ParseVardelConfigTest, SevenWordsAreNotTheOldLayoutEvenWhenTheFirstSixAre) {
  const std::string old_layout = "60 C79 6 8 00-09-bf-12-34-56 2215F10";
  ASSERT_TRUE(load(old_layout).ok);
  for (const char* seventh : {"3", "2215F10", "extra"}) {
    SCOPED_TRACE(seventh);
    // Seven words are read as the new layout. Word 4 is then the MAC text, where GXStat belongs,
    // and word 7, the version, is missing, so the load fails whatever the added word is.
    const Loaded loaded = load(old_layout + " " + seventh);
    EXPECT_FALSE(loaded.ok);
    EXPECT_EQ(loaded.reader.tokens.size(), 7u);
    expect_untouched_values(loaded.reader);
  }
}

// U+FEFF encoded in UTF-8, which some editors put at the start of a text file.
const std::string kByteOrderMark = "\xEF\xBB\xBF";

TEST(ParseVardelConfigTest, ByteOrderMarkAtTheStartIsSkipped) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  // One mark is dropped, and only from the very first byte. A second one, or one after a blank,
  // stays attached to 5F and makes it no number. The short mark is written as two literals because
  // a hex escape takes in every hex digit that follows, so the 5F would become part of it.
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
    // The mark has to be gone from the stored word as well, not merely passed over when the number
    // is read.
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
  // The text takes 37 bytes, so a smaller size would make resize() cut into its words instead of
  // padding them.
  std::string text = "5F C79 C7A 0 6 8 00-09-bf-12-34-56 4\n";
  text.resize(size, ' ');
  return text;
}

TEST(ParseVardelConfigTest, TextsOverTheLimitAreRejectedUnread) {
  const size_t limit = ParseVardelConfig::kMaxConfigBytes;
  EXPECT_EQ(limit, 65536u);
  const Loaded at_limit = load(padded_config(limit));
  EXPECT_TRUE(at_limit.ok);
  EXPECT_EQ(at_limit.reader.nazo, kNazoVersion4);
  // One byte over the limit is refused even though that byte is a blank and all the words are
  // complete. Empty tokens show that the refusal came before the text was split; the second size
  // is 10 MiB.
  for (const size_t size : {limit + 1, size_t{10} << 20}) {
    SCOPED_TRACE(size);
    const Loaded over = load(padded_config(size));
    EXPECT_FALSE(over.ok);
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
  // The two words stay in tokens after the failure, unlike with a text over the limit, which
  // leaves none.
  EXPECT_EQ(reader.tokens, (std::vector<std::string>{"60", "c7a"}));
  EXPECT_FALSE(reader.is_bw1());
  EXPECT_FALSE(reader.is_old_vardel());
}

// A stream whose source fails after some text.
class FailingBuffer : public std::streambuf {
 public:
  // The whole text is set as the get area, so underflow() is called only once its last character
  // has been read. The area points into text_, which must therefore stay unchanged while the
  // buffer is in use.
  explicit FailingBuffer(std::string text) : text_(std::move(text)) {
    setg(text_.data(), text_.data(), text_.data() + text_.size());
  }

 protected:
  // The input functions of std::istream catch this and set badbit, by default without throwing it
  // on. A normal end of text would return the end-of-file value here instead.
  int_type underflow() override { throw std::runtime_error("read error"); }

 private:
  std::string text_;
};

TEST(ParseVardelConfigTest, ReadErrorIsAFailure) {
  // Six complete words were read before the error; they must not pass as the old layout.
  FailingBuffer buffer("60 C79 6 8 00-09-bf-12-34-56 2215F10 ");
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
  // Empty pieces are dropped wherever they stand, so a text of dashes alone gives no piece at all.
  // A blank is an ordinary character here, as only the given separator splits.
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
  // The prefix is taken once and only at the very start, so 0x0x1 and 00x1 fail. Nothing is
  // trimmed or skipped: a sign, a blank or a stray letter refuses the whole text. FFFFFFFF is the
  // highest value, and 100000000, one more, is refused.
  const Case cases[] = {
      {"1A2B", 0x1A2B},
      {"0x1a2b", 0x1A2B},
      {"0X1A2B", 0x1A2B},
      {"1a2bzz", std::nullopt},  // the whole text is the number
      {"0", 0},
      {"FFFFFFFF", 0xFFFFFFFF},
      {"0xffffffff", 0xFFFFFFFF},
      {"00000000000000000001", 1},  // leading zeros do not overflow
      {"0x", std::nullopt},         // a prefix without digits
      {"0xg", std::nullopt},
      {"0x0x1", std::nullopt},
      {"00x1", std::nullopt},
      {"1 ", std::nullopt},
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
    // stohex() gives 0 for text that is no number, so its result alone cannot tell such text from
    // a real 0. parse_hex() can, through the empty optional.
    EXPECT_EQ(ParseVardelConfig::stohex(c.text), c.value.value_or(0));
  }
  // The text ends at its size, not at a terminator, and a NUL in it is no digit.
  EXPECT_EQ(ParseVardelConfig::parse_hex(std::string_view("12345", 2)), 0x12u);
  // The literal is split because a 0 straight after \0 would be read as part of the same octal
  // escape. The length 3 covers the 6, the NUL and the 0; reading that stopped at the NUL would
  // give 6.
  EXPECT_EQ(ParseVardelConfig::parse_hex(std::string("6\0"
                                                     "0",
                                                     3)),
            std::nullopt);
  EXPECT_EQ(ParseVardelConfig::parse_hex(std::string("60\0", 3)), std::nullopt);
}

// Runs each test in a fresh, empty working directory.
class ConfigFileTest : public testing::Test {
 protected:
  // The name is relative, so the file lands in the test's own working directory, where
  // load_config() without a stream looks for it.
  static void write_config(const std::string& text) {
    tidlist::test_support::write_file("config.txt", text);
  }

  // Members are built in the order of their declaration, and working_directory_ takes its path
  // from this one, so it has to come first. It is also destroyed last.
  const tidlist::test_support::TempDir directory_;
  const tidlist::test_support::WorkingDirectory working_directory_{directory_.path()};
};

TEST_F(ConfigFileTest, ReadsConfigFromTheWorkingDirectory) {
  write_config("5F\r\nC79\r\nC7A\r\n0\r\n6\r\n8\r\n00-09-bf-12-34-56\r\n4\r\n");
  ParseVardelConfig reader;
  ASSERT_TRUE(reader.load_config());
  // The words are compared in full, so a carriage return left at the end of one would show.
  EXPECT_EQ(reader.tokens, (std::vector<std::string>{"5F", "C79", "C7A", "0", "6", "8",
                                                     "00-09-bf-12-34-56", "4"}));
  EXPECT_TRUE(reader.is_bw1());
  EXPECT_FALSE(reader.is_old_vardel());
  EXPECT_EQ(reader.nazo, kNazoVersion4);
  EXPECT_EQ(reader.timer0_frequent, 0xC7Au);
}

TEST_F(ConfigFileTest, MalformedFileIsAFailure) {
  // Seven words without a version word: the file can be read but does not parse.
  write_config("5F C79 C7A 0 6 8 00-09-bf-12-34-56\n");
  ParseVardelConfig reader;
  EXPECT_FALSE(reader.load_config());
  expect_untouched_values(reader);
}

TEST_F(ConfigFileTest, MissingFileLeavesReaderAsCreated) {
  ParseVardelConfig reader;
  EXPECT_FALSE(reader.load_config());
  expect_untouched_values(reader);
  EXPECT_TRUE(reader.tokens.empty());
}

TEST_F(ConfigFileTest, ByteOrderMarkOfAWindowsEditorIsSkipped) {
  write_config(kByteOrderMark + "5F\r\nC79\r\nC7A\r\n0\r\n6\r\n8\r\n00-09-bf-12-34-56\r\n4\r\n");
  ParseVardelConfig reader;
  ASSERT_TRUE(reader.load_config());
  EXPECT_EQ(reader.vcount, 0x5Fu);
  EXPECT_EQ(reader.nazo, kNazoVersion4);
}

// Names that are no regular file, or one too large, fail at once, keep
// nothing and say why. Each load runs in a child process with a time limit, so
// an open that waits on the FIFO fails the test instead of hanging it.
TEST_F(ConfigFileTest, OnlyARegularFileWithinTheLimitIsRead) {
  namespace fs = std::filesystem;
  struct Case {
    const char* name;
    std::function<void()> make;
    ConfigProblem::Kind kind;  // kNone: read
  };
  // Symlinks are followed and their target is judged: a good file behind one loads, a device is no
  // regular file, and an absent target counts as a missing file. A link to itself leads to no
  // target, so opening it fails instead. The ASSERT in the FIFO case returns from its lambda only;
  // a failed mkfifo() is reported, but the case still runs on.
  const Case cases[] = {
      {"at the limit", [] { write_config(padded_config(ParseVardelConfig::kMaxConfigBytes)); },
       Kind::kNone},
      {"symlink to a good file",
       [] {
         tidlist::test_support::write_file("good.txt", padded_config(100));
         fs::create_symlink("good.txt", "config.txt");
       },
       Kind::kNone},
      {"missing", [] {}, Kind::kMissing},
      {"dangling symlink", [] { fs::create_symlink("absent.txt", "config.txt"); }, Kind::kMissing},
      {"over the limit",
       [] { write_config(padded_config(ParseVardelConfig::kMaxConfigBytes + 1)); },
       Kind::kTooLarge},
      {"FIFO", [] { ASSERT_EQ(mkfifo("config.txt", 0600), 0); }, Kind::kNotRegular},
      {"directory", [] { fs::create_directory("config.txt"); }, Kind::kNotRegular},
      {"endless device", [] { fs::create_symlink("/dev/zero", "config.txt"); }, Kind::kNotRegular},
      {"random device", [] { fs::create_symlink("/dev/urandom", "config.txt"); },
       Kind::kNotRegular},
      {"symlink loop", [] { fs::create_symlink("config.txt", "config.txt"); }, Kind::kOpenFailed},
      {"malformed", [] { write_config("5F C79 C7A 0 6 8 00-09-bf-12-34-56\n"); },
       Kind::kMissingValue},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case makes config.txt anew, and mkfifo() or create_symlink() would fail on a name left
    // by the case before.
    directory_.clear();
    c.make();
    // The child hands back only an exit code, so the kind travels as a number. 100 means that the
    // return value and the kind contradict each other, 101 that words were kept from a file that
    // was not read. Both can be told from a kind only while the kinds stay below 100.
    const std::optional<int> outcome = exit_code_within(std::chrono::seconds(20), [] {
      ParseVardelConfig reader;
      const bool loaded = reader.load_config();
      if (loaded != (reader.problem.kind == Kind::kNone)) return 100;
      // Only a file that was read keeps its words.
      const bool read =
          reader.problem.kind == Kind::kNone || reader.problem.kind == Kind::kMissingValue;
      if (!read && !reader.tokens.empty()) return 101;
      return static_cast<int>(reader.problem.kind);
    });
    ASSERT_TRUE(outcome.has_value()) << "load_config did not return";
    EXPECT_EQ(*outcome, static_cast<int>(c.kind));
  }
}

TEST_F(ConfigFileTest, AFileTooLargeGivesItsSize) {
  write_config(padded_config(100000));
  ParseVardelConfig reader;
  EXPECT_FALSE(reader.load_config());
  EXPECT_EQ(reader.problem.kind, Kind::kTooLarge);
  // The size is that of the whole file, not the 65536 bytes that would have been allowed.
  EXPECT_EQ(reader.problem.size, 100000u);
  EXPECT_TRUE(reader.tokens.empty());
}

TEST_F(ConfigFileTest, AnUnreadableFileGivesTheSystemsReason) {
  // Root can open the file in spite of its permissions, so the load would succeed and the checks
  // below would fail.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  write_config(kNewLayoutV3);
  std::filesystem::permissions("config.txt", std::filesystem::perms::none);
  ParseVardelConfig reader;
  EXPECT_FALSE(reader.load_config());
  EXPECT_EQ(reader.problem.kind, Kind::kOpenFailed);
  // kOpenFailed has several causes, the symlink loop above among them, and the errno value kept in
  // the problem tells them apart.
  EXPECT_EQ(reader.problem.error, EACCES);
}

}  // namespace
