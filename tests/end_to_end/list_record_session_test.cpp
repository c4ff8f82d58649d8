// The list's record in whole sessions of the built program: written with the
// list, the drift line of a lookup on a terminal against the walk's own
// both-Timer0 table, the question after a changed config.txt, and records
// that are missing or damaged, which change nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "src/platform/terminal.h"
#include "src/results/drift_hold.h"
#include "src/results/list_record.h"
#include "src/results/result_file.h"
#include "src/results/result_line.h"
#include "src/search/calibration.h"
#include "src/text/texts.h"
#include "src/walk/fast_walk.h"
#include "src/walk/progress_sink.h"
#include "tests/support/files.h"
#include "tests/support/parameters.h"
#include "tests/support/program.h"
#include "tests/support/shown_progress.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/text.h"

namespace tidlist {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::program_path;
using test_support::read_file;
using test_support::TempDir;
using test_support::TerminalSession;
using test_support::write_file;

constexpr auto kWait = 20s;

std::string message(std::string_view text) { return std::string(text) + "\n"; }

// The dialogue's texts on a pipe.
const std::string kStart = message(texts::kAbout);
const std::string kPass = message(texts::kReadingResult);
const std::string kLookup =
    message(texts::kResultReadOk) + message(texts::kLookupMode) + std::string(texts::kLookupPrompt);
const std::string kLookupEnds = kPass + kLookup + "\n";

std::string lookup_answer(const std::string& line) {
  return kPass + kLookup + "\n" + line + "\n\n\n";
}

// The example console typed at the keyboard: drift Timer0 0xC7A, frequent 0xC79.
const std::string kTypedExample = "2215f10\n0a\n1b\n2c\n3d\n4e\n5f\n60\nc79\nc7a\n8\n6\n";
// Its config.txt in the new layout, with `mac` as its MAC address.
std::string example_config(const std::string& mac) {
  return "60 c7a c79 0 6 8 " + mac + " 5 2215f10\n";
}
const std::string kExampleMac = "0a-1b-2c-3d-4e-5f";

class ListRecordSessionTest : public testing::Test {
 protected:
  void SetUp() override {
    if (program_path().empty()) GTEST_SKIP() << "TIDLIST_BINARY is not set";
  }

  fs::path result_path() const { return dir_.path() / kResultFileName; }
  fs::path record_path() const { return dir_.path() / kListRecordFileName; }

  // Runs the program on `input` and expects it to end normally at the end of input.
  std::string run_to_end(const std::string& input) {
    const test_support::ChildResult result =
        test_support::run_program(program_, dir_.path(), input);
    EXPECT_FALSE(result.timed_out) << "the program did not end";
    EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
    return result.output;
  }

  // A list of the example console from a keyboard session: drift answered
  // `drift`, seconds 0 to 0, up to nine No presses.
  void make_list(const char* drift) {
    run_to_end(kTypedExample + drift + "\n0\n0\n9\n");
    ASSERT_EQ(dir_.entries(), (std::vector<std::string>{"result.txt", "result_params.txt"}));
  }

  std::optional<ListRecord> record() const {
    const std::optional<uint64_t> checksum = result_file_checksum(result_path().string());
    if (!checksum) return std::nullopt;
    return read_list_record(record_path().string(), *checksum);
  }

  // Line `tid` of result.txt without its line end.
  std::string line_of(unsigned tid) const {
    return read_file(result_path()).substr(size_t{tid} * kResultLineBytes, kResultLineBytes - 2);
  }

  // Waits for `text` (UTF-8) after what was seen so far on `session`.
  void see(TerminalSession& session, const std::string& text) {
    ASSERT_TRUE(session.wait_for(text, kWait, seen_)) << "no " << text << " in:\n"
                                                      << session.output().substr(seen_);
    seen_ = session.output().find(text, seen_) + text.size();
  }

