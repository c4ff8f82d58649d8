// The list's record (result_params.txt) in this process: its text written and
// read back, damaged texts refused, the file beside a result file and its
// checksum; the reading of a result line; and which parameters of a
// config.txt differ from a record's.
#include "src/results/list_record.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "src/boot/boot_message.h"
#include "src/console/list_check.h"
#include "src/results/result_file.h"
#include "src/results/result_line.h"
#include "src/text/texts.h"
#include "tests/support/files.h"
#include "tests/support/parameters.h"
#include "tests/support/result_files.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/text.h"

namespace tidlist {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

// The example console's list over seconds 10 to 39 with up to five No presses.
ListRecord example_record(bool drift_considered = true) {
  RNGLib::Parameters params = test_support::example_parameters();
  // The answer "N" is mimicked here: the shifted value becomes a copy of the frequent one, 0xC79,
  // so the parameters alone no longer tell the drift value that was typed.
  if (!drift_considered) params.timer0_shifted = params.timer0_frequent;
  // The typed drift value goes in beside the parameters, because after "N" they have lost it; the
  // seconds 10 and 39 and the limit of 5 follow.
  ListRecord record = make_list_record(params, 0xC7A, 10, 39, 5);
  // A fixed number lets the text test below spell out the last line. A record written to disk
  // carries the checksum of its result file instead.
  record.result_checksum = 0x0123456789ABCDEFu;
  return record;
}

TEST(ListRecordTest, MadeFromTheWalksParameters) {
  const ListRecord record = example_record();
  // The base gives five words. For 0x02215F10 the text test below shows them: the base itself,
  // then twice the base plus 0xFC (0x0221600C) and twice the base plus 0x148 (0x02216058).
  EXPECT_EQ(record.nazo, RNGLib::nazo_from_base(0x02215F10u));
  const std::array<uint32_t, 6> mac{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
  EXPECT_EQ(record.mac, mac);
  EXPECT_EQ(record.vcount, 0x60u);
  EXPECT_EQ(record.gxstat, 6u);
  EXPECT_EQ(record.frame, 8u);
  EXPECT_EQ(record.timer0_frequent, 0xC79u);
  EXPECT_EQ(record.timer0_drift, 0xC7Au);
  EXPECT_TRUE(record.drift_considered);
  // walk_parameters() turns the record back into what the walk used: the drift value as the
  // shifted Timer0 if drift was considered, else the frequent value a second time.
  EXPECT_EQ(record.walk_parameters().timer0_shifted, 0xC7Au);
  // After "N" the walk used the frequent value twice; the typed drift value is kept.
  const ListRecord equalised = example_record(false);
  EXPECT_FALSE(equalised.drift_considered);
  EXPECT_EQ(equalised.timer0_drift, 0xC7Au);
  EXPECT_EQ(equalised.walk_parameters().timer0_shifted, 0xC79u);
}

// What a list is made of is checked once, where it is put together, against
// the tool's limits; the walk below trusts it.
TEST(ListRecordTest, IsWithinLimitsOnlyUpToTheToolsLimits) {
  struct Case {
    const char* name;
    uint32_t lower, upper, limit;
    bool drift_considered;
    uint32_t timer0_drift;
    bool within;
  };
  // The record keeps its frequent Timer0 of 0xC79, so a drift value of 0xC79 leaves one value for
  // both. That contradicts a list with drift considered and is refused; with drift not considered
  // the same pair passes. The huge limit of 0xFFFFFFFF would turn into 0 if a check added one to
  // it.
  const Case cases[] = {
      {"example", 10, 39, 5, true, 0xC7A, true},
      {"widest", 0, kMaxSecondBound, kMaxNoCount, true, 0xC7A, true},
      {"one_second_no_press", 7, 7, 0, false, 0xC7A, true},
      {"seconds_reversed", 40, 39, 5, true, 0xC7A, false},
      {"second_above_the_bound", 10, kMaxSecondBound + 1, 5, true, 0xC7A, false},
      {"no_limit_above_the_highest", 10, 39, kMaxNoCount + 1, true, 0xC7A, false},
      {"no_limit_huge", 10, 39, 0xFFFFFFFF, true, 0xC7A, false},
      {"drift_considered_with_one_value", 10, 39, 5, true, 0xC79, false},
      {"drift_not_considered_with_one_value", 10, 39, 5, false, 0xC79, true},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh good record, so a refusal comes from the fields set below and
    // not from the case before.
    ListRecord record = example_record();
    record.lower_second = c.lower;
    record.upper_second = c.upper;
    record.no_count_limit = c.limit;
    record.drift_considered = c.drift_considered;
    record.timer0_drift = c.timer0_drift;
    EXPECT_EQ(record.within_limits(), c.within) << c.name;
    // The seconds have a check of their own that knows nothing of the other fields: with a limit
    // too high or a single Timer0 value the record is refused, while its seconds 10 to 39 still
    // pass here.
    EXPECT_EQ(seconds_within_limits(c.lower, c.upper),
              c.lower <= c.upper && c.upper <= kMaxSecondBound)
        << c.name;
  }
  // The century, those seconds of every minute.
  const RNGLib::DateTimeRange range = example_record().date_times();
  EXPECT_EQ(range.begin, (RNGLib::DateTime{0, 1, 1, 0, 0, 10}));
  EXPECT_EQ(range.end, (RNGLib::DateTime{99, 12, 31, 23, 59, 39}));
}

TEST(ListRecordTest, TextIsAsciiKeyValueLinesAfterAVersionLine) {
  // The text is compared byte for byte because it is a file format: lines end in CR LF and
  // hexadecimal is in lower case without a prefix. Nazo words are filled up to eight digits, MAC
  // bytes to two and the checksum to sixteen, while Timer0 stays c79. Seconds and the limit are
  // decimal.
  const std::string text = format_list_record(example_record());
  EXPECT_EQ(text,
            "tidlist-list-record 1\r\n"
            "# What result.txt was made for: tidlist compares config.txt with it.\r\n"
            "nazo=02215f10,0221600c,0221600c,02216058,02216058\r\n"
            "mac=0a-1b-2c-3d-4e-5f\r\n"
            "vcount=60\r\n"
            "gxstat=6\r\n"
            "frame=8\r\n"
            "timer0_frequent=c79\r\n"
            "timer0_drift=c7a\r\n"
            "drift_considered=yes\r\n"
            "seconds=10-39\r\n"
            "no_limit=5\r\n"
            "result_checksum=0123456789abcdef\r\n");
}

// Writing and reading are tested as a pair on values at the edges, where a fixed width, a lost
// digit or a signed type would show.
TEST(ListRecordTest, EveryRecordReadsBackAsWritten) {
  std::vector<ListRecord> records{example_record(), example_record(false)};
  ListRecord extremes = example_record();
  // With the offsets seen in the text above, 0xFFFFFF00 plus 0xFC still fits in 32 bits, while
  // plus 0x148 wraps to 0x00000048.
  extremes.nazo = RNGLib::nazo_from_base(0xFFFFFF00u);  // wraps around
  // 0x123 and 0xFFFFFFFF need more than the two digits a MAC byte is filled up to, so neither the
  // writer nor the reader may cut a value to two digits.
  extremes.mac = {0, 0xFF, 0x123, 0xFFFFFFFF, 0, 1};    // typed values are not range-checked
  extremes.vcount = extremes.gxstat = extremes.frame = 0xFFFFFFFF;
  // The two Timer0 values must stay different here, since drift is considered in this record and
  // the reader refuses that with one value.
  extremes.timer0_frequent = 0;
  extremes.timer0_drift = 0xFFFFFFFF;
  // 99 and 9 are the highest values the reader takes, as 100 and 10 are refused in the cases
  // below. Equal bounds are a valid range of one second.
  extremes.lower_second = extremes.upper_second = 99;
  extremes.no_count_limit = 9;
  // All 64 bits set need the full sixteen digits, so a checksum passed through a 32-bit or signed
  // type would not come back equal.
  extremes.result_checksum = ~uint64_t{0};
  records.push_back(extremes);
  ListRecord zeros = example_record(false);
  // Zero has to be written as a digit, because the reader refuses an empty value. A limit of 0 is
  // a real limit: no presses at all.
  zeros.lower_second = zeros.upper_second = zeros.no_count_limit = 0;
  zeros.result_checksum = 0;
  records.push_back(zeros);
  for (const ListRecord& record : records) {
    const std::string text = format_list_record(record);
    SCOPED_TRACE(text);
    // The cast matters where char is signed: a byte of 0x80 or above would be negative there and
    // pass the comparison.
    for (const char c : text) ASSERT_LT(static_cast<unsigned char>(c), 0x80u);
    const std::optional<ListRecord> read = parse_list_record(text);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, record);
  }
}

// A good record text with one change.
struct TextCase {
  const char* name;
  const char* find;     // replaced at its first occurrence...
  const char* replace;  // ...by this
  // Whether the changed text still gives a record; if it does, the record must equal the unchanged
  // one.
  bool readable;
};

// GoogleTest finds this overload by the argument's type and uses it to show the parameter in its
// messages; without it the struct would be printed as raw bytes.
void PrintTo(const TextCase& c, std::ostream* out) { *out << c.name; }

class RecordTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(RecordTextTest, IsReadOnlyWhenWhole) {
  const TextCase& c = GetParam();
  std::string text = format_list_record(example_record());
  const size_t at = text.find(c.find);
  // A search text that is not found must stop the case. Otherwise a change in the format could
  // leave a case that tests nothing, and replace() would throw on npos.
  ASSERT_NE(at, std::string::npos) << c.find;
  // One occurrence is replaced, so "line_feeds_alone" changes the end of the version line and
  // leaves CR LF on the others: the reader has to take both kinds in one text. An empty
  // replacement deletes the found part.
  text.replace(at, std::string_view(c.find).size(), c.replace);
  const std::optional<ListRecord> read = parse_list_record(text);
  EXPECT_EQ(read.has_value(), c.readable) << text;
  // EXPECT_EQ goes on after a failure, so `read` is tested again before it is dereferenced.
  if (c.readable && read) {
    EXPECT_EQ(*read, example_record());
  }
}

// Unknown keys, notes and blank lines are passed over, but a known key that is missing or comes
// twice spoils the record. Values are strict: no prefix, no blank, at most what the field holds,
// so 100000000 (nine digits) is too long for a 32-bit word and cdef0 makes a checksum of seventeen
// digits. The last case has well-formed lines throughout and fails because drift_considered=yes
// needs two different Timer0 values.
INSTANTIATE_TEST_SUITE_P(
    Changes, RecordTextTest,
    testing::Values(TextCase{"line_feeds_alone", "\r\n", "\n", true},
                    TextCase{"comment_and_blank_line", "vcount", "# a note\r\n\r\nvcount", true},
                    TextCase{"unknown_key", "vcount", "made_by=someone\r\nvcount", true},
                    TextCase{"upper_case_hex", "c7a", "C7A", true},
                    TextCase{"other_version", "record 1", "record 2", false},
                    TextCase{"no_version_line", "tidlist-list-record 1\r\n", "", false},
                    TextCase{"version_line_not_first", "tidlist-list-record 1\r\n",
                             "# x\r\ntidlist-list-record 1\r\n", false},
                    TextCase{"missing_key", "frame=8\r\n", "", false},
                    TextCase{"missing_checksum", "result_checksum=0123456789abcdef\r\n", "", false},
                    TextCase{"key_twice", "frame=8", "frame=8\r\nframe=8", false},
                    TextCase{"line_without_equals", "frame=8", "frame 8", false},
                    TextCase{"not_hexadecimal", "vcount=60", "vcount=6g", false},
                    TextCase{"empty_value", "vcount=60", "vcount=", false},
                    TextCase{"prefix_0x", "vcount=60", "vcount=0x60", false},
                    TextCase{"word_too_long", "vcount=60", "vcount=100000000", false},
                    TextCase{"blank_in_value", "vcount=60", "vcount=60 ", false},
                    TextCase{"four_nazo_words", ",02216058\r\n", "\r\n", false},
                    TextCase{"six_nazo_words", ",02216058\r\n", ",02216058,1\r\n", false},
                    TextCase{"five_mac_bytes", "-5f\r\n", "\r\n", false},
                    TextCase{"seven_mac_bytes", "-5f\r\n", "-5f-00\r\n", false},
                    TextCase{"empty_mac_byte", "0a-1b", "0a--1b", false},
                    TextCase{"drift_neither_yes_nor_no", "=yes", "=YES", false},
                    TextCase{"seconds_reversed", "10-39", "39-10", false},
                    TextCase{"second_above_99", "10-39", "10-100", false},
                    TextCase{"one_second_only", "10-39", "10", false},
                    TextCase{"no_limit_above_9", "no_limit=5", "no_limit=10", false},
                    TextCase{"checksum_too_long", "cdef\r\n", "cdef0\r\n", false},
                    TextCase{"drift_considered_with_one_value", "timer0_drift=c7a",
                             "timer0_drift=c79", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A plain TEST may share the fixture's name, because the parameterised tests run under the suite
// name Changes/RecordTextTest and the two do not mix.
TEST(RecordTextTest, EmptyAndBinaryTextsAreNoRecord) {
  EXPECT_FALSE(parse_list_record("").has_value());
  // The length is given so that the string really holds 300 zero bytes; a literal would end at the
  // first.
  EXPECT_FALSE(parse_list_record(std::string(300, '\0')).has_value());
  EXPECT_FALSE(parse_list_record(test_support::sample_result_file().substr(0, 4096)).has_value());
}

// The record beside a result file in a directory of its own.
class RecordFileTest : public testing::Test {
 protected:
  std::string result_path() const { return (dir_.path() / kResultFileName).string(); }
  std::string record_path() const { return (dir_.path() / kListRecordFileName).string(); }

  // GoogleTest makes a new fixture object for each test, so no file of one test is there in the
  // next.
  test_support::TempDir dir_;
};

TEST_F(RecordFileTest, IsWrittenWithTheResultFilesChecksumAndReadBack) {
  write_file(result_path(), test_support::sample_result_file());
  // The result is 0 on success and an errno value otherwise, such as the EIO expected further
  // down. The result file has to be there first, since its checksum goes into the record.
  ASSERT_EQ(write_list_record(example_record(), record_path(), result_path()), 0);
  // The whole listing is compared, so a temporary file left behind by the writing would fail the
  // test too.
  EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"result.txt", "result_params.txt"}));
  const std::optional<ListRecord> read = read_list_record(record_path(), result_path());
  ASSERT_TRUE(read.has_value());
  ListRecord expected = example_record();
  // The checksum passed in with the example record is not what ends up in the file: the one
  // computed from the result file takes its place.
  expected.result_checksum = result_file_checksum(result_path()).value();
  EXPECT_EQ(*read, expected);
  EXPECT_EQ(read_file(record_path()), format_list_record(expected));
}

TEST_F(RecordFileTest, ChecksumTellsEveryByteOfTheResultFile) {
  const std::string file = test_support::sample_result_file();
  write_file(result_path(), file);
  const uint64_t checksum = result_file_checksum(result_path()).value();
  // The first, middle and last byte stand for the whole file; a checksum that skipped its head or
  // tail would miss one of them.
  for (const size_t at : {size_t{0}, file.size() / 2, file.size() - 1}) {
    std::string changed = file;
    // Flipping the lowest bit is the smallest change to a byte and keeps the size the same.
    changed[at] ^= 1;
    write_file(result_path(), changed);
    EXPECT_NE(result_file_checksum(result_path()), checksum) << at;
  }
  // Only a complete result file has one.
  write_file(result_path(), file.substr(48));
  EXPECT_FALSE(result_file_checksum(result_path()).has_value());
  fs::remove(result_path());
  // A missing file gives an empty optional, as an incomplete one does, so callers need not tell
  // the two apart.
  EXPECT_FALSE(result_file_checksum(result_path()).has_value());
}

TEST_F(RecordFileTest, ARecordOfAnotherResultFileIsNotRead) {
  const std::string file = test_support::sample_result_file();
  write_file(result_path(), file);
  ASSERT_EQ(write_list_record(example_record(), record_path(), result_path()), 0);
  // The list replaced by another of the same size, the record left.
  std::string other = file;
  // One byte differs and the size stays the same, so nothing but the checksum can tell that the
  // record belongs to another list.
  other[7] = 'E';
  write_file(result_path(), other);
  EXPECT_FALSE(read_list_record(record_path(), result_path()).has_value());
  write_file(result_path(), file);
  // With the old bytes back the record counts again, although the file was written anew: the tie
  // is to the contents, not to the time of writing.
  EXPECT_TRUE(read_list_record(record_path(), result_path()).has_value());
  fs::remove(result_path());
  EXPECT_FALSE(read_list_record(record_path(), result_path()).has_value());
}

TEST_F(RecordFileTest, MissingDamagedOrHugeRecordsAreNotRead) {
  write_file(result_path(), test_support::sample_result_file());
  EXPECT_FALSE(read_list_record(record_path(), result_path()).has_value());
  ListRecord record = example_record();
  record.result_checksum = result_file_checksum(result_path()).value();
  // This text carries the matching checksum, so a refusal below comes from the damage alone. The
  // last check of the test proves it by reading the undamaged text.
  const std::string text = format_list_record(record);
  // The three are an empty file, one cut in half and one with 4096 more bytes. The added "#"
  // characters follow the last line end and would pass as a note, so it is the size that has the
  // third refused.
  for (const std::string& damaged :
       {std::string(), text.substr(0, text.size() / 2), text + std::string(4096, '#')}) {
    write_file(record_path(), damaged);
    EXPECT_FALSE(read_list_record(record_path(), result_path()).has_value()) << damaged.size();
  }
  fs::remove(record_path());
  // A directory under the record's name cannot be read as a file and has to count as no record.
  // The file is removed first because create_directory does not replace it.
  fs::create_directory(record_path());
  EXPECT_FALSE(read_list_record(record_path(), result_path()).has_value());
  fs::remove(record_path());
  write_file(record_path(), text);
  EXPECT_TRUE(read_list_record(record_path(), result_path()).has_value());
}

TEST_F(RecordFileTest, NoResultFileNoRecord) {
  // Without a result file there is no checksum to store, so the call reports EIO and must not
  // leave a record or a temporary file behind.
  EXPECT_EQ(write_list_record(example_record(), record_path(), result_path()), EIO);
  EXPECT_TRUE(dir_.entries().empty());
}

// A config.txt of the example console with one change, against the example
// list's record.
struct ConfigCase {
  const char* name;
  const char* config;
  bool drift_considered;  // of the list
  // The labels in the order they are reported, which is not the order of the values in config.txt:
  // nazo, MAC, VCount, Frame, GxStat in the case where those five differ.
  std::vector<std::string_view> differences;
};

void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

class ConfigDifferencesTest : public testing::TestWithParam<ConfigCase> {};

TEST_P(ConfigDifferencesTest, NameWhatTheDialogueWouldTakeOtherwise) {
  const ConfigCase& c = GetParam();
  ParseVardelConfig config;
  std::istringstream in(c.config);
  // A text that fails to load must stop the case here, or an empty configuration would be compared
  // in its place.
  ASSERT_TRUE(config.load_config(in)) << c.config;
  EXPECT_EQ(config_differences(config, example_record(c.drift_considered)), c.differences);
}

// New layout: VCount, drift Timer0, frequent Timer0, a word not read, GxStat,
// Frame, MAC, version, nazo base. Old layout: VCount, Timer0, GxStat, Frame,
// MAC, nazo base.
INSTANTIATE_TEST_SUITE_P(
    Configs, ConfigDifferencesTest,
    testing::Values(
        ConfigCase{"same", "60 c7a c79 0 6 8 0a-1b-2c-3d-4e-5f 5 2215f10", true, {}},
        ConfigCase{"same_fixed_nazo", "60 c7a c79 0 6 8 0a-1b-2c-3d-4e-5f 3", true, {}},
        ConfigCase{
            "other_fixed_nazo", "60 c7a c79 0 6 8 0a-1b-2c-3d-4e-5f 4", true, {texts::kLabelNazo}},
        ConfigCase{
            "other_mac", "60 c7a c79 0 6 8 0a-1b-2c-3d-4e-60 5 2215f10", true, {texts::kLabelMac}},
        ConfigCase{"other_frequent_timer0",
                   "60 c7a c78 0 6 8 0a-1b-2c-3d-4e-5f 5 2215f10",
                   true,
                   {texts::kLabelTimer0}},
        ConfigCase{"other_drift_timer0",
                   "60 c7b c79 0 6 8 0a-1b-2c-3d-4e-5f 5 2215f10",
                   true,
                   {texts::kLabelTimer0}},
        ConfigCase{"timer0_values_swapped",
                   "60 c79 c7a 0 6 8 0a-1b-2c-3d-4e-5f 5 2215f10",
                   true,
                   {texts::kLabelTimer0}},
        // A list made after "N" did not use the drift value.
        ConfigCase{"other_drift_timer0_not_considered",
                   "60 c7b c79 0 6 8 0a-1b-2c-3d-4e-5f 5 2215f10",
                   false,
                   {}},
        ConfigCase{"other_frequent_timer0_not_considered",
                   "60 c7a c78 0 6 8 0a-1b-2c-3d-4e-5f 5 2215f10",
                   false,
                   {texts::kLabelTimer0}},
        // One Timer0 value: both are asked again, so it need only be one of the two.
        ConfigCase{"equal_pair_frequent", "60 c79 c79 0 6 8 0a-1b-2c-3d-4e-5f 5 2215f10", true, {}},
        ConfigCase{"equal_pair_drift", "60 c7a c7a 0 6 8 0a-1b-2c-3d-4e-5f 5 2215f10", true, {}},
        ConfigCase{"equal_pair_other",
                   "60 c7b c7b 0 6 8 0a-1b-2c-3d-4e-5f 5 2215f10",
                   true,
                   {texts::kLabelTimer0}},
        ConfigCase{"old_layout_frequent", "60 c79 6 8 0a-1b-2c-3d-4e-5f 2215f10", true, {}},
        ConfigCase{
            "old_layout_drift_not_considered", "60 c7a 6 8 0a-1b-2c-3d-4e-5f 2215f10", false, {}},
        ConfigCase{"old_layout_other",
                   "60 c80 6 8 0a-1b-2c-3d-4e-5f 2215f10",
                   true,
                   {texts::kLabelTimer0}},
        ConfigCase{"everything_else",
                   "61 c7a c79 0 7 9 0a-1b-2c-3d-4e-5e 5 2215f30",
                   true,
                   {texts::kLabelNazo, texts::kLabelMac, texts::kLabelVCount, texts::kLabelFrame,
                    texts::kLabelGxStat}},
        // The second title's parameters are typed, never taken from the file.
        ConfigCase{"second_title", "82 10f1 10f2 0 6 a 00-09-bf-12-34-56 7", true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The check at start: config.txt in the working directory against the list's
// record, and the answer to the question it may ask on standard input.
class RemakeCheckTest : public testing::Test {
 protected:
  // What one run of the check did, seen from outside: its verdict, its output and how much of the
  // input it used.
  struct Checked {
    ListCheck check = ListCheck::kKeep;
    std::string shown;  // what it printed
    std::string left;   // the input it left unread
  };

  // `config` null: no config.txt.
  Checked check(const char* config, const std::string& input) {
    // The check looks for config.txt in the working directory, so the test moves into its own
    // directory for the length of this call.
    const test_support::WorkingDirectory here(dir_.path());
    std::error_code ignored;
    // A config.txt left by an earlier call would be found when `config` is null. This overload
    // reports an error through its argument instead of throwing.
    fs::remove(dir_.path() / "config.txt", ignored);
    if (config != nullptr) write_file(dir_.path() / "config.txt", config);
    const fs::path input_path = dir_.path() / "input";
    write_file(input_path, input);
    // The check reads standard input itself, so the stream is pointed at a file. Reopening it for
    // each call also starts at the first byte and clears the end-of-file state the loop below
    // leaves behind.
    if (std::freopen(input_path.c_str(), "r", stdin) == nullptr) ADD_FAILURE() << "no input";
    Checked checked;
    checked.shown = test_support::capture_stdout(
        [&] { checked.check = check_list_against_config(example_record()); });
    // Reading goes on through the same stream, so this is exactly what the next question of the
    // dialogue would get. `c` is an int because EOF lies outside the range of a byte.
    for (int c; (c = std::getc(stdin)) != EOF;) checked.left += static_cast<char>(c);
    return checked;
  }

  test_support::TempDir dir_;
};

// The example list's own config.txt, and one of another MAC.
constexpr const char* kSameConfig = "60 c7a c79 0 6 8 0a-1b-2c-3d-4e-5f 5 2215f10";
// The last MAC byte is 60 instead of 5f and the rest is equal, so the question has a single label
// to name.
constexpr const char* kOtherMacConfig = "60 c7a c79 0 6 8 0a-1b-2c-3d-4e-60 5 2215f10";

TEST_F(RemakeCheckTest, AsksNothingWithoutAConfigOfOtherParameters) {
  struct Case {
    const char* name;
    const char* config;
  };
  // Four ways to have nothing to ask: no file, equal parameters, a title whose parameters are
  // typed and not taken from the file, and a file that cannot be loaded.
  const Case cases[] = {
      {"no_config", nullptr},
      {"the_lists_own", kSameConfig},
      {"the_second_titles", "82 10f1 10f2 0 6 a 00-09-bf-12-34-56 7"},
      {"damaged", "60 c7a zz"},
  };
  for (const Case& c : cases) {
    // The input starts with a "Y" on purpose: a question asked by mistake would consume it and
    // answer with a remake, so both the verdict and the unread input would show it.
    const Checked checked = check(c.config, "Y\n12345\n");
    EXPECT_EQ(checked.check, ListCheck::kKeep) << c.name;
    EXPECT_EQ(checked.shown, "") << c.name;
    EXPECT_EQ(checked.left, "Y\n12345\n") << c.name;
  }
}

TEST_F(RemakeCheckTest, NamesTheDifferencesAndRemakesOnlyOnAWholeY) {
  // The differences stand on a line of their own; the question after them has no line end added,
  // since the answer is typed behind it.
  const std::string question =
      texts::config_differs({texts::kLabelMac}) + "\n" + std::string(texts::kRemakeQuestion);
  struct Case {
    const char* name;
    const char* input;
    ListCheck check;
    const char* left;
  };
  // The answer is the whole line without the blanks around it, so "Y 1" and "yes" keep the list,
  // and one line is used up whatever it holds: 12345 stays for the next question. An empty line
  // keeps the list too, while the end of input has a verdict of its own, so the caller can tell it
  // from Enter.
  const Case cases[] = {
      {"Y", "Y\n12345\n", ListCheck::kRemake, "12345\n"},
      {"y_among_blanks", " \ty \r\n", ListCheck::kRemake, ""},
      {"enter", "\n12345\n", ListCheck::kKeep, "12345\n"},
      {"N", "N\n", ListCheck::kKeep, ""},
      {"yes", "yes\n", ListCheck::kKeep, ""},
      {"Y_then_more", "Y 1\n", ListCheck::kKeep, ""},
      {"end_of_input", "", ListCheck::kEndOfInput, ""},
  };
  for (const Case& c : cases) {
    const Checked checked = check(kOtherMacConfig, c.input);
    EXPECT_EQ(checked.check, c.check) << c.name;
    // The output is the question once, also after "yes" or "Y 1": an answer that is not understood
    // is not asked for again.
    EXPECT_EQ(checked.shown, question) << c.name;
    EXPECT_EQ(checked.left, c.left) << c.name;
  }
}

}  // namespace
}  // namespace tidlist
