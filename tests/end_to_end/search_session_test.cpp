// tidlist find and tidlist miss as a script runs them: results on standard
// output, the announcement and errors on standard error, the exit status,
// and the timing file a miss by seconds writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "src/console/command_line.h"
#include "src/console/front_end.h"
#include "src/console/search_commands.h"
#include "src/results/result_line.h"
#include "src/search/calibration.h"
#include "src/search/search.h"
#include "src/text/texts.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/parameters.h"
#include "tests/support/program_arguments.h"
#include "tests/support/result_files.h"
#include "tests/support/search_reference.h"
#include "tests/support/text.h"

namespace tidlist {
namespace {

using test_support::Console;
using test_support::ProgramRun;
using test_support::read_file;
using test_support::run_with_arguments;
using test_support::TempDir;
using test_support::utf8_to_cp932;
using test_support::write_file;

// The example console (test_support::example_parameters) as config.txt.
constexpr const char* kExampleConfig = "60 c7a c79 0 6 8 0a-1b-2c-3d-4e-5f 5 2215f10\n";

uint16_t example_tid(const RNGLib::DateTime& when, uint32_t timer0, unsigned no_count) {
  const RNGLib::Parameters params = test_support::example_parameters();
  return test_support::draw_of(
             test_support::reference_state(params, when, timer0, params.vcount, 0x2FFF, no_count))
      .tid;
}

class SearchSessionTest : public testing::Test {
 protected:
  ProgramRun run(const std::vector<std::string>& arguments) {
    return run_with_arguments(arguments, dir_, Console::kPipes);
  }
  TempDir dir_;
};

TEST_F(SearchSessionTest, FindWritesJsonAloneOnStandardOutput) {
  write_file(dir_.path() / "config.txt", kExampleConfig);
  const uint16_t tid = example_tid({14, 12, 28, 13, 5, 9}, 0xC79, 3);
  const ProgramRun found =
      run({"find", std::to_string(tid), "--dates", "2014-12-28", "--seconds", "9", "--json"});
  EXPECT_TRUE(found.child.exited_with(0));
  EXPECT_EQ(found.child.output.rfind("{\n  \"timer0_values\": [\"c79\", \"c7a\"],", 0), 0u)
      << found.child.output;
  EXPECT_NE(found.child.output.find("{\"id\": " + std::to_string(tid)), std::string::npos);
  EXPECT_NE(found.child.output.find("\"messages_hashed\": 2880,"), std::string::npos);
  EXPECT_EQ(found.errors.rfind(utf8_to_cp932("起動メッセージ2,880件を計算します"), 0), 0u)
      << found.errors;
}

TEST_F(SearchSessionTest, ErrorsSayWhatToTypeWithTheirStatus) {
  const ProgramRun no_config = run({"find", "5"});
  EXPECT_TRUE(no_config.child.exited_with(kNoParametersStatus));
  EXPECT_EQ(no_config.errors, std::string(texts::kSearchNoParameters));
  EXPECT_EQ(no_config.child.output, "");

  write_file(dir_.path() / "config.txt", kExampleConfig);
  struct Bad {
    std::vector<std::string> arguments;
    std::string_view error;
  };
  const Bad bad[] = {
      {{"find"}, texts::kErrorIds},
      {{"find", "65536"}, texts::kErrorIds},
      {{"find", "5", "--timer0", "c7z"}, texts::kErrorTimer0},
      {{"find", "5", "--timer0", "c70-c80"}, texts::kErrorTimer0},
      {{"find", "5", "--dates", "2014-02-29"}, texts::kErrorDates},
      {{"find", "5", "--seconds", "0-60"}, texts::kErrorSeconds},
      {{"find", "5", "--keys", "A,Z"}, texts::kErrorKeys},
      {{"find", "5", "--no-limit", "20"}, texts::kErrorNoLimit},
      {{"miss", "--aimed", "2014-12-28T13:05:09", "--got", "5"}, texts::kErrorAimed},
      {{"miss", "--aimed", "2014-12-28T13:05:09", "--no", "3"}, texts::kErrorObtained},
      {{"miss", "--keys", "Up+Down", "--id", "5", "--got", "5"}, texts::kErrorKeysImpossible},
      // An option without its value is no unknown option: its own error.
      {{"miss", "--id", "5", "--got", "5", "--sid"}, texts::kErrorObtained},
      {{"miss", "--id", "5", "--got", "5", "--seconds"}, texts::kErrorSpread},
      {{"miss", "--id", "5", "--got", "5", "--timer0-spread", "61"}, texts::kErrorSpread},
  };
  for (const Bad& b : bad) {
    const ProgramRun run_bad = run(b.arguments);
    EXPECT_TRUE(run_bad.child.exited_with(kUsageErrorStatus)) << b.arguments.back();
    EXPECT_EQ(run_bad.errors,
              texts::search_argument_error(b.arguments[0].c_str(), std::string(b.error)))
        << b.arguments.back();
    EXPECT_EQ(run_bad.child.output, "");
  }
  EXPECT_EQ(read_file(dir_.path() / "config.txt"), kExampleConfig);
}

// A boot one second after the aim: named first, the advice to start one
// second earlier, and the lead in timing.txt one second longer; a second
// such miss averages with the first.
TEST_F(SearchSessionTest, MissBySecondsCalibratesTheTiming) {
  write_file(dir_.path() / "config.txt", kExampleConfig);
  const std::string got = std::to_string(example_tid({14, 12, 28, 13, 5, 10}, 0xC79, 3));
  const std::vector<std::string> miss = {"miss",  "--aimed", "2014-12-28T13:05:09", "--no", "3",
                                         "--got", got};
  const ProgramRun first = run(miss);
  EXPECT_TRUE(first.child.exited_with(0)) << first.errors;
  EXPECT_NE(first.child.output.find(texts::advice_started_late(1)), std::string::npos)
      << first.child.output;
  EXPECT_NE(first.child.output.find(texts::calibration_updated(1000, 2000, 1)), std::string::npos);
  EXPECT_EQ(search::parse_calibration(read_file(dir_.path() / search::kCalibrationFileName)),
            (search::Calibration{2000, 1}));
  // With the lead at 2000 ms the same miss measures 3000 ms.
  run(miss);
  EXPECT_EQ(search::parse_calibration(read_file(dir_.path() / search::kCalibrationFileName)),
            (search::Calibration{2500, 2}));
}

// The same miss for a script: the JSON alone on standard output, with the
// change of timing.txt in it; the line that says so on standard error. CSV
// the same way.
TEST_F(SearchSessionTest, MissWritesJsonOrCsvAloneOnStandardOutput) {
  write_file(dir_.path() / "config.txt", kExampleConfig);
  const RNGLib::Parameters params = test_support::example_parameters();
  const test_support::Draw draw = test_support::draw_of(test_support::reference_state(
      params, {14, 12, 28, 13, 5, 10}, 0xC79, params.vcount, 0x2FFF, 3));
  const std::string got = std::to_string(draw.tid);
  const std::string sid = std::to_string(draw.sid);
  const ProgramRun json = run({"miss", "--aimed", "2014-12-28T13:05:09", "--no", "3", "--got", got,
                               "--sid", sid, "--json"});
  EXPECT_TRUE(json.child.exited_with(0)) << json.errors;
  const std::string& out = json.child.output;
  EXPECT_EQ(out.rfind("{\n  \"aimed\": {\"date_time\": \"2014-12-28T13:05:09\", \"no_count\": 3, "
                      "\"keys\": []},\n  \"obtained\": {\"tid\": " +
                          got + ", \"sid\": " + sid + "},",
                      0),
            0u)
      << out;
  EXPECT_NE(out.find("\"calibration\": {\"old_lead_ms\": 1000, \"lead_ms\": 2000, \"misses\": 1}"),
            std::string::npos)
      << out;
  EXPECT_EQ(json.errors, texts::calibration_updated(1000, 2000, 1));
  EXPECT_EQ(out.find(texts::advice_started_late(1)), std::string::npos);

  const ProgramRun csv = run({"miss", "--aimed", "2014-12-28T13:05:09", "--no", "3", "--got", got,
                              "--csv", "--no-calibrate"});
  EXPECT_TRUE(csv.child.exited_with(0)) << csv.errors;
  EXPECT_EQ(csv.errors, "");
  EXPECT_EQ(csv.child.output.rfind(
                "rank,date_time,second_offset,no_count,no_offset,timer0,timer0_known,vcount,"
                "vcount_offset,sid\n1,2014-12-28T13:05:10,1,3,0,c79,true,60,0,",
                0),
            0u)
      << csv.child.output;
}

// A timing.txt that cannot be replaced (a folder of that name): the answer
// is written, the failure said, and the status is no success.
TEST_F(SearchSessionTest, MissEndsWithAnErrorWhenTheTimingCannotBeWritten) {
  write_file(dir_.path() / "config.txt", kExampleConfig);
  std::filesystem::create_directory(dir_.path() / search::kCalibrationFileName);
  const std::string got = std::to_string(example_tid({14, 12, 28, 13, 5, 10}, 0xC79, 3));
  const ProgramRun missed =
      run({"miss", "--aimed", "2014-12-28T13:05:09", "--no", "3", "--got", got, "--json"});
  EXPECT_TRUE(missed.child.exited_with(kOutputFailedStatus)) << missed.errors;
  EXPECT_NE(missed.child.output.find("\"calibration\": null"), std::string::npos);
  const std::string failed = texts::calibration_write_failed("");
  EXPECT_EQ(missed.errors.rfind(failed.substr(0, failed.find('(')), 0), 0u) << missed.errors;
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / search::kCalibrationFileName));
}

