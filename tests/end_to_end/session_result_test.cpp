// A whole keyboard session of the built program, checked by content: the
// result.txt it writes must be the file that the plain reference walk gives for
// the parameters, Timer0 choice and range the session typed. The other
// end-to-end tests check the dialogue and the file's shape; this one catches a
// front end that hands the walk the wrong Timer0 values or the wrong range.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "src/reference/make_tid_list.h"
#include "src/results/result_file.h"
#include "tests/support/files.h"
#include "tests/support/parameters.h"
#include "tests/support/program.h"
#include "tests/support/shown_progress.h"
#include "tests/support/stdout_capture.h"

namespace {

namespace fs = std::filesystem;
using tidlist::test_support::capture_stdout;
using tidlist::test_support::program_path;
using tidlist::test_support::read_file;
using tidlist::test_support::run_program;
using tidlist::test_support::TempDir;

// The bytes of result.txt as the reference walk makes them for `params` over
// the creation dialogue's range 00-01-01 00:00:L .. 99-12-31 23:59:U.
std::string reference_file(const RNGLib::Parameters& params, uint32_t lower, uint32_t upper,
                           uint32_t no_count_limit, const fs::path& scratch) {
  const RNGLib::DateTimeRange range{{0, 1, 1, 0, 0, lower}, {99, 12, 31, 23, 59, upper}};
  tidlist::MakeTIDList builder(params, range, no_count_limit);
  tidlist::ResultTable table;
  capture_stdout([&] {
    tidlist::test_support::ShownProgress progress(0);
    table = builder(progress.sink());
  });
  const fs::path path = scratch / "reference.txt";
  EXPECT_EQ(tidlist::write_result_file(table, path.string()), 0);
  return read_file(path);
}

// The example console typed at the keyboard (its two Timer0 values differ),
// the drift question answered N, seconds 0 to 0, up to nine No presses. With N
// both walks use the frequent Timer0, so the walk ends early.
const char kSession[] =
    "2215f10\n0a\n1b\n2c\n3d\n4e\n5f\n60\nc79\nc7a\n8\n6\n"
    "N\n0\n0\n9\n";

TEST(SessionResultTest, DriftAnsweredNoWritesTheReferenceFileOfTheFrequentTimer0) {
  if (program_path().empty()) GTEST_SKIP() << "TIDLIST_BINARY is not set";
  TempDir dir;
  const auto result = run_program(program_path(), dir.path(), kSession);
  ASSERT_TRUE(result.exited_with(0)) << "status " << result.status;
  const std::string written = read_file(dir.path() / "result.txt");
  ASSERT_EQ(written.size(), 65536u * 48u);

  const RNGLib::Parameters params = tidlist::test_support::example_parameters_with_equal_timer0();
  TempDir scratch;
  // Compared as whole files; on a mismatch, name the first line that differs.
  const std::string expected = reference_file(params, 0, 0, 9, scratch.path());
  if (written != expected) {
    size_t at = 0;
    while (at < written.size() && written[at] == expected[at]) ++at;
    FAIL() << "result.txt differs from the reference from line " << at / 48 << " on";
  }
}

}  // namespace