  // The screen bytes of a lookup's answer on a terminal in a UTF-8 locale:
  // the line, then the drift line when there is one, the start timing with
  // the reported lead (no timing.txt) for a line of an entry, then two empty
  // lines.
  static std::string terminal_answer(const std::string& line, std::string_view marker) {
    std::string shown = "\r\n" + terminal::cp932_to_utf8(line) + "\r\n";
    if (!marker.empty()) shown += terminal::cp932_to_utf8(marker) + "\r\n";
    const std::optional<ResultEntry> entry =
        line.size() > 5 ? parse_result_file_line(line, std::stoul(line.substr(0, 5)))
                        : std::nullopt;
    if (entry) {
      const search::StartTiming timing =
          search::start_timing(entry->when.second, search::kReportedLeadMs);
      shown += terminal::cp932_to_utf8(
                   texts::start_timing_line(texts::format_text("%.1f", timing.wait_ms / 1000.0),
                                            timing.minute_before, search::kReportedLeadMs, 0)) +
               "\r\n";
    }
    return shown + "\r\n\r\n";
  }

  const std::string program_ = program_path();
  TempDir dir_;
  size_t seen_ = 0;
};

// A whole dialogue with the two Timer0 values kept: its record, and for every
// ID the drift line the lookup would show against the walk's own both-Timer0
// table for the same parameters. Seconds 0 to 0 make a walk of the whole
// century that ends in well under a second on one core.
TEST_F(ListRecordSessionTest, DriftLineOfEveryIdAgreesWithTheWalksBothTable) {
  make_list("Y");
  ASSERT_FALSE(HasFatalFailure());
  const std::optional<ListRecord> written = record();
  ASSERT_TRUE(written.has_value()) << read_file(record_path());
  ListRecord expected = make_list_record(test_support::example_parameters(), 0xC7A, 0, 0, 9);
  expected.result_checksum = result_file_checksum(result_path().string()).value();
  EXPECT_EQ(*written, expected);
  EXPECT_TRUE(written->drift_considered);

  const RNGLib::DateTimeRange range{{0, 1, 1, 0, 0, 0}, {99, 12, 31, 23, 59, 0}};
  walk::WalkResult walk;
  test_support::capture_stdout([&] {
    walk::WalkOptions options;
    options.no_count_limit = 9;
    test_support::ShownProgress progress(walk::WalkPlan(range).size());
    walk = walk::fast_walk(test_support::example_parameters(), range, options, progress.sink());
  });
  ASSERT_EQ(walk.found_both.size(), kTidCount);
  const std::string file = read_file(result_path());
  ASSERT_EQ(file.size(), kResultFileBytes);
  const std::string no_entry = no_entry_line();
  unsigned both = 0;
  unsigned frequent_only = 0;
  unsigned mismatches = 0;
  unsigned both_example = kTidCount;
  unsigned frequent_example = kTidCount;
  for (unsigned tid = 0; tid < kTidCount; ++tid) {
    const std::string line = file.substr(size_t{tid} * kResultLineBytes, kResultLineBytes - 2);
    ASSERT_EQ(line.substr(7), walk.table[tid]) << "result.txt is not the walk's list at " << tid;
    const DriftHold want = walk.table[tid] == no_entry ? DriftHold::kUnknown
                           : walk.found_both[tid]      ? DriftHold::kBothTimer0
                                                       : DriftHold::kFrequentOnly;
    const DriftHold got = drift_hold(*written, tid, line);
    if (got != want && ++mismatches <= 5) ADD_FAILURE() << "TID " << tid << ": " << line;
    if (want == DriftHold::kBothTimer0) {
      ++both;
      if (both_example == kTidCount) both_example = tid;
    } else if (want == DriftHold::kFrequentOnly) {
      ++frequent_only;
      if (frequent_example == kTidCount) frequent_example = tid;
    }
  }
  EXPECT_EQ(mismatches, 0u);
  EXPECT_EQ(both, walk.found_count);
  ASSERT_GT(both, 0u);
  ASSERT_GT(frequent_only, 0u);

  // On a pipe the lookups print what they always did.
  const std::string ids =
      std::to_string(both_example) + "\n" + std::to_string(frequent_example) + "\n65536\n";
  EXPECT_EQ(run_to_end(ids), kStart + lookup_answer(line_of(both_example)) +
                                 lookup_answer(line_of(frequent_example)) + lookup_answer("") +
                                 kLookupEnds);

  // On a terminal each answer is followed by its drift line.
  TerminalSession session(program_, dir_.path(), "C.UTF-8");
  const std::string prompt = terminal::cp932_to_utf8(texts::kLookupPrompt);
  see(session, prompt);
  ASSERT_FALSE(HasFatalFailure());
  session.type(std::to_string(both_example) + "\n");
  see(session, terminal_answer(line_of(both_example), texts::kDriftMarkerBoth) +
                   terminal::cp932_to_utf8(texts::kReadingResult));
  ASSERT_FALSE(HasFatalFailure());
  see(session, prompt);
  ASSERT_FALSE(HasFatalFailure());
  session.type(std::to_string(frequent_example) + "\n");
  see(session, terminal_answer(line_of(frequent_example), texts::kDriftMarkerFrequentOnly) +
                   terminal::cp932_to_utf8(texts::kReadingResult));
  ASSERT_FALSE(HasFatalFailure());
  see(session, prompt);
  ASSERT_FALSE(HasFatalFailure());
  session.type("65536\n");  // no line, so nothing to say of it
  see(session, terminal_answer("", {}) + terminal::cp932_to_utf8(texts::kReadingResult));
  ASSERT_FALSE(HasFatalFailure());
  see(session, prompt);
  ASSERT_FALSE(HasFatalFailure());
  session.type("\x04");
  ASSERT_TRUE(session.wait_exit(60s));
  EXPECT_TRUE(session.exited_with(0)) << session.status();
}

TEST_F(ListRecordSessionTest, AListMadeWithoutTheDriftSaysSoAtTheTerminal) {
  make_list("N");
  ASSERT_FALSE(HasFatalFailure());
  const std::optional<ListRecord> written = record();
  ASSERT_TRUE(written.has_value()) << read_file(record_path());
  EXPECT_FALSE(written->drift_considered);
  EXPECT_EQ(written->timer0_drift, 0xC7Au);  // as typed, though the walk did not use it
  EXPECT_EQ(written->timer0_frequent, 0xC79u);

  TerminalSession session(program_, dir_.path(), "C.UTF-8");
  const std::string prompt = terminal::cp932_to_utf8(texts::kLookupPrompt);
  see(session, prompt);
  ASSERT_FALSE(HasFatalFailure());
  session.type("4660\n");
  see(session, terminal_answer(line_of(4660), texts::kDriftMarkerNotConsidered));
  ASSERT_FALSE(HasFatalFailure());
  see(session, prompt);
  ASSERT_FALSE(HasFatalFailure());
  session.type("\x04");
  ASSERT_TRUE(session.wait_exit(60s));
  EXPECT_TRUE(session.exited_with(0)) << session.status();
}

// A record that cannot be written (a directory holds its name) is reported;
// the list is written and used all the same, without a drift line.
TEST_F(ListRecordSessionTest, ARecordThatCannotBeWrittenLeavesTheListInUse) {
  fs::create_directories(record_path() / "in the way");
  const std::string output = run_to_end(kTypedExample + "N\n0\n0\n9\n0\n");
  const std::string failed = texts::record_write_failed("");
  const std::string failed_opening = failed.substr(0, failed.find('('));
  const size_t notice = output.find(message(texts::kWritingFile) + failed_opening);
  ASSERT_NE(notice, std::string::npos) << output;
  EXPECT_NE(output.find(message(texts::kCreatedResult), notice), std::string::npos);
  EXPECT_NE(output.find(lookup_answer(line_of(0)), notice), std::string::npos);
  EXPECT_EQ(fs::file_size(result_path()), kResultFileBytes);
  EXPECT_TRUE(fs::is_directory(record_path()));
  EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"result.txt", "result_params.txt"}));
}