TEST_F(SearchSessionTest, MissByTimer0OrNoCountLeavesTheTiming) {
  write_file(dir_.path() / "config.txt", kExampleConfig);
  struct Case {
    std::string got;
    std::string advice;
  };
  const Case cases[] = {
      {std::to_string(example_tid({14, 12, 28, 13, 5, 9}, 0xC7B, 3)),
       texts::advice_timer0_unknown(0xC7B)},
      {std::to_string(example_tid({14, 12, 28, 13, 5, 9}, 0xC79, 4)), texts::advice_no_too_many(1)},
  };
  for (const Case& c : cases) {
    const ProgramRun missed =
        run({"miss", "--aimed", "2014-12-28T13:05:09", "--no", "3", "--got", c.got});
    EXPECT_TRUE(missed.child.exited_with(0));
    EXPECT_NE(missed.child.output.find(c.advice), std::string::npos) << missed.child.output;
  }
  const ProgramRun uncalibrated =
      run({"miss", "--aimed", "2014-12-28T13:05:09", "--no", "3", "--no-calibrate", "--got",
           std::to_string(example_tid({14, 12, 28, 13, 5, 8}, 0xC79, 3))});
  EXPECT_NE(uncalibrated.child.output.find(texts::advice_started_early(1)), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / search::kCalibrationFileName));
}

