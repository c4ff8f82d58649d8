/*
 * Runs interrupt handling in a child process, because the signal under test ends the process, and
 * judges it from the parent by exit code and by which files survive. Inside the child the order is
 * install, record a path, then raise. The last test raises no signal itself but lowers the file
 * size limit and expects a failed write.
 */
#include "src/interrupt.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/child_process.h"

namespace {

using tidlist::test_support::run_in_child;
using tidlist::test_support::TempDir;

class InterruptTest : public ::testing::Test {
 protected:
  std::string make_file(const char* name) {
    const std::string path = (dir_.path() / name).string();
    std::ofstream(path) << "partial";
    return path;
  }
  bool exists(const std::string& path) const { return std::filesystem::exists(path); }

  TempDir dir_;
};

TEST_F(InterruptTest, EachEndingSignalRemovesThePendingFile) {
  struct Case {
    int signal_number;
    int exit_code;
  };
  // SIGINT gives 128 + 2 = 130 and SIGHUP 128 + 1 = 129, but SIGTERM shares 130 instead of
  // following that pattern to 143. The child's fallback exit code 0 matches no case.
  for (const Case c : {Case{SIGINT, 130}, Case{SIGTERM, 130}, Case{SIGHUP, 129}}) {
    // Made again in each round, since a passing round deletes it.
    const std::string pending = make_file("result.txt.tmp");
    const auto result = run_in_child(false, "C", [&] {
      tidlist::install_interrupt_handling();
      tidlist::set_pending_file(pending.c_str());
      raise(c.signal_number);
      _exit(0);  // not reached
    });
    EXPECT_TRUE(result.exited_with(c.exit_code)) << "signal " << c.signal_number;
    EXPECT_FALSE(exists(pending)) << "signal " << c.signal_number;
  }
}

TEST_F(InterruptTest, OnlyTheLatestRecordedFileIsRemoved) {
  const std::string older = make_file("first.tmp");
  const std::string newer = make_file("second.tmp");
  const std::string unrelated = make_file("third.tmp");
  const auto result = run_in_child(false, "C", [&] {
    tidlist::install_interrupt_handling();
    tidlist::set_pending_file(older.c_str());
    tidlist::set_pending_file(newer.c_str());
    raise(SIGINT);
  });
  EXPECT_TRUE(result.exited_with(130));
  EXPECT_TRUE(exists(older));
  EXPECT_FALSE(exists(newer));
  EXPECT_TRUE(exists(unrelated));
}

TEST_F(InterruptTest, AClearedRecordLeavesFilesAlone) {
  const std::string renamed = make_file("result.txt");
  const auto result = run_in_child(false, "C", [&] {
    tidlist::install_interrupt_handling();
    tidlist::set_pending_file(renamed.c_str());
    tidlist::clear_pending_file();
    raise(SIGTERM);
  });
  EXPECT_TRUE(result.exited_with(130));
  EXPECT_TRUE(exists(renamed));
}

TEST_F(InterruptTest, APathTooLongToRecordClearsTheRecord) {
  const std::string earlier = make_file("earlier.tmp");
  // Longer than PATH_MAX on Linux, which is 4096.
  const std::string too_long(5000, 'x');
  const auto result = run_in_child(false, "C", [&] {
    tidlist::install_interrupt_handling();
    tidlist::set_pending_file(earlier.c_str());
    tidlist::set_pending_file(too_long.c_str());
    raise(SIGINT);
  });
  EXPECT_TRUE(result.exited_with(130));
  // The earlier path must not stay recorded once a newer one was refused.
  EXPECT_TRUE(exists(earlier));
}

TEST_F(InterruptTest, AFileSizeLimitMakesWritesFailInsteadOfKilling) {
  const std::string path = (dir_.path() / "big").string();
  const auto result = run_in_child(false, "C", [&] {
    tidlist::install_interrupt_handling();
    // Exceeding this limit raises SIGXFSZ, whose default action kills the process. Each exit code
    // below names a different outcome.
    const rlimit limit{1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) _exit(3);
    const std::string data(4000, 'x');
    const size_t written = std::fwrite(data.data(), 1, data.size(), file);
    // Stdio may hold data in its buffer, so the failure can first show here.
    const bool flushed = std::fflush(file) == 0;
    // Saved before fclose, which may change errno.
    const int error = errno;
    std::fclose(file);
    // The write stops at the limit and reports the reason.
    _exit(written == data.size() && flushed ? 4 : error == EFBIG ? 0 : 5);
  });
  EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
  EXPECT_EQ(std::filesystem::file_size(path), 1000u);
}

}  // namespace