// The start of a run whose config.txt names another MAC address than the list's.
const std::string kAskedAboutMac = kStart + kPass +
                                   message(texts::config_differs({texts::kLabelMac})) +
                                   std::string(texts::kRemakeQuestion);

// Answers that keep the list, and answers that make it anew.
class RemakeAnswerTest : public ListRecordSessionTest,
                         public testing::WithParamInterface<const char*> {};

TEST_P(RemakeAnswerTest, AnythingButYKeepsTheList) {
  make_list("N");
  ASSERT_FALSE(HasFatalFailure());
  const std::string list = read_file(result_path());
  const std::string list_record = read_file(record_path());
  write_file(dir_.path() / "config.txt", example_config("0a-1b-2c-3d-4e-60"));
  EXPECT_EQ(run_to_end(std::string(GetParam()) + "\n0\n"),
            kAskedAboutMac + kLookup + "\n" + line_of(0) + "\n\n\n" + kLookupEnds);
  EXPECT_EQ(read_file(result_path()), list);
  EXPECT_EQ(read_file(record_path()), list_record);
}

INSTANTIATE_TEST_SUITE_P(Keep, RemakeAnswerTest,
                         testing::Values("", "n", "N", "yes", "YY", "no thanks", " \t"));

TEST_F(ListRecordSessionTest, YAfterAChangedConfigMakesBothFilesAnew) {
  make_list("N");
  ASSERT_FALSE(HasFatalFailure());
  const std::string old_list = read_file(result_path());
  const std::string new_mac = "0a-1b-2c-3d-4e-60";
  write_file(dir_.path() / "config.txt", example_config(new_mac));
  // The config's two Timer0 values differ: straight from its echo to the drift question.
  const std::string output = run_to_end(" y \nN\n0\n0\n9\n");
  const std::string creation = message(texts::kCreatingResult) + message(texts::kReadingConfig) +
                               message(texts::kConfigReadOk) + message(texts::kCurrentParameters);
  ASSERT_EQ(output.substr(0, kAskedAboutMac.size() + creation.size()), kAskedAboutMac + creation);
  EXPECT_EQ(output.find(texts::kResultReadFailed), std::string::npos)
      << "a list the user chose to replace did not fail to read";
  EXPECT_NE(output.find(message(texts::kCreatedResult)), std::string::npos);
  EXPECT_NE(read_file(result_path()), old_list);
  const std::optional<ListRecord> written = record();
  ASSERT_TRUE(written.has_value());
  const std::array<uint32_t, 6> mac{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x60};
  EXPECT_EQ(written->mac, mac);
  // The list now fits config.txt: no question.
  EXPECT_EQ(run_to_end("0\n"), kStart + lookup_answer(line_of(0)) + kLookupEnds);
}

