#include "src/results/result_file.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "src/console/front_end.h"
#include "src/platform/file_access.h"
#include "src/platform/interrupt.h"
#include "src/results/result_line.h"
#include "src/text/texts.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/result_files.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/text.h"

namespace tidlist {
namespace {

namespace fs = std::filesystem;

using test_support::read_file;
using test_support::repeated;
using test_support::sample_entry;
using test_support::write_file;

// A table whose entry t names t.
ResultTable numbered_table() {
  ResultTable table(kTidCount);
  for (unsigned tid = 0; tid < kTidCount; ++tid) table[tid] = sample_entry(tid);
  return table;
}

// Line `tid` of the file written from numbered_table(), without its line end.
std::string file_line(unsigned tid) {
  return test_support::result_file_line(tid, sample_entry(tid));
}

// The names in `dir`, sorted, a directory's with a '/' after it.
std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    names.push_back(entry.path().filename().string() + (entry.is_directory() ? "/" : ""));
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A fresh directory per test, removed afterwards.
class ResultFileTest : public testing::Test {
 protected:
  std::vector<std::string> entries() const { return dir_.entries(); }
  std::string result_path() const { return dir_.path() / kResultFileName; }

  test_support::TempDir dir_;
};

TEST_F(ResultFileTest, WritesFixedWidthLinesWithCrLf) {
  const ResultTable table = numbered_table();
  ASSERT_EQ(write_result_file(table, result_path()), 0);
  const std::string bytes = read_file(result_path());
  ASSERT_EQ(bytes.size(), 65536u * 48u);
  EXPECT_EQ(bytes.substr(0, 48), file_line(0) + "\r\n");
  EXPECT_EQ(bytes.substr(48, 48), file_line(1) + "\r\n");
  EXPECT_EQ(bytes.substr(65535u * 48u), file_line(65535) + "\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{kResultFileName});
}

TEST_F(ResultFileTest, NewFileHonoursTheUmask) {
  const mode_t old_mask = umask(022);
  ASSERT_EQ(write_result_file(numbered_table(), result_path()), 0);
  umask(old_mask);
  struct stat info;
  ASSERT_EQ(stat(result_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(ResultFileTest, ReplacesAnEarlierFileWhole) {
  write_file(result_path(), std::string(5000000, 'x'));
  ASSERT_EQ(write_result_file(numbered_table(), result_path()), 0);
  EXPECT_EQ(fs::file_size(result_path()), 65536u * 48u);
  EXPECT_EQ(read_result_line(result_path(), 65535), file_line(65535));
}

// A write that cannot be done, run in a child process: the error is returned
// and the directory holds what it held before.
struct FailureCase {
  const char* name;
  void (*prepare)(const fs::path& dir);  // in the test, before the write
  const char* target;                    // the path written, in the directory
  size_t table_size;
  long long file_size_limit;  // RLIMIT_FSIZE of the writer, when 0 or more
  int error;
  std::vector<std::string> after;  // listing() of the directory after
  bool binds_only_non_root = false;
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class WriteFailureTest : public ResultFileTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(WriteFailureTest, ReturnsTheErrorAndLeavesNoNewFile) {
  const FailureCase& c = GetParam();
  if (c.binds_only_non_root && geteuid() == 0) {
    GTEST_SKIP() << "permissions do not bind the superuser";
  }
  c.prepare(dir_.path());
  const ResultTable table =
      c.table_size == kTidCount ? numbered_table() : ResultTable(c.table_size);
  const std::string path = dir_.path() / c.target;
  const std::optional<int> returned = test_support::exit_code_within(std::chrono::seconds(60), [&] {
    std::signal(SIGXFSZ, SIG_IGN);
    test_support::limit_resource(RLIMIT_FSIZE, c.file_size_limit);
    return write_result_file(table, path);
  });
  ASSERT_TRUE(returned.has_value()) << "the writer did not end";
  EXPECT_EQ(*returned, c.error) << std::strerror(*returned);
  EXPECT_EQ(listing(dir_.path()), c.after);
}

void no_preparation(const fs::path&) {}

const FailureCase kFailureCases[] = {
    {"table_of_the_wrong_size", no_preparation, kResultFileName, kTidCount - 1, -1, EINVAL, {}},
    {"missing_directory", no_preparation, "absent/result.txt", kTidCount, -1, ENOENT, {}},
    // The new file cannot take the name of a directory.
    {"directory_in_the_way",
     [](const fs::path& dir) { fs::create_directory(dir / kResultFileName); },
     kResultFileName,
     kTidCount,
     -1,
     EISDIR,
     {"result.txt/"}},
    {"unwritable_directory",
     [](const fs::path& dir) {
       fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
     },
     kResultFileName,
     kTidCount,
     -1,
     EACCES,
     {},
     true},
    // The writing fails part way.
    {"file_size_limit", no_preparation, kResultFileName, kTidCount, 100000, EFBIG, {}},
};

INSTANTIATE_TEST_SUITE_P(Failures, WriteFailureTest, testing::ValuesIn(kFailureCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A system call that fails with `error`; with `flag`, only calls with that
// bit in their argument `argument`.
struct Refusal {
  long system_call;
  int error;
  unsigned argument = 0;
  uint32_t flag = 0;
};

const Refusal kNoUnnamedFiles{SYS_openat, EOPNOTSUPP, 2, test_support::kTmpfileFlag};

// System calls that fail in a child process while it writes the file over an
// earlier one.
struct RefusalCase {
  const char* name;
  std::vector<Refusal> refusals;
  int expected_return;
  bool replaced;  // whether the new file then stands in place of the earlier one
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class SystemRefusalTest : public ResultFileTest, public testing::WithParamInterface<RefusalCase> {};

TEST_P(SystemRefusalTest, WritesAnotherWayOrFailsLeavingTheEarlierFile) {
  const RefusalCase& c = GetParam();
  const std::string earlier = "an earlier result.txt\r\n";
  write_file(result_path(), earlier);
  const ResultTable table = numbered_table();
  const std::optional<int> returned = test_support::exit_code_within(std::chrono::seconds(60), [&] {
    umask(022);
    for (const Refusal& refusal : c.refusals) {
      if (!test_support::fail_system_call(refusal.system_call, refusal.error, refusal.argument,
                                          refusal.flag)) {
        return 255;
      }
    }
    return write_result_file(table, result_path());
  });
  ASSERT_TRUE(returned.has_value()) << "the writer did not end";
  if (*returned == 255) GTEST_SKIP() << "no seccomp filters here";
  EXPECT_EQ(*returned, c.expected_return) << std::strerror(*returned);
  EXPECT_EQ(entries(), std::vector<std::string>{kResultFileName});
  if (c.replaced) {
    const std::string bytes = read_file(result_path());
    ASSERT_EQ(bytes.size(), 65536u * 48u);
    EXPECT_EQ(bytes.substr(65535u * 48u), file_line(65535) + "\r\n");
    struct stat info;
    ASSERT_EQ(stat(result_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
  } else {
    EXPECT_EQ(read_file(result_path()), earlier);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, SystemRefusalTest,
    testing::Values(
        // No O_TMPFILE: the file is written under a temporary name instead.
        RefusalCase{"no_unnamed_files", {kNoUnnamedFiles}, 0, true},
        RefusalCase{"no_unnamed_files_old_kernel",
                    {{SYS_openat, EISDIR, 2, test_support::kTmpfileFlag}},
                    0,
                    true},
        RefusalCase{"no_unnamed_files_einval",
                    {{SYS_openat, EINVAL, 2, test_support::kTmpfileFlag}},
                    0,
                    true},
        // Neither /proc nor the empty-path form can name the unnamed file.
        RefusalCase{"unnamed_file_cannot_be_linked", {{SYS_linkat, ENOENT}}, 0, true},
        RefusalCase{"link_fails", {{SYS_linkat, EMLINK}}, EMLINK, false},
        // The data must be on the disk before the file takes the name.
        RefusalCase{"data_not_synced", {{SYS_fdatasync, EIO}}, EIO, false},
        // Written under a temporary name, that file is removed.
        RefusalCase{"no_unnamed_files_and_data_not_synced",
                    {kNoUnnamedFiles, {SYS_fdatasync, EIO}},
                    EIO,
                    false},
        // The directory is synced after the name changes: a failure is
        // reported, a file system that cannot sync directories is not one.
        RefusalCase{"directory_not_synced", {{SYS_fsync, EIO}}, EIO, true},
        RefusalCase{"directory_sync_unsupported", {{SYS_fsync, EINVAL}}, 0, true},
        // The umask is read by the kernel, never changed by the tool.
        RefusalCase{"umask_never_called", {{SYS_umask, EPERM}}, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A writer killed at random moments leaves, once the next start has cleared
// what the kill left (a temporary file the kill came too early to remove),
// either the earlier file or the complete new one, and nothing else; with and
// without unnamed files.
TEST_F(ResultFileTest, AKillAtAnyMomentLeavesTheEarlierFileOrTheNewOne) {
  const std::string earlier = "an earlier result.txt\r\n";
  const ResultTable table = numbered_table();
  bool named = false;
  const auto run_child = [&] {
    const pid_t child = fork();
    if (child == 0) {
      tidlist::install_interrupt_handling();
      if (named && !test_support::fail_unnamed_files(EOPNOTSUPP)) _exit(255);
      _exit(write_result_file(table, result_path()));
    }
    return child;
  };
  // How long one write takes here, to spread the kills over it.
  write_file(result_path(), earlier);
  const auto started = std::chrono::steady_clock::now();
  int status = 0;
  waitpid(run_child(), &status, 0);
  const auto write_time =
      std::max<std::chrono::microseconds>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - started),
                                          std::chrono::microseconds(200));
  std::mt19937 random(2024);
  std::uniform_int_distribution<long> delay(0, write_time.count() * 3 / 2);
  int earlier_left = 0;
  int replaced = 0;
  int temporary_left = 0;
  for (int run = 0; run < 40; ++run) {
    named = run % 2 == 1;
    write_file(result_path(), earlier);
    const pid_t child = run_child();
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 255) GTEST_SKIP() << "no seccomp filters";
    if (entries().size() > 1) ++temporary_left;
    remove_stale_temporary_files(result_path());
    ASSERT_EQ(entries(), std::vector<std::string>{kResultFileName}) << "run " << run;
    const std::string bytes = read_file(result_path());
    if (bytes == earlier) {
      ++earlier_left;
    } else {
      ASSERT_EQ(bytes.size(), 65536u * 48u) << "run " << run;
      ASSERT_EQ(bytes.substr(65535u * 48u), file_line(65535) + "\r\n") << "run " << run;
      ++replaced;
    }
  }
  RecordProperty("earlier_file_left", earlier_left);
  RecordProperty("replaced", replaced);
  RecordProperty("temporary_file_left", temporary_left);
}

// A folder that may be written and searched but not listed (mode 0300), as
// an unprivileged user meets it: the folder cannot be opened for its sync
// after the rename, which is left out, and the write succeeds.
TEST_F(ResultFileTest, WritesIntoAFolderThatCannotBeListed) {
  constexpr uid_t kNobody = 65534;
  if (chown(dir_.path().c_str(), kNobody, kNobody) != 0) GTEST_SKIP() << "cannot chown here";
  fs::permissions(dir_.path(), fs::perms::owner_write | fs::perms::owner_exec);
  const ResultTable table = numbered_table();
  const std::optional<int> returned = test_support::exit_code_within(std::chrono::seconds(30), [&] {
    if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) return 254;
    if (open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY) >= 0) return 253;
    return write_result_file(table, result_path());
  });
  ASSERT_TRUE(returned.has_value());
  if (*returned == 254) GTEST_SKIP() << "no change of user here";
  ASSERT_NE(*returned, 253) << "the folder can be listed after all";
  EXPECT_EQ(*returned, 0) << std::strerror(*returned);
  fs::permissions(dir_.path(), fs::perms::owner_all);
  EXPECT_EQ(entries(), std::vector<std::string>{kResultFileName});
  EXPECT_EQ(fs::file_size(result_path()), 65536u * 48u);
}

// What check_replaceable() finds where nothing more than the folder and the
// name are wrong.
TEST_F(ResultFileTest, TheCheckBeforeTheWalkTellsWhatStandsInTheWay) {
  EXPECT_EQ(check_replaceable(result_path(), kResultFileBytes), 0);
  write_file(result_path(), "an earlier result.txt\r\n");
  EXPECT_EQ(check_replaceable(result_path(), kResultFileBytes), 0);
  fs::remove(result_path());
  fs::create_directory(result_path());
  EXPECT_EQ(check_replaceable(result_path(), kResultFileBytes), EISDIR);
  EXPECT_EQ(check_replaceable((dir_.path() / "missing" / kResultFileName).string(), 1), ENOENT);
  // More than any file system here holds.
  EXPECT_EQ(check_replaceable((dir_.path() / "other.txt").string(), ~uint64_t{0} / 2), ENOSPC);
  // Nothing is left of the temporary file tried.
  EXPECT_EQ(listing(dir_.path()), std::vector<std::string>{"result.txt/"});
}

// The decision of the room check from a file system's counts: the superuser
// may use the blocks kept back for it, everyone else only the rest, so a
// file system whose free blocks are all kept back holds nothing of a user's.
TEST(RoomCheckTest, TheSuperuserAloneUsesTheReservedBlocks) {
  struct statvfs counts {};
  counts.f_bfree = 1000;  // free, those kept for the superuser among them
  counts.f_bavail = 100;  // free to everyone else
  counts.f_frsize = 4096;
  counts.f_blocks = 50000;
  const FreeBlocks room = free_blocks_of(counts);
  EXPECT_EQ(room.for_superuser, 1000u);
  EXPECT_EQ(room.for_others, 100u);
  EXPECT_EQ(room.block_bytes, 4096u);
  EXPECT_EQ(room.total, 50000u);
  struct Case {
    uint64_t bytes;
    bool privileged;
    bool fits;
  };
  for (const Case& c : {Case{100 * 4096, false, true}, Case{100 * 4096 + 1, false, false},
                        Case{kResultFileBytes, false, false}, Case{kResultFileBytes, true, true},
                        Case{1000 * 4096, true, true}, Case{1000 * 4096 + 1, true, false},
                        Case{0, false, true}, Case{~uint64_t{0}, true, false}}) {
    EXPECT_EQ(has_room(room, c.privileged, c.bytes), c.fits)
        << c.bytes << " bytes, " << (c.privileged ? "superuser" : "user");
  }
  // A file system that keeps no count holds anything, as far as can be told.
  FreeBlocks uncounted = room;
  uncounted.total = 0;
  uncounted.for_superuser = uncounted.for_others = 0;
  EXPECT_TRUE(has_room(uncounted, false, kResultFileBytes));
  // Nothing free to users at all: even one byte does not fit.
  FreeBlocks reserved_only = room;
  reserved_only.for_others = 0;
  EXPECT_FALSE(has_room(reserved_only, false, 1));
  EXPECT_TRUE(has_room(reserved_only, true, 1));
}

// Runs output_result in `dir`, the working directory it writes to.
bool output_result_in(const fs::path& dir, const ResultTable& table, std::string& console) {
  const test_support::WorkingDirectory working_directory(dir);
  bool written = false;
  console = test_support::capture_stdout([&] { written = output_result(table); });
  return written;
}

TEST_F(ResultFileTest, OutputResultAnnouncesAndWritesInTheWorkingDirectory) {
  std::string console;
  EXPECT_TRUE(output_result_in(dir_.path(), numbered_table(), console));
  EXPECT_EQ(console, std::string(texts::kWritingFile) + "\n");
  EXPECT_EQ(fs::file_size(result_path()), 65536u * 48u);
}

TEST_F(ResultFileTest, OutputResultReportsAFailure) {
  fs::create_directory(result_path());
  std::string console;
  EXPECT_FALSE(output_result_in(dir_.path(), numbered_table(), console));
  EXPECT_EQ(console, test_support::utf8_to_cp932(
                         "ファイルに書き出します\nresult.txtを書き込めませんでした(") +
                         std::strerror(EISDIR) + ")\n");
  EXPECT_EQ(entries(), std::vector<std::string>{kResultFileName});
}

TEST_F(ResultFileTest, ReadsLinesOfAWrittenFile) {
  ASSERT_EQ(write_result_file(numbered_table(), result_path()), 0);
  for (unsigned tid : {0u, 1u, 12345u, 65534u, 65535u}) {
    EXPECT_EQ(read_result_line(result_path(), tid), file_line(tid)) << tid;
  }
  for (uint64_t tid : {uint64_t{65536}, uint64_t{4294967295u}, uint64_t{1} << 60, ~uint64_t{0}}) {
    EXPECT_EQ(read_result_line(result_path(), tid), "") << tid;
  }
}

// A sound file with line `tid` (its 48 bytes) replaced by `line`.
std::string with_line(unsigned tid, const std::string& line) {
  std::string bytes = test_support::sample_result_file();
  bytes.replace(size_t{tid} * 48, 48, line);
  return bytes;
}

// A sound file with byte `at` of line `tid` set to `byte`.
std::string with_byte(unsigned tid, size_t at, char byte) {
  std::string bytes = test_support::sample_result_file();
  bytes[size_t{tid} * 48 + at] = byte;
  return bytes;
}

const std::string kSoundLine7 = file_line(7) + "\r\n";

// Line `tid` of a file made of `bytes`: what check_result_file_line() finds,
// and what read_result_line() gives for it.
// The file is made when the case runs: a table of whole files built at start would cost every
// process of this program its time, whichever test it runs.
struct LineCase {
  const char* name;
  std::function<std::string()> bytes;
  unsigned tid;
  LineDamage damage;
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class LineCheckTest : public ResultFileTest, public testing::WithParamInterface<LineCase> {};

TEST_P(LineCheckTest, ReadsOnlyASoundLine) {
  const LineCase& c = GetParam();
  const std::string bytes = c.bytes();
  write_file(result_path(), bytes);
  const std::string line = bytes.substr(size_t{c.tid} * 48, 48);
  EXPECT_EQ(check_result_file_line(line, c.tid), c.damage);
  EXPECT_EQ(read_result_line(result_path(), c.tid),
            c.damage == LineDamage::kNone ? line.substr(0, 46) : "");
}

const std::string kNoEntryLine = test_support::result_file_line(
    7, test_support::utf8_to_cp932("該当なし") + std::string(31, ' '));

INSTANTIATE_TEST_SUITE_P(
    Lines, LineCheckTest,
    testing::Values(
        LineCase{"sound", [] { return with_line(7, kSoundLine7); }, 7, LineDamage::kNone},
        LineCase{"no_entry_line", [] { return with_line(7, kNoEntryLine + "\r\n"); }, 7,
                 LineDamage::kNone},
        LineCase{"last_line", [] { return test_support::sample_result_file(); }, 65535,
                 LineDamage::kNone},
        LineCase{"number_of_another_line", [] { return with_line(7, file_line(8) + "\r\n"); }, 7,
                 LineDamage::kNumber},
        LineCase{"no_comma", [] { return with_byte(7, 5, ';'); }, 7, LineDamage::kNumber},
        LineCase{"digit_of_the_entry_not_a_digit", [] { return with_byte(7, 8, 'x'); }, 7,
                 LineDamage::kEntry},
        LineCase{"text_of_the_entry_changed", [] { return with_byte(7, 10, '\x83'); }, 7,
                 LineDamage::kEntry},
        LineCase{"control_byte_in_the_entry", [] { return with_byte(7, 20, '\x1B'); }, 7,
                 LineDamage::kEntry},
        LineCase{"nul_in_the_entry", [] { return with_byte(7, 30, '\0'); }, 7, LineDamage::kEntry},
        LineCase{"no_entry_line_changed",
                 [] { return with_line(7, kNoEntryLine.substr(0, 45) + "x\r\n"); }, 7,
                 LineDamage::kEntry},
        LineCase{"lone_line_feed", [] { return with_byte(7, 46, ' '); }, 7, LineDamage::kLineEnd},
        LineCase{"lone_carriage_return", [] { return with_byte(7, 47, ' '); }, 7,
                 LineDamage::kLineEnd},
        LineCase{"zeros", [] { return std::string(kResultFileBytes, '\0'); }, 0,
                 LineDamage::kNumber},
        LineCase{"beyond_the_end", [] { return test_support::sample_result_file().substr(0, 480); },
                 10, LineDamage::kUnreadable},
        LineCase{"cut_short", [] { return test_support::sample_result_file().substr(0, 490); }, 10,
                 LineDamage::kUnreadable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResultFileTest, RandomBytesGiveNoLine) {
  std::mt19937 random(12345);
  std::string bytes(65536 * 48, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  write_file(result_path(), bytes);
  for (unsigned tid : {0u, 1u, 777u, 65535u}) {
    EXPECT_EQ(read_result_line(result_path(), tid), "") << tid;
  }
  EXPECT_EQ(read_result_line(result_path(), 65536), "");
  EXPECT_EQ(read_result_line(result_path(), 4294967295u), "");
}

TEST_F(ResultFileTest, ANumberAboveTheLastIdIsNoLine) {
  EXPECT_EQ(check_result_file_line("65536, " + file_line(0).substr(7) + "\r\n", 65536),
            LineDamage::kNumber);
}

// check_result_file() on whole files: the first line that is not sound.
struct FileCheckCase {
  const char* name;
  std::function<void(const std::string& path)> make;  // makes the file at `path`
  ResultFileProbe::State state;
  unsigned damaged_tid = 0;
  LineDamage damage = LineDamage::kNone;
};

void PrintTo(const FileCheckCase& c, std::ostream* out) { *out << c.name; }

class FileCheckTest : public ResultFileTest, public testing::WithParamInterface<FileCheckCase> {};

TEST_P(FileCheckTest, FindsTheFirstDamagedLine) {
  const FileCheckCase& c = GetParam();
  c.make(result_path());
  const ResultFileProbe probe = check_result_file(result_path());
  EXPECT_EQ(probe.state, c.state);
  EXPECT_EQ(probe.damaged_tid, c.damaged_tid);
  EXPECT_EQ(probe.damage, c.damage);
}

// A table of the tool's own entries: result lines of every field's extremes
// and the no-entry line.
ResultTable tool_table() {
  ResultTable table(kTidCount);
  for (unsigned tid = 0; tid < kTidCount; ++tid) {
    const uint32_t pick = tid % 3;
    const RNGLib::DateTime when{pick * 49, 1 + pick * 5, 1 + pick * 15,
                                pick * 11, pick * 29,    pick * 49};
    table[tid] = tid % 1000 == 999 ? no_entry_line() : result_line(when, tid % 10);
  }
  return table;
}

// `make` of a file holding `bytes`.
std::function<void(const std::string&)> holding(std::function<std::string()> bytes) {
  return [bytes](const std::string& path) { write_file(path, bytes()); };
}

using State = ResultFileProbe::State;

INSTANTIATE_TEST_SUITE_P(
    Files, FileCheckTest,
    testing::Values(
        FileCheckCase{
            "written_by_the_tool",
            [](const std::string& path) { ASSERT_EQ(write_result_file(tool_table(), path), 0); },
            State::kComplete},
        FileCheckCase{"sample", holding(test_support::sample_result_file), State::kComplete},
        FileCheckCase{"zeros", holding([] { return std::string(kResultFileBytes, '\0'); }),
                      State::kDamaged, 0, LineDamage::kNumber},
        FileCheckCase{"spaces", holding([] { return std::string(kResultFileBytes, ' '); }),
                      State::kDamaged, 0, LineDamage::kNumber},
        FileCheckCase{"last_line_end", holding([] { return with_byte(65535, 46, '\n'); }),
                      State::kDamaged, 65535, LineDamage::kLineEnd},
        // The first line of the second piece read.
        FileCheckCase{"line_4096", holding([] { return with_byte(4096, 12, '?'); }),
                      State::kDamaged, 4096, LineDamage::kEntry},
        FileCheckCase{"two_lines_swapped", holding([] {
                        std::string bytes = test_support::sample_result_file();
                        std::swap_ranges(bytes.begin() + 100 * 48, bytes.begin() + 101 * 48,
                                         bytes.begin() + 101 * 48);
                        return bytes;
                      }),
                      State::kDamaged, 100, LineDamage::kNumber},
        FileCheckCase{"wrong_size", holding([] { return std::string(48, 'x'); }),
                      State::kWrongSize},
        FileCheckCase{"missing", [](const std::string&) {}, State::kMissing}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResultFileTest, MissingFileOrDirectoryReadsEmpty) {
  EXPECT_EQ(read_result_line(result_path(), 0), "");
  fs::create_directory(result_path());
  EXPECT_EQ(read_result_line(result_path(), 0), "");
}

// The probe and the lookup run in a child process with a time limit, so an
// open that waits on a FIFO fails the test instead of hanging it.
TEST_F(ResultFileTest, AFifoIsNeitherWaitedOnNorRead) {
  ASSERT_EQ(mkfifo(result_path().c_str(), 0600), 0);
  const std::string path = result_path();
  const std::optional<int> outcome = test_support::exit_code_within(std::chrono::seconds(20), [&] {
    const bool not_regular = probe_result_file(path).state == ResultFileProbe::State::kNotRegular;
    return not_regular && read_result_line(path, 0).empty() ? 0 : 1;
  });
  ASSERT_TRUE(outcome.has_value()) << "the probe or the lookup waited on the FIFO";
  EXPECT_EQ(*outcome, 0);
}

struct ProbeCase {
  const char* name;
  std::function<void(const fs::path& path)> make;  // makes the file at `path`
  ResultFileProbe::State state;
  uint64_t size = 0;
  int error = 0;
};

// Names the case in test listings.
void PrintTo(const ProbeCase& c, std::ostream* out) { *out << c.name; }

class ProbeTest : public ResultFileTest, public testing::WithParamInterface<ProbeCase> {};

TEST_P(ProbeTest, TellsACompleteFileFromEveryOther) {
  const ProbeCase& c = GetParam();
  c.make(result_path());
  const ResultFileProbe probe = probe_result_file(result_path());
  EXPECT_EQ(probe.state, c.state);
  EXPECT_EQ(probe.complete(), c.state == ResultFileProbe::State::kComplete);
  EXPECT_EQ(probe.size, c.size);
  EXPECT_EQ(probe.error, c.error);
}

void make_sized(const fs::path& path, uint64_t size) {
  write_file(path, std::string(static_cast<size_t>(size), 'x'));
}

INSTANTIATE_TEST_SUITE_P(
    Files, ProbeTest,
    testing::Values(
        ProbeCase{"missing", [](const fs::path&) {}, State::kMissing},
        ProbeCase{"written", [](const fs::path& p) { write_result_file(numbered_table(), p); },
                  State::kComplete, kResultFileBytes},
        // Only the size counts here; check_result_file() reads the lines.
        ProbeCase{"right_size_any_bytes", [](const fs::path& p) { make_sized(p, 3145728); },
                  State::kComplete, 3145728},
        ProbeCase{"empty", [](const fs::path& p) { make_sized(p, 0); }, State::kWrongSize, 0},
        ProbeCase{"one_line", [](const fs::path& p) { make_sized(p, 48); }, State::kWrongSize, 48},
        ProbeCase{"one_byte_short", [](const fs::path& p) { make_sized(p, 3145727); },
                  State::kWrongSize, 3145727},
        ProbeCase{"one_byte_long", [](const fs::path& p) { make_sized(p, 3145729); },
                  State::kWrongSize, 3145729},
        ProbeCase{"symlink_to_a_complete_file",
                  [](const fs::path& p) {
                    make_sized(p.parent_path() / "elsewhere", 3145728);
                    fs::create_symlink("elsewhere", p);
                  },
                  State::kComplete, 3145728},
        ProbeCase{"dangling_symlink", [](const fs::path& p) { fs::create_symlink("absent", p); },
                  State::kMissing},
        // A FIFO is probed in AFifoIsNeitherWaitedOnNorRead, under a time limit.
        ProbeCase{"directory", [](const fs::path& p) { fs::create_directory(p); },
                  State::kNotRegular},
        ProbeCase{"device", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); },
                  State::kNotRegular},
        ProbeCase{"symlink_loop", [](const fs::path& p) { fs::create_symlink(p.filename(), p); },
                  State::kOpenFailed, 0, ELOOP}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResultFileTest, ProbeOfAnUnreadableFileGivesTheReason) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  make_sized(result_path(), kResultFileBytes);
  fs::permissions(result_path(), fs::perms::none);
  const ResultFileProbe probe = probe_result_file(result_path());
  EXPECT_EQ(probe.state, State::kOpenFailed);
  EXPECT_EQ(probe.error, EACCES);
}

}  // namespace
}  // namespace tidlist