// The aim given as the ID looked up: its line of result.txt.
TEST_F(SearchSessionTest, MissTakesTheAimFromTheLineOfTheIdLookedUp) {
  write_file(dir_.path() / "config.txt", kExampleConfig);
  write_file(dir_.path() / "result.txt", test_support::sample_result_file());
  // Line 1234 names 2034-11-03 10:34:12 and no No answer (sample_entry).
  const std::string got = std::to_string(example_tid({34, 11, 3, 10, 34, 12}, 0xC7A, 1));
  const ProgramRun missed = run({"miss", "--id", "1234", "--got", got});
  EXPECT_TRUE(missed.child.exited_with(0)) << missed.errors;
  EXPECT_EQ(missed.child.output.rfind(
                texts::miss_aimed(utf8_to_cp932("34年11月03日, 10時34分12秒, いいえを0回"),
                                  std::string(texts::kKeysNone)),
                0),
            0u)
      << missed.child.output;
  EXPECT_NE(missed.child.output.find(texts::advice_no_too_many(1)), std::string::npos);
  // A line of second 60 (sample_entry(6000)): no clock is set to it.
  const ProgramRun unsettable = run({"miss", "--id", "6000", "--got", got});
  EXPECT_TRUE(unsettable.child.exited_with(kUsageErrorStatus));
  EXPECT_EQ(unsettable.errors,
            texts::search_argument_error("miss", std::string(texts::kErrorAimedSecondUnsettable)));
  const test_support::ChildResult at_prompt =
      test_support::run_program(test_support::program_path(), dir_.path(), "m\n6000\n\n7\n");
  EXPECT_NE(at_prompt.output.find(std::string(texts::kMissAimedSecondUnsettable) + "\n" +
                                  std::string(texts::kPromptAimedId)),
            std::string::npos)
      << at_prompt.output;
  // An ID with no line to aim at.
  write_file(dir_.path() / "result.txt", "");
  const ProgramRun no_line = run({"miss", "--id", "1234", "--got", got});
  EXPECT_TRUE(no_line.child.exited_with(kUsageErrorStatus));
  EXPECT_EQ(no_line.errors,
            texts::search_argument_error("miss", std::string(texts::kErrorNoAimedLine)));
}