// Full-width Ｙ and ｙ make the list anew as Y does: on a pipe in CP932
// (82 78), and typed at UTF-8 and EUC-JP terminals.
TEST_F(ListRecordSessionTest, AFullWidthYAtTheQuestionMakesTheListAnew) {
  const std::string new_mac = "0a-1b-2c-3d-4e-60";
  const std::array<uint32_t, 6> mac{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x60};
  for (const char* answer : {"Ｙ", "ｙ"}) {
    SCOPED_TRACE(answer);
    dir_.clear();
    make_list("N");
    ASSERT_FALSE(HasFatalFailure());
    write_file(dir_.path() / "config.txt", example_config(new_mac));
    const std::string output = run_to_end(test_support::utf8_to_cp932(answer) + "\nN\n0\n0\n9\n");
    EXPECT_EQ(output.substr(0, kAskedAboutMac.size()), kAskedAboutMac);
    EXPECT_NE(output.find(message(texts::kCreatedResult)), std::string::npos) << "kept";
    const std::optional<ListRecord> written = record();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->mac, mac);
    fs::remove(dir_.path() / "config.txt");
  }
  for (const char* locale : {"C.UTF-8", "ja_JP.EUC-JP"}) {
    SCOPED_TRACE(locale);
    dir_.clear();
    make_list("N");
    ASSERT_FALSE(HasFatalFailure());
    write_file(dir_.path() / "config.txt", example_config(new_mac));
    const char* codeset = std::string_view(locale) == "C.UTF-8" ? "UTF-8" : "EUC-JP";
    TerminalSession session(program_, dir_.path(), locale);
    seen_ = 0;
    const auto shown = [&](std::string_view cp932) {
      return test_support::utf8_to(codeset, terminal::cp932_to_utf8(cp932));
    };
    see(session, shown(texts::kRemakeQuestion));
    ASSERT_FALSE(HasFatalFailure());
    session.type(test_support::utf8_to(codeset, "ｙ\n"));
    see(session, shown(texts::kDriftQuestion));
    ASSERT_FALSE(HasFatalFailure());
    session.type("N\n0\n0\n9\n");
    // Its line end is the terminal's CR LF.
    see(session, shown(texts::kCreatedResult.substr(0, texts::kCreatedResult.size() - 1)));
    ASSERT_FALSE(HasFatalFailure());
    session.type("\x04");
    ASSERT_TRUE(session.wait_exit(60s));
    EXPECT_TRUE(session.exited_with(0)) << session.status();
    const std::optional<ListRecord> written = record();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->mac, mac);
    fs::remove(dir_.path() / "config.txt");
  }
}