// m at the lookup prompt: the three answers, full-width digits and a line of
// no number among them, then the diagnosis and the next lookup.
TEST_F(SearchSessionTest, MissAtTheLookupPromptAsksItsThreeAnswers) {
  write_file(dir_.path() / "config.txt", kExampleConfig);
  write_file(dir_.path() / "result.txt", test_support::sample_result_file());
  const std::string got = std::to_string(example_tid({34, 11, 3, 10, 34, 12}, 0xC7A, 1));
  const test_support::ChildResult session =
      test_support::run_program(test_support::program_path(), dir_.path(),
                                "m\n" + utf8_to_cp932("１２３４") + "\nabc\n" + got + "\n\n7\n");
  EXPECT_TRUE(session.exited_with(0));
  const std::string& output = session.output;
  const std::string asked =
      std::string(texts::kPromptAimedId) + std::string(texts::kPromptObtainedId) +
      std::string(texts::kMissIdHint) + "\n" + std::string(texts::kPromptObtainedId) +
      std::string(texts::kPromptObtainedSid);
  const size_t at = output.find(asked);
  ASSERT_NE(at, std::string::npos) << output;
  EXPECT_NE(output.find(texts::advice_no_too_many(1), at), std::string::npos);
  EXPECT_NE(output.find(test_support::result_file_line(7, test_support::sample_entry(7)), at),
            std::string::npos);
}

// m typed by mistake: an empty line at its first question goes back to the
// lookup, which answers the next ID as before.
// The same typed full-width: m, and a line of full-width spaces alone.
TEST_F(SearchSessionTest, MissAtTheLookupPromptGoesBackOnAnEmptyLine) {
  write_file(dir_.path() / "config.txt", kExampleConfig);
  write_file(dir_.path() / "result.txt", test_support::sample_result_file());
  for (const std::string& typed : {std::string("m\n\n7\n"), utf8_to_cp932("ｍ\n　　\n７\n")}) {
    const test_support::ChildResult session =
        test_support::run_program(test_support::program_path(), dir_.path(), typed);
    EXPECT_TRUE(session.exited_with(0));
    const std::string& output = session.output;
    const size_t at = output.find(texts::kPromptAimedId);
    ASSERT_NE(at, std::string::npos) << output;
    EXPECT_EQ(output.find(texts::kMissIdHint, at), std::string::npos) << output.substr(at);
    EXPECT_EQ(output.find(texts::kPromptObtainedId, at), std::string::npos);
    EXPECT_NE(output.find(test_support::result_file_line(7, test_support::sample_entry(7)), at),
              std::string::npos)
        << output.substr(at);
  }
}

// f at the lookup prompt of a list made for second 0 and no No answer:
// the search walks the list's seconds and No limit over the century and
// answers in the dialogue, which goes on.
TEST_F(SearchSessionTest, FindAtTheLookupPromptTakesTheListsBounds) {
  write_file(dir_.path() / "config.txt", kExampleConfig);
  // An ID with an entry at second 0 and no No answer, and its first entry.
  search::SearchQuery q;
  q.upper_second = 0;
  q.no_count_limit = 0;
  q.timer0_values = {0xC79, 0xC7A};
  for (uint32_t tid = 0; tid < 65536; ++tid) q.tids.push_back(static_cast<uint16_t>(tid));
  const search::SearchResult all = search::run_search(test_support::example_parameters(), q);
  const auto with_entry =
      std::find_if(all.ids.begin(), all.ids.end(),
                   [](const search::IdEntries& id) { return !id.entries.empty(); });
  ASSERT_NE(with_entry, all.ids.end());
  const std::string tid = std::to_string(with_entry->tid);
  const std::string entry = result_line(with_entry->entries[0].when, 0);

  const test_support::ChildResult session = test_support::run_program(
      test_support::program_path(), dir_.path(), "Y\n0\n0\n0\nf " + tid + " 6\n7\n");
  EXPECT_TRUE(session.exited_with(0));
  const std::string& output = session.output;
  // As many found as at second 0 with no No answer (several more over every
  // second and No count 0-9).
  const size_t header = output.find(texts::find_id_header(
      with_entry->tid, 2, with_entry->entries_found, with_entry->entries.size()));
  const size_t six = output.find(utf8_to_cp932("ID 6: 両方のTimer0で同じIDになる組み合わせ "));
  ASSERT_NE(header, std::string::npos) << output;
  ASSERT_NE(six, std::string::npos);
  EXPECT_LT(header, six);
  const size_t shown = output.find("  " + entry + "  ", header);
  EXPECT_LT(shown, six) << output.substr(header);
  // Then the next lookup, as before.
  EXPECT_NE(output.find(test_support::result_file_line(7, ""), six), std::string::npos);
}

// Ctrl-C during a search that would run for hours (every key set over the
// century): the walk stops, what it found is written, and the tool ends with
// the interrupt's status.
TEST_F(SearchSessionTest, CtrlCStopsTheSearchAndKeepsWhatWasFound) {
  write_file(dir_.path() / "config.txt", kExampleConfig);
  int out[2], err[2];
  ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
  const std::string binary = test_support::program_path();
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    const int empty = open("/dev/null", O_RDONLY);
    dup2(empty, STDIN_FILENO);
    test_support::reset_signal_dispositions();
    test_support::exec_program(
        binary, dir_.path(),
        {"find", "5", "--keys", "A,B,Select,Start,Right,Left,Up,Down,R,L,X,Y", "--json"});
  }
  close(out[1]);
  close(err[1]);
  // The announcement's line end: the walk is about to start.
  std::string errors;
  const auto give_up = std::chrono::steady_clock::now() + test_support::kHangBound;
  while (errors.find('\n') == std::string::npos && std::chrono::steady_clock::now() < give_up) {
    pollfd ready{err[0], POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(err[0], buffer, sizeof buffer);
    if (got <= 0) break;
    errors.append(buffer, static_cast<size_t>(got));
  }
  ASSERT_NE(errors.find('\n'), std::string::npos) << "no announcement";
  kill(pid, SIGINT);
  const std::string output = test_support::read_all(out[0]);
  errors += test_support::read_all(err[0]);
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 130) << "status " << status;
  EXPECT_NE(output.find("\"stopped\": true,"), std::string::npos) << output;
  EXPECT_NE(output.find("{\"id\": 5,"), std::string::npos) << output;
  EXPECT_NE(errors.find(std::string(texts::kSearchStopped)), std::string::npos);
}

}  // namespace
}  // namespace tidlist