TEST_F(ListRecordSessionTest, EndOfInputAtTheQuestionEndsTheRun) {
  make_list("N");
  ASSERT_FALSE(HasFatalFailure());
  const std::string list = read_file(result_path());
  write_file(dir_.path() / "config.txt", example_config("0a-1b-2c-3d-4e-60"));
  EXPECT_EQ(run_to_end(""), kAskedAboutMac + "\n");
  EXPECT_EQ(read_file(result_path()), list);
}

TEST_F(ListRecordSessionTest, AConfigOfTheListsOwnParametersBringsNoQuestion) {
  make_list("Y");
  ASSERT_FALSE(HasFatalFailure());
  for (const std::string& config :
       {example_config(kExampleMac), "60 c79 6 8 " + kExampleMac + " 2215f10\n",
        std::string("82 10f1 10f2 0 6 a 00-09-bf-12-34-56 7\n"), std::string("60 c7a\n")}) {
    SCOPED_TRACE(config);
    write_file(dir_.path() / "config.txt", config);
    EXPECT_EQ(run_to_end("0\n"), kStart + lookup_answer(line_of(0)) + kLookupEnds);
  }
}

// A record that is not there or describes no list here: the run is exactly
// the lookup it is without one, whatever config.txt holds.
struct IgnoredCase {
  const char* name;
  void (*spoil)(const fs::path& record, const fs::path& result);
};

void PrintTo(const IgnoredCase& c, std::ostream* out) { *out << c.name; }

class IgnoredRecordTest : public ListRecordSessionTest,
                          public testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredRecordTest, ChangesNothing) {
  make_list("N");
  ASSERT_FALSE(HasFatalFailure());
  GetParam().spoil(record_path(), result_path());
  write_file(dir_.path() / "config.txt", example_config("0a-1b-2c-3d-4e-60"));
  const std::string list = read_file(result_path());
  const std::vector<std::string> entries = dir_.entries();
  EXPECT_EQ(run_to_end("0\n"), kStart + lookup_answer(line_of(0)) + kLookupEnds);
  EXPECT_EQ(read_file(result_path()), list);
  EXPECT_EQ(dir_.entries(), entries);

  // Nor does a terminal show a drift line.
  TerminalSession session(program_, dir_.path(), "C.UTF-8");
  const std::string prompt = terminal::cp932_to_utf8(texts::kLookupPrompt);
  see(session, prompt);
  ASSERT_FALSE(HasFatalFailure());
  session.type("0\n");
  see(session, terminal_answer(line_of(0), {}) + terminal::cp932_to_utf8(texts::kReadingResult));
  ASSERT_FALSE(HasFatalFailure());
  session.type("\x04");
  ASSERT_TRUE(session.wait_exit(60s));
}

INSTANTIATE_TEST_SUITE_P(
    Records, IgnoredRecordTest,
    testing::Values(IgnoredCase{"missing", [](const fs::path& record,
                                              const fs::path&) { fs::remove(record); }},
                    IgnoredCase{"empty", [](const fs::path& record,
                                            const fs::path&) { write_file(record, ""); }},
                    IgnoredCase{"cut_short",
                                [](const fs::path& record, const fs::path&) {
                                  write_file(record, read_file(record).substr(0, 100));
                                }},
                    IgnoredCase{"garbage",
                                [](const fs::path& record, const fs::path&) {
                                  write_file(record, std::string(2000, '\xFF'));
                                }},
                    IgnoredCase{"a_directory",
                                [](const fs::path& record, const fs::path&) {
                                  fs::remove(record);
                                  fs::create_directory(record);
                                }},
                    // Edited by hand: the drift said to be taken into account.
                    IgnoredCase{"edited",
                                [](const fs::path& record, const fs::path&) {
                                  std::string text = read_file(record);
                                  const std::string no = "drift_considered=no";
                                  text.replace(text.find(no), no.size(), "drift_considered=yes");
                                  write_file(record, text);
                                }},
                    // The list changed since the record was written.
                    IgnoredCase{"of_another_list",
                                [](const fs::path&, const fs::path& result) {
                                  std::string list = read_file(result);
                                  list[7] = list[7] == '0' ? '1' : '0';
                                  write_file(result, list);
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tidlist
