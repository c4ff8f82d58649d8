// The built program under faults it must survive: a file-size limit that
// stops result.txt from being written, closed standard streams, result.txt and
// config.txt files of every wrong kind (damaged, cut short, too long, a
// directory, a FIFO, a device, endless), and keyboard answers of any length,
// with the memory the program may take limited.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "src/console/front_end.h"
#include "src/platform/file_access.h"
#include "src/results/list_record.h"
#include "src/text/texts.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/result_files.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tidlist::test_support::ChildResult;
using tidlist::test_support::program_path;
using tidlist::test_support::ProgramSetup;
using tidlist::test_support::read_file;
using tidlist::test_support::run_program;
using tidlist::test_support::sample_result_file;
using tidlist::test_support::TempDir;
using tidlist::test_support::TerminalSession;
using tidlist::test_support::utf8_to_cp932;
using tidlist::test_support::write_file;
namespace texts = tidlist::texts;

constexpr uint64_t kResultFileBytes = 65536 * 48;

// The address space the program may take where a bounded read matters: far
// above what the dialogue needs, far below a file or an answer read whole.
// (The walk's threads are not run under it: each thread's stack and memory
// arena reserve more address space than they use.)
constexpr long long kMemoryLimit = 200LL << 20;
// AddressSanitizer reserves terabytes of shadow address space at start.
constexpr bool kMemoryLimitApplies = !tidlist::test_support::kUnderAddressSanitizer;

// A first run typed in full: parameters with equal Timer0 values (so the walk
// ends early), seconds 0 to 0 and up to nine No presses; then the input ends.
const char kFirstRunInput[] =
    "2215f10\n0\n9\nbf\n12\n34\n56\n5f\nc79\nc79\n8\n6\n"
    "N\n0\n0\n9\n";

size_t count_of(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Each text as a message: followed by its line end.
std::string messages(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (const std::string_view part : parts) out.append(part).append("\n");
  return out;
}

// The console text up to the first keyboard prompt of a pass that creates result.txt.
const std::string kStart = messages({texts::kAbout});
const std::string kPass = messages({texts::kReadingResult});
const std::string kCreate =
    messages({texts::kResultReadFailed, texts::kCreatingResult, texts::kReadingConfig});
const std::string kNoConfig = messages({texts::kConfigReadFailed, texts::kEnterFromKeyboard});
const std::string kLookup =
    messages({texts::kResultReadOk, texts::kLookupMode}) + std::string(texts::kLookupPrompt);
// The end of a run whose input ended at `prompt`.
std::string ended_at(std::string_view prompt) { return std::string(prompt) + "\n"; }

// A config.txt whose two Timer0 values differ, so the drift question follows
// its echo; config_echo() is what the program prints for it.
const char kGoodConfig[] = "60 c7a c79 x 6 8 00-09-bf-12-34-56 5 2215F10\n";
std::string config_echo() {
  return messages({texts::kConfigReadOk, texts::kCurrentParameters}) +
         utf8_to_cp932(
             "nazo : 02215f10\nMACアドレス : 00-09-bf-12-34-56\nVCount : 60\n"
             "よく出るTimer0 : c79\nタイマーずれのTimer0 : c7a\nFrame : 8\nGxStat : 6\n\n");
}

std::string random_bytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

// 65536 lines of `line_bytes` bytes each, CR LF included.
std::string repeated_lines(size_t line_bytes) {
  return tidlist::test_support::repeated(std::string(line_bytes - 2, 'x') + "\r\n", 65536);
}

// What a complete result.txt written by the program looks like.
void expect_written_result_file(const fs::path& path) {
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
  const std::string bytes = read_file(path);
  ASSERT_EQ(bytes.size(), kResultFileBytes);
  EXPECT_EQ(bytes.substr(0, 7), "00000, ");
  EXPECT_EQ(bytes.substr(65535 * 48, 7), "65535, ");
  EXPECT_EQ(bytes.substr(65535 * 48 + 46), "\r\n");
}

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (program_path().empty()) GTEST_SKIP() << "TIDLIST_BINARY is not set";
  }
  void write_result_file(const std::string& bytes) {
    write_file(dir_.path() / "result.txt", bytes);
  }

  // Runs the program on `input`, bounded in time and, where it can be, in memory.
  ChildResult run_in_limited_memory(const std::string& input) {
    ProgramSetup setup;
    setup.timeout = 30s;
    if (kMemoryLimitApplies) {
      setup.address_space_limit = kMemoryLimit;
    } else {
      std::printf("note: no %lld MB address-space limit under AddressSanitizer\n",
                  kMemoryLimit >> 20);
    }
    return run_program(program_path(), dir_.path(), input, setup);
  }

  TempDir dir_;
};

// The file-size limit is met only by the write after the walk: the list is
// kept, the tool offers to write it again, and the end of input there ends it
// with the status of a list never written.
TEST_F(FaultTest, AFileSizeLimitIsReportedAndLeavesNoFile) {
  const std::string failed_prefix = utf8_to_cp932("result.txtを書き込めませんでした(");
  for (const long long limit :
       {0LL, 4096LL, 1000000LL, static_cast<long long>(kResultFileBytes) - 1}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const auto result = run_program(program_path(), dir_.path(), kFirstRunInput, limit);
    EXPECT_TRUE(result.exited_with(tidlist::kNotWrittenStatus)) << "status " << result.status;
    const std::string& out = result.output;
    const size_t writing = out.find(std::string(texts::kWritingFile) + "\n");
    ASSERT_NE(writing, std::string::npos);
    const size_t failed = out.find(failed_prefix, writing);
    ASSERT_NE(failed, std::string::npos) << out.substr(writing);
    const size_t reason_end = out.find(")\n", failed);
    ASSERT_NE(reason_end, std::string::npos);
    EXPECT_GT(reason_end, failed + failed_prefix.size()) << "no reason given";
    EXPECT_EQ(out.find(texts::kCreatedResult), std::string::npos);
    EXPECT_EQ(out.substr(reason_end + 2), ended_at(texts::kRetryWritePrompt));
    EXPECT_TRUE(dir_.entries().empty());
  }
}

TEST_F(FaultTest, ALimitOfTheWholeFileIsEnough) {
  const auto result = run_program(program_path(), dir_.path(), kFirstRunInput, kResultFileBytes);
  EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
  EXPECT_NE(result.output.find(texts::kCreatedResult), std::string::npos);
  EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"result.txt", "result_params.txt"}));
  EXPECT_EQ(std::filesystem::file_size(dir_.path() / "result.txt"), kResultFileBytes);
}

// A closed standard descriptor is /dev/null to the program: a closed keyboard
// is the end of input, and no file the program opens takes the descriptor's
// place (the probe of result.txt used to become the keyboard and spin).
TEST_F(FaultTest, ClosedStandardDescriptorsAreNoHarm) {
  struct Case {
    const char* name;
    int closed;
    bool result_file_there;
    std::string input;
    std::string output;  // all of it
  };
  const Case cases[] = {
      {"keyboard closed, result.txt there", STDIN_FILENO, true, "",
       kStart + kPass + ended_at(kLookup)},
      {"keyboard closed, first run", STDIN_FILENO, false, "",
       kStart + kPass + kCreate + kNoConfig + ended_at(texts::kPromptNazo)},
      {"console closed, first run", STDOUT_FILENO, false, kFirstRunInput, ""},
      {"console closed, lookup", STDOUT_FILENO, true, "0\n1\n", ""},
      {"error stream closed, lookup", STDERR_FILENO, true, "0\n",
       kStart + kPass + kLookup + "\n" + sample_result_file().substr(0, 46) + "\n\n\n" + kPass +
           ended_at(kLookup)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dir_.clear();
    if (c.result_file_there) write_result_file(sample_result_file());
    ProgramSetup setup;
    setup.closed_descriptor = c.closed;
    setup.timeout = 30s;
    const ChildResult result = run_program(program_path(), dir_.path(), c.input, setup);
    EXPECT_FALSE(result.timed_out);
    EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
    EXPECT_EQ(result.output, c.output);
    // A list made here comes with its record.
    EXPECT_EQ(dir_.entries(),
              (c.result_file_there ? std::vector<std::string>{"result.txt"}
               : !c.input.empty()  ? std::vector<std::string>{"result.txt", "result_params.txt"}
                                   : std::vector<std::string>{}));
    if (c.result_file_there) {
      EXPECT_EQ(read_file(dir_.path() / "result.txt"), sample_result_file());
    } else if (!c.input.empty()) {
      expect_written_result_file(dir_.path() / "result.txt");
    }
  }
}

// Which of the descriptors 0, 1, 2 are closed before the call.
class ClosedDescriptorsTest : public testing::TestWithParam<std::vector<int>> {};

TEST_P(ClosedDescriptorsTest, AreOpenedOnDevNullAndTheOthersKept) {
  const std::vector<int> closed = GetParam();
  // In a child process, which may close its standard descriptors freely.
  const std::optional<int> outcome = tidlist::test_support::exit_code_within(10s, [&] {
    struct stat before[3];
    for (int fd = 0; fd < 3; ++fd) {
      if (fstat(fd, &before[fd]) != 0) return 10 + fd;  // the test's own were open
    }
    for (const int fd : closed) close(fd);
    tidlist::open_closed_standard_descriptors();
    struct stat null_device;
    if (stat("/dev/null", &null_device) != 0) return 20;
    for (int fd = 0; fd < 3; ++fd) {
      struct stat now;
      if (fstat(fd, &now) != 0) return 30 + fd;
      const bool was_closed = std::find(closed.begin(), closed.end(), fd) != closed.end();
      const struct stat& expected = was_closed ? null_device : before[fd];
      if (now.st_dev != expected.st_dev || now.st_ino != expected.st_ino) return 40 + fd;
    }
    char byte;
    if (std::find(closed.begin(), closed.end(), 0) != closed.end() && read(0, &byte, 1) != 0) {
      return 50;  // a closed keyboard reads as the end of input
    }
    if (std::find(closed.begin(), closed.end(), 1) != closed.end() && write(1, "x", 1) != 1) {
      return 51;
    }
    // A file opened now no longer takes a standard descriptor's place.
    const int next = open("/dev/null", O_RDONLY);
    return next > 2 ? 0 : 60;
  });
  ASSERT_TRUE(outcome.has_value());
  EXPECT_EQ(*outcome, 0);
}

// Names a set by its descriptors, "none" when empty.
std::string descriptor_names(const testing::TestParamInfo<std::vector<int>>& info) {
  static const char* const kNames[] = {"input", "output", "error"};
  std::string name;
  for (const int fd : info.param) {
    if (!name.empty()) name += '_';
    name += kNames[fd];
  }
  return name.empty() ? "none" : name;
}

INSTANTIATE_TEST_SUITE_P(Sets, ClosedDescriptorsTest,
                         testing::Values(std::vector<int>{}, std::vector<int>{0},
                                         std::vector<int>{1}, std::vector<int>{2},
                                         std::vector<int>{0, 2}, std::vector<int>{0, 1, 2}),
                         descriptor_names);

// A result.txt that is not a complete file is not looked up in: the pass says
// why (a missing file is the normal first run and gets no word), then creates
// the file anew, replacing what was there.
struct UnusableResultCase {
  const char* name;
  std::function<void(const fs::path& path)> make;  // makes the file at `path`
  std::function<std::string()> reason;             // the added line, with its line end
};

// Names the case in test listings.
void PrintTo(const UnusableResultCase& c, std::ostream* out) { *out << c.name; }

std::string wrong_size(uint64_t size) {
  return utf8_to_cp932("result.txtの大きさが正しくありません(" + std::to_string(size) +
                       "バイト、正しくは3145728バイト)\n");
}

std::string open_failed(int error) {
  return utf8_to_cp932("result.txtを開けませんでした(") + std::strerror(error) + ")\n";
}

std::string not_regular() { return messages({texts::kResultNotRegularFile}); }

// The line of a result.txt of the right size whose line `tid` is damaged as `what` says.
std::string damaged(unsigned tid, const std::string& what) {
  return utf8_to_cp932("result.txtの内容が壊れています(ID " + std::to_string(tid) + "の行" + what +
                       ")\n");
}
const std::string kNotItsNumber = "が自分のIDで始まっていません";
const std::string kNoDateTime = "が起動日時の形ではありません";
const std::string kNoCrLf = "がCR LFで終わっていません";

// A sample result.txt with byte `at` of line `tid` set to `byte`.
std::string sample_with_byte(unsigned tid, size_t at, char byte) {
  std::string bytes = sample_result_file();
  bytes[size_t{tid} * 48 + at] = byte;
  return bytes;
}

// Lines of 47 and 49 bytes in turn: the right size, every other line end misplaced.
std::string uneven_lines() {
  std::string uneven;
  for (int i = 0; i < 32768; ++i) {
    uneven += std::string(45, 'x') + "\r\n" + std::string(47, 'y') + "\r\n";
  }
  return uneven;
}

class UnusableResultFileTest : public FaultTest,
                               public testing::WithParamInterface<UnusableResultCase> {};

TEST_P(UnusableResultFileTest, IsReportedAndCreatedAnew) {
  const UnusableResultCase& c = GetParam();
  const fs::path path = dir_.path() / "result.txt";
  c.make(path);
  ProgramSetup setup;
  setup.timeout = 30s;  // a FIFO that hung the open would end here
  const ChildResult result = run_program(program_path(), dir_.path(), kFirstRunInput, setup);
  EXPECT_FALSE(result.timed_out);
  EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
  const std::string& out = result.output;
  const std::string before = kStart + kPass + c.reason() + kCreate + kNoConfig;
  EXPECT_EQ(out.substr(0, before.size()), before);
  EXPECT_NE(out.find(messages({texts::kWritingFile, texts::kCreatedResult})), std::string::npos);
  // The next pass finds the new file complete.
  const std::string after = kPass + ended_at(kLookup);
  ASSERT_GE(out.size(), after.size());
  EXPECT_EQ(out.substr(out.size() - after.size()), after);
  expect_written_result_file(path);
  EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"result.txt", "result_params.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Files, UnusableResultFileTest,
    testing::Values(
        UnusableResultCase{"missing", [](const fs::path&) {}, [] { return std::string(); }},
        UnusableResultCase{"empty", [](const fs::path& p) { write_file(p, ""); },
                           [] { return wrong_size(0); }},
        UnusableResultCase{"one_short_line",
                           [](const fs::path& p) { write_file(p, "00000, abc\r\n"); },
                           [] { return wrong_size(12); }},
        UnusableResultCase{
            "cut_short",
            [](const fs::path& p) { write_file(p, sample_result_file().substr(0, 48000)); },
            [] { return wrong_size(48000); }},
        UnusableResultCase{"one_byte_short",
                           [](const fs::path& p) {
                             write_file(p, sample_result_file().substr(0, kResultFileBytes - 1));
                           },
                           [] { return wrong_size(kResultFileBytes - 1); }},
        UnusableResultCase{"one_line_too_many",
                           [](const fs::path& p) {
                             write_file(p,
                                        sample_result_file() + sample_result_file().substr(0, 48));
                           },
                           [] { return wrong_size(kResultFileBytes + 48); }},
        UnusableResultCase{"47_byte_lines",
                           [](const fs::path& p) { write_file(p, repeated_lines(47)); },
                           [] { return wrong_size(65536 * 47); }},
        UnusableResultCase{"49_byte_lines",
                           [](const fs::path& p) { write_file(p, repeated_lines(49)); },
                           [] { return wrong_size(65536 * 49); }},
        UnusableResultCase{"random_bytes_short",
                           [](const fs::path& p) { write_file(p, random_bytes(1000, 8)); },
                           [] { return wrong_size(1000); }},
        // The right size, but not what the tool writes: never looked up in.
        UnusableResultCase{
            "zero_filled",
            [](const fs::path& p) { write_file(p, std::string(kResultFileBytes, '\0')); },
            [] { return damaged(0, kNotItsNumber); }},
        UnusableResultCase{
            "random_bytes",
            [](const fs::path& p) { write_file(p, random_bytes(kResultFileBytes, 7)); },
            [] { return damaged(0, kNotItsNumber); }},
        UnusableResultCase{
            "no_line_ends",
            [](const fs::path& p) { write_file(p, std::string(kResultFileBytes, 'x')); },
            [] { return damaged(0, kNotItsNumber); }},
        UnusableResultCase{"uneven_lines", [](const fs::path& p) { write_file(p, uneven_lines()); },
                           [] { return damaged(0, kNotItsNumber); }},
        UnusableResultCase{"escape_sequence_in_one_line",
                           [](const fs::path& p) {
                             std::string bytes = sample_result_file();
                             bytes.replace(40000 * 48 + 20, 4, "\x1b[2J");
                             write_file(p, bytes.substr(0, kResultFileBytes));
                           },
                           [] { return damaged(40000, kNoDateTime); }},
        UnusableResultCase{"one_nul_in_one_line",
                           [](const fs::path& p) { write_file(p, sample_with_byte(123, 9, '\0')); },
                           [] { return damaged(123, kNoDateTime); }},
        UnusableResultCase{"one_line_of_another_number",
                           [](const fs::path& p) { write_file(p, sample_with_byte(5000, 0, '1')); },
                           [] { return damaged(5000, kNotItsNumber); }},
        UnusableResultCase{
            "last_line_end_missing",
            [](const fs::path& p) { write_file(p, sample_with_byte(65535, 46, ' ')); },
            [] { return damaged(65535, kNoCrLf); }},
        UnusableResultCase{"fifo", [](const fs::path& p) { mkfifo(p.c_str(), 0600); }, not_regular},
        // The new file replaces the link; the device is not written.
        UnusableResultCase{"link_to_a_device",
                           [](const fs::path& p) { fs::create_symlink("/dev/null", p); },
                           not_regular},
        UnusableResultCase{"symlink_loop",
                           [](const fs::path& p) { fs::create_symlink("result.txt", p); },
                           [] { return open_failed(ELOOP); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FaultTest, UnreadableResultFileIsReportedAndCreatedAnew) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  const fs::path path = dir_.path() / "result.txt";
  write_result_file(sample_result_file());
  fs::permissions(path, fs::perms::none);
  const ChildResult result = run_program(program_path(), dir_.path(), kFirstRunInput);
  EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
  const std::string before = kStart + kPass + open_failed(EACCES) + kCreate;
  EXPECT_EQ(result.output.substr(0, before.size()), before);
  expect_written_result_file(path);
}

// The start of a creation dialogue that ends at once because the folder
// cannot hold result.txt for the reason `error`.
std::string cannot_store(int error) {
  return messages({texts::kResultReadFailed, texts::kCreatingResult}) +
         texts::cannot_store(std::strerror(error)) + "\n";
}

// A directory cannot be replaced by the new file: that is said before the
// first question, and the tool ends.
TEST_F(FaultTest, ADirectoryNamedResultTxtIsReportedBeforeAnyQuestion) {
  fs::create_directory(dir_.path() / "result.txt");
  ProgramSetup setup;
  setup.timeout = 30s;
  const ChildResult result = run_program(program_path(), dir_.path(), kFirstRunInput, setup);
  EXPECT_FALSE(result.timed_out);
  EXPECT_TRUE(result.exited_with(tidlist::kCannotStoreStatus)) << "status " << result.status;
  EXPECT_EQ(result.output, kStart + kPass + not_regular() + cannot_store(EISDIR));
  EXPECT_TRUE(fs::is_directory(dir_.path() / "result.txt"));
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"result.txt"});
}

// A file changed while the tool looks up in it is no complete file gone
// wrong: the line that cannot be read is the empty text, and the next pass
// finds the file's new size and creates it anew.
TEST_F(FaultTest, AResultFileCutShortAtThePromptGivesAnEmptyLineThenIsCreatedAnew) {
  write_result_file(sample_result_file());
  TerminalSession session(program_path(), dir_.path(), "C.UTF-8");
  ASSERT_TRUE(session.wait_for("検索したいID >", 60s));
  fs::resize_file(dir_.path() / "result.txt", 1000);
  const size_t typed = session.output().size();
  session.type("100\n");  // line 100 lies past the new end
  ASSERT_TRUE(session.wait_for("nazo >0x", 60s, typed)) << session.output().substr(typed);
  const std::string after = session.output().substr(typed);
  const size_t next_pass = after.find("result.txtを読み込みます...");
  ASSERT_NE(next_pass, std::string::npos);
  // Between the typed ID and the next pass: line ends only, no text of a line.
  EXPECT_EQ(after.substr(0, next_pass).find_first_not_of("10\r\n"), std::string::npos)
      << after.substr(0, next_pass);
  EXPECT_NE(after.find("result.txtの大きさが正しくありません(1000バイト、正しくは3145728バイト)\r\n"
                       "result.txtの読み込み失敗",
                       next_pass),
            std::string::npos)
      << after;
  session.type("\x04");
  ASSERT_TRUE(session.wait_exit(tidlist::test_support::kHangBound));
  EXPECT_TRUE(session.exited_with(0)) << session.status();
  EXPECT_EQ(fs::file_size(dir_.path() / "result.txt"), 1000u);
}

// A line damaged while the lookup prompt waits (the file was checked as the
// lookups began): none of its bytes is shown, and the next pass checks the file
// again, says which line is damaged and creates the file anew.
TEST_F(FaultTest, ALineDamagedAtThePromptIsNotShownAndTheFileIsCreatedAnew) {
  write_result_file(sample_result_file());
  TerminalSession session(program_path(), dir_.path(), "C.UTF-8");
  ASSERT_TRUE(session.wait_for("検索したいID >", 60s));
  {
    const int fd = open((dir_.path() / "result.txt").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, "\x1b[2J\x07", 5, 100 * 48 + 20), 5);
    close(fd);
  }
  const size_t typed = session.output().size();
  session.type("100\n");
  ASSERT_TRUE(session.wait_for("nazo >0x", 60s, typed)) << session.output().substr(typed);
  const std::string after = session.output().substr(typed);
  EXPECT_EQ(after.find('\x1b'), std::string::npos);
  EXPECT_EQ(after.find('\x07'), std::string::npos);
  const size_t next_pass = after.find("result.txtを読み込みます...");
  ASSERT_NE(next_pass, std::string::npos);
  EXPECT_EQ(after.substr(0, next_pass).find_first_not_of("10\r\n"), std::string::npos)
      << after.substr(0, next_pass);
  EXPECT_NE(after.find("result.txtの内容が壊れています(ID 100の行が起動日時の形ではありません)\r\n"
                       "result.txtの読み込み失敗",
                       next_pass),
            std::string::npos)
      << after;
  session.type("\x04");
  ASSERT_TRUE(session.wait_exit(60s));
  EXPECT_TRUE(session.exited_with(0)) << session.status();
}

// config.txt is read only when it is a regular file of at most 64 KiB whose
// values are each wholly a number within its field's width; any other is a
// failed read, said why in one line (a missing file is the normal first run
// and gets none), and the parameters are typed at the keyboard. Run under the
// memory limit: a file read whole would not fit.
struct ConfigCase {
  const char* name;
  std::function<void(const fs::path& path)> make;  // makes the file at `path`
  bool read;
  std::string reason = {};  // for a failed read: the line before "config.txtの読み込み失敗"
  bool binds_only_non_root = false;
};

// Names the case in test listings.
void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

// kGoodConfig followed by blanks up to `size` bytes.
std::string padded_good_config(size_t size) {
  std::string text = kGoodConfig;
  text.resize(size, ' ');
  return text;
}

// `make` of a config.txt holding `text`.
std::function<void(const fs::path&)> config_of(std::string text) {
  return [text](const fs::path& p) { write_file(p, text); };
}

std::string cp932_line(const std::string& utf8) { return utf8_to_cp932(utf8) + "\n"; }

class ConfigFileFaultTest : public FaultTest, public testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigFileFaultTest, IsReadOrSaysWhyAndFallsBackToTheKeyboard) {
  const ConfigCase& c = GetParam();
  if (c.binds_only_non_root && geteuid() == 0) {
    GTEST_SKIP() << "permissions do not bind the superuser";
  }
  c.make(dir_.path() / "config.txt");
  const ChildResult result = run_in_limited_memory("");
  EXPECT_FALSE(result.timed_out);
  EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
  const std::string head = kStart + kPass + kCreate;
  EXPECT_EQ(result.output, c.read ? head + config_echo() + ended_at(texts::kDriftQuestion)
                                  : head + c.reason + kNoConfig + ended_at(texts::kPromptNazo));
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"config.txt"});
}

const std::string kNul(1, '\0');

INSTANTIATE_TEST_SUITE_P(
    Files, ConfigFileFaultTest,
    testing::Values(
        ConfigCase{"good", config_of(kGoodConfig), true},
        ConfigCase{"byte_order_mark", config_of("\xEF\xBB\xBF" + std::string(kGoodConfig)), true},
        ConfigCase{"byte_order_mark_and_crlf_lines",
                   config_of("\xEF\xBB\xBF"
                             "60\r\nc7a\r\nc79\r\nx\r\n6\r\n8\r\n"
                             "00-09-bf-12-34-56\r\n5\r\n2215F10\r\n"),
                   true},
        ConfigCase{"64_KiB", config_of(padded_good_config(65536)), true},
        ConfigCase{"one_byte_over_64_KiB", config_of(padded_good_config(65537)), false,
                   cp932_line("config.txtが大きすぎます(65537バイト、最大65536バイト)")},
        ConfigCase{"100_MB_of_words",
                   [](const fs::path& p) {
                     std::string words;
                     words.reserve(100 << 20);
                     while (words.size() < (100 << 20)) words += "a ";
                     write_file(p, words);
                   },
                   false, cp932_line("config.txtが大きすぎます(104857600バイト、最大65536バイト)")},
        ConfigCase{"endless_device",
                   [](const fs::path& p) { fs::create_symlink("/dev/urandom", p); }, false,
                   cp932_line("config.txtは通常のファイルではありません")},
        ConfigCase{"fifo", [](const fs::path& p) { mkfifo(p.c_str(), 0600); }, false,
                   cp932_line("config.txtは通常のファイルではありません")},
        ConfigCase{"directory", [](const fs::path& p) { fs::create_directory(p); }, false,
                   cp932_line("config.txtは通常のファイルではありません")},
        ConfigCase{"symlink_loop", [](const fs::path& p) { fs::create_symlink("config.txt", p); },
                   false,
                   utf8_to_cp932("config.txtを開けませんでした(") + std::strerror(ELOOP) + ")\n"},
        ConfigCase{"unreadable",
                   [](const fs::path& p) {
                     write_file(p, kGoodConfig);
                     fs::permissions(p, fs::perms::none);
                   },
                   false,
                   utf8_to_cp932("config.txtを開けませんでした(") + std::strerror(EACCES) + ")\n",
                   true},
        ConfigCase{"empty", config_of("\r\n"), false, cp932_line("config.txtに値がありません")},
        ConfigCase{"seven_words", config_of("60 c7a c79 x 6 8 00-09-bf-12-34-56\n"), false,
                   cp932_line("config.txtにバージョンがありません")},
        ConfigCase{"nul_in_vcount", config_of("6" + kNul + "0 c7a c79 x 6 8 00-09-bf-12-34-56 4\n"),
                   false, cp932_line("config.txtのVCountが16進数ではありません")},
        ConfigCase{"nul_after_the_nazo_base",
                   config_of("60 c7a c79 x 6 8 00-09-bf-12-34-56 5 2215F10" + kNul + "\n"), false,
                   cp932_line("config.txtのnazoが16進数ではありません")},
        ConfigCase{"junk_after_gxstat", config_of("60 c7a c79 x 6h 8 00-09-bf-12-34-56 4\n"), false,
                   cp932_line("config.txtのGxStatが16進数ではありません")},
        ConfigCase{"wide_drift_timer0", config_of("5e 10c79 c79 x 6 8 00-09-bf-12-34-56 4\n"),
                   false,
                   cp932_line("config.txtのタイマーずれのTimer0が大きすぎます(0からFFFFまで)")},
        ConfigCase{"wide_frequent_timer0", config_of("5e c7a 0x10000 x 6 8 00-09-bf-12-34-56 4\n"),
                   false, cp932_line("config.txtのよく出るTimer0が大きすぎます(0からFFFFまで)")},
        ConfigCase{"wide_old_layout_timer0", config_of("5e 10c79 6 8 00-09-bf-12-34-56 2215F10\n"),
                   false, cp932_line("config.txtのTimer0が大きすぎます(0からFFFFまで)")},
        ConfigCase{"wide_vcount", config_of("160 c7a c79 x 6 8 00-09-bf-12-34-56 4\n"), false,
                   cp932_line("config.txtのVCountが大きすぎます(0からFFまで)")},
        ConfigCase{"wide_frame", config_of("60 c7a c79 x 6 108 00-09-bf-12-34-56 4\n"), false,
                   cp932_line("config.txtのFrameが大きすぎます(0からFFまで)")},
        ConfigCase{"wide_mac_byte", config_of("60 c7a c79 x 6 8 00-09-10a-12-34-56 4\n"), false,
                   cp932_line("config.txtのMACアドレスの3番目が大きすぎます(0からFFまで)")},
        ConfigCase{"mac_of_five_pieces", config_of("60 c7a c79 x 6 8 00-09-bf-12-34 4\n"), false,
                   cp932_line("config.txtのMACアドレスが-で区切った6つの16進数ではありません")}),
    [](const auto& info) { return std::string(info.param.name); });

// A second title's file keeps its own line, after the echo: it was read, but
// its parameters are typed.
TEST_F(FaultTest, ASecondTitlesConfigSaysSoAfterItsEcho) {
  write_file(dir_.path() / "config.txt", "82 10F1 10F2 0 6 A 00-09-bf-12-34-56 7\n");
  const ChildResult result = run_program(program_path(), dir_.path(), "");
  EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
  const std::string after_echo = utf8_to_cp932("GxStat : 6\n\n") +
                                 messages({texts::kConfigIsBw2, texts::kEnterFromKeyboard}) +
                                 ended_at(texts::kPromptNazo);
  ASSERT_GE(result.output.size(), after_echo.size());
  EXPECT_EQ(result.output.substr(result.output.size() - after_echo.size()), after_echo);
  EXPECT_EQ(result.output.find(texts::kConfigReadFailed), std::string::npos);
}

// Typed answers of any length are read in bounded memory: a word too long to
// keep answers nothing, a number saturates, a line that is no number is
// discarded with a hint.
struct LongAnswerCase {
  const char* name;
  std::function<void(const fs::path& dir)> make;  // files put in the directory first
  char filler;                                    // the answer: kLongAnswerBytes of it
  std::string output;
};

// Names the case in test listings.
void PrintTo(const LongAnswerCase& c, std::ostream* out) { *out << c.name; }

constexpr size_t kLongAnswerBytes = 200 << 20;

class LongAnswerTest : public FaultTest, public testing::WithParamInterface<LongAnswerCase> {};

TEST_P(LongAnswerTest, IsReadWithinTheMemoryLimit) {
  const LongAnswerCase& c = GetParam();
  c.make(dir_.path());
  std::string input(kLongAnswerBytes, c.filler);
  input += "\nY\n";  // what follows is the next answer
  const ChildResult result = run_in_limited_memory(input);
  EXPECT_FALSE(result.timed_out);
  EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
  EXPECT_EQ(result.output, c.output);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, LongAnswerTest,
    testing::Values(
        LongAnswerCase{
            "drift_word", [](const fs::path& dir) { write_file(dir / "config.txt", kGoodConfig); },
            'Y',
            kStart + kPass + kCreate + config_echo() + std::string(texts::kDriftQuestion) +
                std::string(texts::kDriftQuestion) + ended_at(texts::kPromptSecondLower)},
        // "Y" is no hexadecimal number either: asked again, then the end of input.
        LongAnswerCase{"hex_line", [](const fs::path&) {}, 'z',
                       kStart + kPass + kCreate + kNoConfig + std::string(texts::kPromptNazo) +
                           messages({texts::kHexHint}) + std::string(texts::kPromptNazo) +
                           messages({texts::kHexHint}) + ended_at(texts::kPromptNazo)},
        LongAnswerCase{
            "lookup_id",
            [](const fs::path& dir) { write_file(dir / "result.txt", sample_result_file()); }, '9',
            kStart + kPass + kLookup + "\n\n\n\n" + kPass + kLookup +
                messages({texts::kLookupHint}) + kPass + ended_at(kLookup)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// The write of result.txt against kills, ending signals and a closed standard
// output: no file is ever left but a complete result.txt.
namespace {

using namespace std::chrono_literals;
using tidlist::test_support::DirectoryWatch;
using tidlist::test_support::fail_unnamed_files;
using tidlist::test_support::start_program;

// Reads `fd` into `seen` until `text` appears in it; false on end of output or
// when `timeout` passes first.
bool read_until(int fd, std::string_view text, std::chrono::milliseconds timeout,
                std::string& seen) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (seen.find(text) == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    seen.append(buffer, static_cast<size_t>(got));
  }
  return true;
}

class WriteFaultTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    if (IsSkipped()) return;
    write_file(input_dir_.path() / "input", kFirstRunInput);
  }

  // The first run's keyboard session, as a descriptor for standard input.
  int open_input() const {
    return open((input_dir_.path() / "input").c_str(), O_RDONLY | O_CLOEXEC);
  }

  // Starts the program on the first run's input with standard output a pipe
  // (its read end in `out`) and standard error the test's own.
  pid_t start_first_run(int& out) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
    const int in = open_input();
    const pid_t pid = start_program(program_path(), dir_.path(), in, fds[1], STDERR_FILENO);
    close(in);
    close(fds[1]);
    out = fds[0];
    return pid;
  }

  TempDir input_dir_;
};

// kill -9 at random moments of the write, spread over how long it takes here.
TEST_F(WriteFaultTest, AKillDuringTheWriteLeavesNoFileOrTheWholeFile) {
  const std::string writing = std::string(texts::kWritingFile) + "\n";
  // The time from the notice to result.txt taking its name, the median of three.
  std::vector<std::chrono::microseconds> write_times;
  for (int run = 0; run < 3; ++run) {
    dir_.clear();
    DirectoryWatch watch(dir_.path());
    int out = -1;
    const pid_t pid = start_first_run(out);
    std::string seen;
    ASSERT_TRUE(read_until(out, writing, 20s, seen)) << seen;
    const auto noticed = std::chrono::steady_clock::now();
    std::string created;
    do {
      created = watch.next_created(20s);
    } while (!created.empty() && created != "result.txt");
    ASSERT_EQ(created, "result.txt");
    write_times.push_back(std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - noticed));
    close(out);
    int status = 0;
    waitpid(pid, &status, 0);
  }
  std::sort(write_times.begin(), write_times.end());
  const auto write_time = std::max(write_times[1], std::chrono::microseconds(100));
  std::mt19937 random(9);
  std::uniform_int_distribution<long> delay(0, write_time.count() * 3 / 2);
  int none = 0;
  int complete = 0;
  const auto budget_end = std::chrono::steady_clock::now() + 60s;
  for (int run = 0; run < 100 && std::chrono::steady_clock::now() < budget_end; ++run) {
    dir_.clear();
    int out = -1;
    const pid_t pid = start_first_run(out);
    std::string seen;
    const bool noticed = read_until(out, writing, 20s, seen);
    if (noticed) std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    close(out);
    ASSERT_TRUE(noticed) << seen;
    const std::vector<std::string> left = dir_.entries();
    if (left.empty()) {
      ++none;
      continue;
    }
    // The list's record follows the list, each whole or not at all.
    const std::vector<std::string> list_and_record{"result.txt", "result_params.txt"};
    ASSERT_TRUE(left == std::vector<std::string>{"result.txt"} || left == list_and_record)
        << "run " << run << ": " << left.size() << " files";
    ASSERT_EQ(std::filesystem::file_size(dir_.path() / "result.txt"), kResultFileBytes)
        << "run " << run;
    if (left == list_and_record) {
      const auto checksum = tidlist::result_file_checksum((dir_.path() / "result.txt").string());
      EXPECT_TRUE(
          tidlist::read_list_record((dir_.path() / "result_params.txt").string(), checksum.value())
              .has_value())
          << "run " << run;
    }
    ++complete;
  }
  RecordProperty("write_microseconds", static_cast<int>(write_time.count()));
  RecordProperty("runs_without_file", none);
  RecordProperty("runs_with_whole_file", complete);
}

// Where the file must be written under a temporary name, an ending signal that
// comes while that file exists removes it, and the tool ends with its status.
TEST_F(WriteFaultTest, AnEndingSignalDuringTheWriteLeavesNoFile) {
  struct Case {
    int signal_number;
    int exit_status;
  };
  const Case cases[] = {
      {SIGINT, 130},
      {SIGTERM, 130},
      {SIGHUP, 129},
      {SIGQUIT, 128 + SIGQUIT},
      {SIGPIPE, 128 + SIGPIPE},
      {SIGUSR1, 128 + SIGUSR1},
      {SIGUSR2, 128 + SIGUSR2},
      {SIGALRM, 128 + SIGALRM},
      {SIGSEGV, 128 + SIGSEGV},
      {SIGRTMIN, 128 + SIGRTMIN},
      {SIGRTMAX, 128 + SIGRTMAX},
  };
  const int discard = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(discard, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.signal_number));
    bool during_write = false;
    int status = 0;
    // A write that ends before the program is stopped (the machine busy) is
    // tried again.
    const auto give_up = std::chrono::steady_clock::now() + tidlist::test_support::kHangBound;
    while (!during_write && std::chrono::steady_clock::now() < give_up) {
      dir_.clear();
      DirectoryWatch watch(dir_.path());
      const int in = open_input();
      const pid_t pid = start_program(program_path(), dir_.path(), in, discard, STDERR_FILENO, [] {
        if (!fail_unnamed_files(EOPNOTSUPP)) _exit(126);
      });
      close(in);
      during_write = tidlist::test_support::signal_while_temporary_file_exists(
          pid, watch, dir_.path(), "result.txt", c.signal_number, status);
      if (WIFEXITED(status) && WEXITSTATUS(status) == 126) GTEST_SKIP() << "no seccomp filters";
    }
    ASSERT_TRUE(during_write) << "the signal never came while the file was written";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_status) << "status " << status;
    EXPECT_TRUE(dir_.entries().empty());
  }
  close(discard);
}

// Standard output a pipe whose reader is gone: the tool ends at its next write,
// with the status of SIGPIPE, no message and no file.
TEST_F(WriteFaultTest, AClosedStandardOutputEndsTheToolQuietly) {
  for (const bool at_start : {true, false}) {
    SCOPED_TRACE(at_start ? "closed at the start" : "closed while a prompt waits");
    dir_.clear();
    int out[2];
    int err[2];
    int keyboard[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(keyboard, O_CLOEXEC), 0);
    if (at_start) close(out[0]);
    const pid_t pid = start_program(program_path(), dir_.path(), keyboard[0], out[1], err[1]);
    close(keyboard[0]);
    close(out[1]);
    close(err[1]);
    if (!at_start) {
      std::string seen;
      ASSERT_TRUE(read_until(out[0], "nazo >0x", 20s, seen)) << seen;
      close(out[0]);
    }
    // Answers that make the tool write again; it may be gone before they are read.
    signal(SIGPIPE, SIG_IGN);
    const std::string answers = kFirstRunInput;
    const ssize_t ignored = write(keyboard[1], answers.data(), answers.size());
    static_cast<void>(ignored);
    close(keyboard[1]);
    const std::string errors = tidlist::test_support::read_all(err[0]);
    close(err[0]);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGPIPE) << "status " << status;
    EXPECT_EQ(errors, "");
    EXPECT_TRUE(dir_.entries().empty());
  }
}

// Standard output that takes nothing (a full disk, /dev/full), and a pipe
// whose reader is gone while the tool was started with SIGPIPE ignored: the
// tool says so on standard error and ends with its status for it, at a
// lookup and at a creation alike, the files as they were and no other left.
TEST_F(WriteFaultTest, OutputThatCannotBeWrittenEndsTheToolWithALineAndItsStatus) {
  struct OutputCase {
    const char* name;
    bool lookup;       // a result.txt is there, so the first pass is a lookup
    bool closed_pipe;  // else /dev/full
  };
  for (const OutputCase& c : {OutputCase{"lookup to /dev/full", true, false},
                              OutputCase{"creation to /dev/full", false, false},
                              OutputCase{"lookup to a closed pipe", true, true},
                              OutputCase{"creation to a closed pipe", false, true}}) {
    SCOPED_TRACE(c.name);
    dir_.clear();
    if (c.lookup) write_result_file(sample_result_file());
    int out = -1;
    if (c.closed_pipe) {
      int fds[2];
      ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
      close(fds[0]);
      out = fds[1];
    } else {
      out = open("/dev/full", O_WRONLY | O_CLOEXEC);
      if (out < 0) GTEST_SKIP() << "no /dev/full here";
    }
    const int in = open_input();
    ASSERT_GE(in, 0);
    const bool closed_pipe = c.closed_pipe;
    const ChildResult result =
        tidlist::test_support::run_program_on(program_path(), dir_.path(), in, out, [closed_pipe] {
          if (closed_pipe) signal(SIGPIPE, SIG_IGN);
        });
    EXPECT_TRUE(result.exited_with(tidlist::kOutputFailedStatus)) << "status " << result.status;
    EXPECT_EQ(result.output, texts::output_failed(strerror(c.closed_pipe ? EPIPE : ENOSPC)));
    if (c.lookup) {
      EXPECT_EQ(dir_.entries(), std::vector<std::string>{"result.txt"});
      EXPECT_EQ(read_file(dir_.path() / "result.txt"), sample_result_file());
    } else {
      EXPECT_TRUE(dir_.entries().empty());
    }
  }
}

// --help and --version whose text cannot be written end the same way.
TEST_F(FaultTest, ACommandLineTextThatCannotBeWrittenIsAFailure) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    const int out = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (out < 0) GTEST_SKIP() << "no /dev/full here";
    const ChildResult result =
        tidlist::test_support::run_program_on(program_path(), dir_.path(), -1, out, {}, {option});
    EXPECT_TRUE(result.exited_with(tidlist::kOutputFailedStatus)) << "status " << result.status;
    EXPECT_EQ(result.output, texts::output_failed(strerror(ENOSPC)));
  }
}

}  // namespace

// A folder that cannot hold result.txt is found out before the player types
// anything, and again right before the walk; a write that fails after the
// walk is offered again without a second walk; the stale temporary files of
// killed runs are cleared at start; running out of memory ends the tool with
// one line.
namespace {

using namespace std::chrono_literals;
using tidlist::test_support::start_program;

// The user nobody, for faults that bind only an unprivileged process.
constexpr uid_t kNobody = 65534;

// The program as the user nobody runs it: a copy that every user may reach.
const std::string& program_for_others() {
  static const std::string program = tidlist::test_support::program_for_other_users();
  return program;
}
// A child's status for a setup this machine does not allow: the test skips.
constexpr int kSetupRefused = 125;

// In the child: becomes the user nobody (group nobody, no other group), who
// must then be able to start the program for others in `dir`.
int drop_privileges(const fs::path& dir) {
  if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) {
    return kSetupRefused;
  }
  if (!tidlist::test_support::runnable_by_this_user(program_for_others(), dir)) {
    std::fprintf(stderr, "note: the user nobody cannot reach %s or %s here\n",
                 program_for_others().c_str(), dir.c_str());
    return kSetupRefused;
  }
  return 0;
}

// In the child: a tmpfs of the given options mounted on `dir`, in a mount
// namespace of the child's own, so that nothing outlives it.
int mount_tmpfs(const fs::path& dir, const char* options, unsigned long flags = 0) {
  if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("tmpfs", dir.c_str(), "tmpfs", flags, options) != 0) {
    return kSetupRefused;
  }
  return 0;
}

bool setup_refused(const ChildResult& result) {
  return result.exited_with(kSetupRefused) && result.output.empty();
}

struct StorageCase {
  const char* name;
  int error;  // the reason the tool gives
  // Prepares the folder in the test; 0, or kSetupRefused when it cannot.
  std::function<int(const fs::path& dir)> prepare;
  // Runs in the program's child before it starts.
  std::function<int(const fs::path& dir)> in_child;
  bool as_nobody = false;  // in_child makes the child the user nobody
};

// Names the case in test listings.
void PrintTo(const StorageCase& c, std::ostream* out) { *out << c.name; }

class StorageCheckTest : public FaultTest, public testing::WithParamInterface<StorageCase> {};

TEST_P(StorageCheckTest, IsReportedBeforeTheFirstQuestion) {
  const StorageCase& c = GetParam();
  if (c.prepare(dir_.path()) != 0) GTEST_SKIP() << "cannot prepare the folder here";
  ProgramSetup setup;
  setup.timeout = 30s;
  const fs::path dir = dir_.path();
  setup.before_exec = [&c, dir] { return c.in_child(dir); };
  const ChildResult result = run_program(c.as_nobody ? program_for_others() : program_path(),
                                         dir_.path(), kFirstRunInput, setup);
  if (setup_refused(result)) GTEST_SKIP() << "mounts or a change of user are not allowed here";
  EXPECT_TRUE(result.exited_with(tidlist::kCannotStoreStatus)) << "status " << result.status;
  EXPECT_EQ(result.output, kStart + kPass + cannot_store(c.error));
  EXPECT_TRUE(dir_.entries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, StorageCheckTest,
    testing::Values(StorageCase{
                        "read_only_file_system", EROFS, [](const fs::path&) { return 0; },
                        [](const fs::path& dir) { return mount_tmpfs(dir, "size=8m", MS_RDONLY); }},
                    StorageCase{"full_file_system", ENOSPC, [](const fs::path&) { return 0; },
                                [](const fs::path& dir) { return mount_tmpfs(dir, "size=1m"); }},
                    StorageCase{"folder_the_user_may_not_write", EACCES,
                                [](const fs::path& dir) {
                                  fs::permissions(
                                      dir, fs::perms::owner_all | fs::perms::group_read |
                                               fs::perms::group_exec | fs::perms::others_read |
                                               fs::perms::others_exec);
                                  return 0;
                                },
                                [](const fs::path& dir) { return drop_privileges(dir); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts the program as the user nobody with the keyboard and the console as
// pipes (`keyboard` to write, `out` to read); nobody owns `dir`.
pid_t start_as_nobody(const fs::path& dir, int& keyboard, int& out) {
  int in_fds[2];
  int out_fds[2];
  if (pipe2(in_fds, O_CLOEXEC) != 0 || pipe2(out_fds, O_CLOEXEC) != 0) std::abort();
  const pid_t pid =
      start_program(program_for_others(), dir, in_fds[0], out_fds[1], STDERR_FILENO, [dir] {
        if (drop_privileges(dir) != 0) _exit(kSetupRefused);
      });
  close(in_fds[0]);
  close(out_fds[1]);
  keyboard = in_fds[1];
  out = out_fds[0];
  return pid;
}

// Types `keys`; false when the program is gone (it never reads them then),
// which is no signal to the test.
bool type(int keyboard, std::string_view keys) {
  signal(SIGPIPE, SIG_IGN);
  return write(keyboard, keys.data(), keys.size()) == static_cast<ssize_t>(keys.size());
}

// Starts a first run in `dir`, typed in, with its output discarded, on a
// system that cannot make a file without a name; its pid, or -1.
pid_t start_first_run_without_unnamed_files(const fs::path& dir) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  const int discard = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = start_program(program_path(), dir, fds[0], discard, STDERR_FILENO, [] {
    if (!tidlist::test_support::fail_unnamed_files(EOPNOTSUPP)) _exit(kSetupRefused);
  });
  close(fds[0]);
  close(discard);
  type(fds[1], kFirstRunInput);
  close(fds[1]);
  return pid;
}

// The folder taken from the user while the last question waits: the check
// right before the walk says so, and nothing is walked.
TEST_F(FaultTest, AFolderThatBecomesUnwritableIsReportedBeforeTheWalk) {
  if (chown(dir_.path().c_str(), kNobody, kNobody) != 0) GTEST_SKIP() << "cannot chown here";
  int keyboard = -1;
  int out = -1;
  const pid_t pid = start_as_nobody(dir_.path(), keyboard, out);
  const std::string input = kFirstRunInput;
  const std::string last_answer = "9\n";
  const bool typed = type(keyboard, input.substr(0, input.size() - last_answer.size()));
  std::string seen;
  const bool asked = typed && read_until(out, texts::kPromptNoCount, 20s, seen);
  fs::permissions(dir_.path(), fs::perms::owner_write, fs::perm_options::remove);
  if (asked) type(keyboard, last_answer);
  close(keyboard);
  seen += tidlist::test_support::read_all(out);
  close(out);
  int status = 0;
  waitpid(pid, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == kSetupRefused) GTEST_SKIP() << "no setuid here";
  ASSERT_TRUE(asked) << seen;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == tidlist::kCannotStoreStatus)
      << "status " << status;
  const std::string end =
      std::string(texts::kPromptNoCount) + texts::cannot_store(strerror(EACCES)) + "\n";
  ASSERT_GE(seen.size(), end.size());
  EXPECT_EQ(seen.substr(seen.size() - end.size()), end);
  EXPECT_TRUE(dir_.entries().empty());
}

// A folder that may be written and searched but not listed holds the list
// all the same: the sync of the folder that needs it open is left out.
TEST_F(FaultTest, AFolderThatCannotBeListedTakesTheList) {
  if (chown(dir_.path().c_str(), kNobody, kNobody) != 0) GTEST_SKIP() << "cannot chown here";
  fs::permissions(dir_.path(), fs::perms::owner_write | fs::perms::owner_exec);
  ProgramSetup setup;
  const fs::path dir = dir_.path();
  setup.before_exec = [dir] { return drop_privileges(dir); };
  const ChildResult result = run_program(program_for_others(), dir_.path(), kFirstRunInput, setup);
  if (setup_refused(result)) GTEST_SKIP() << "no change of user here";
  EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
  EXPECT_NE(result.output.find(messages({texts::kWritingFile, texts::kCreatedResult})),
            std::string::npos);
  fs::permissions(dir_.path(), fs::perms::owner_all);
  expect_written_result_file(dir_.path() / "result.txt");
  EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"result.txt", "result_params.txt"}));
}

// The write after the walk fails (a file-size limit, raised while the tool
// waits): the list is kept, the earlier file untouched, and Enter writes the
// complete file without walking again.
TEST_F(FaultTest, AFailedWriteIsWrittenAgainWithoutASecondWalk) {
  const std::string earlier = "an earlier result.txt\r\n";
  write_result_file(earlier);
  int in_fds[2];
  int out_fds[2];
  ASSERT_EQ(pipe2(in_fds, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(out_fds, O_CLOEXEC), 0);
  const pid_t pid =
      start_program(program_path(), dir_.path(), in_fds[0], out_fds[1], STDERR_FILENO);
  close(in_fds[0]);
  close(out_fds[1]);
  const int keyboard = in_fds[1];
  const int out = out_fds[0];
  // Set before any answer, so before the write; the hard limit stays, to be raised again.
  const rlimit small{1000000, RLIM_INFINITY};
  ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &small, nullptr), 0);
  type(keyboard, kFirstRunInput);
  std::string seen;
  ASSERT_TRUE(read_until(out, texts::kRetryWritePrompt, 60s, seen)) << seen;
  EXPECT_NE(seen.find(utf8_to_cp932("result.txtを書き込めませんでした(")), std::string::npos);
  EXPECT_EQ(read_file(dir_.path() / "result.txt"), earlier);
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"result.txt"});
  const rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
  ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &unlimited, nullptr), 0);
  type(keyboard, "\n");
  ASSERT_TRUE(read_until(out, texts::kLookupPrompt, 60s, seen)) << seen;
  close(keyboard);
  seen += tidlist::test_support::read_all(out);
  close(out);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(count_of(seen, utf8_to_cp932("要件を満たした割合")), 1u) << "walked more than once";
  EXPECT_EQ(count_of(seen, messages({texts::kWritingFile})), 2u);
  EXPECT_EQ(count_of(seen, std::string(texts::kRetryWritePrompt)), 1u);
  EXPECT_NE(seen.find(std::string(texts::kRetryWritePrompt) +
                      messages({texts::kWritingFile, texts::kCreatedResult})),
            std::string::npos);
  expect_written_result_file(dir_.path() / "result.txt");
  EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"result.txt", "result_params.txt"}));
}

// Names beside result.txt at start: the tool's own temporary files and lock
// file that the running user owns and no running tool holds are removed;
// everything else stays, through starts and a creation: a player's copies
// such as result.txt.backup above all.
TEST_F(FaultTest, StaleTemporaryFilesAreRemovedAtStartAndOnlyThose) {
  struct Entry {
    const char* name;
    bool removed;
  };
  const Entry entries[] = {
      {".tidlist.result.txt.Ab12Cd", true},  // left by a killed run
      {".tidlist.result_params.txt.zzzzzz",
       true},                                 // empty, as a kill right after the create leaves it
      {".tidlist.lock", true},                // a killed run's folder lock
      {".tidlist.result.txt.Held00", false},  // a running tool writes it (its lock is held below)
      {".tidlist.result.txt.Other0", false},  // another user's (owned by nobody below)
      {"result.txt.backup", false},           // the player's copies
      {"result_params.txt.backup", false},
      {"result.txt.notes1", false},
      {"result.txt.Ab12Cd", false},
      {".tidlist.result.txt.Ab12C", false},
      {".tidlist.result.txt.Ab12Cde", false},
      {".tidlist.result.txt.Ab-2Cd", false},
      {".tidlist.config.txt.Ab12Cd", false},
      {"tidlist.result.txt.Ab12Cd", false},
      {".tidlist.Result.txt.Ab12Cd", false},
      {".tidlist.result.txt.Dir000", false},  // a directory
      {".tidlist.result.txt.Link00", false},  // a symbolic link
  };
  for (const Entry& entry : entries) {
    const fs::path path = dir_.path() / entry.name;
    const std::string_view name = entry.name;
    if (name == ".tidlist.result.txt.Dir000") {
      fs::create_directory(path);
    } else if (name == ".tidlist.result.txt.Link00") {
      fs::create_symlink(".tidlist.result.txt.Ab12Cd", path);
    } else {
      write_file(path, name.find("zzzzzz") != std::string_view::npos || name == ".tidlist.lock"
                           ? ""
                           : "partial");
    }
  }
  const bool other_user = geteuid() == 0;
  if (other_user) {
    ASSERT_EQ(chown((dir_.path() / ".tidlist.result.txt.Other0").c_str(), kNobody, kNobody), 0);
  } else {
    std::printf("note: not the superuser, so no file of another user is tried\n");
  }
  // The lock a running tool holds on the file it writes, for as long as the file lives.
  const int held = open((dir_.path() / ".tidlist.result.txt.Held00").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  const ChildResult start = run_program(program_path(), dir_.path(), "");
  EXPECT_TRUE(start.exited_with(0)) << "status " << start.status;
  const ChildResult creation = run_program(program_path(), dir_.path(), kFirstRunInput);
  EXPECT_TRUE(creation.exited_with(0)) << "status " << creation.status;
  const ChildResult lookup = run_program(program_path(), dir_.path(), "0\n");
  EXPECT_TRUE(lookup.exited_with(0)) << "status " << lookup.status;
  close(held);
  for (const Entry& entry : entries) {
    EXPECT_EQ(fs::exists(fs::symlink_status(dir_.path() / entry.name)), !entry.removed)
        << entry.name;
  }
  EXPECT_EQ(read_file(dir_.path() / "result.txt.backup"), "partial");
  expect_written_result_file(dir_.path() / "result.txt");
  EXPECT_EQ(dir_.entries().size(), std::size(entries) - 3 + 2);
}

// A kill while the temporary file exists (where the system cannot write
// without a name) leaves it; the next start removes it.
TEST_F(FaultTest, ATemporaryFileLeftByAKillIsRemovedAtTheNextStart) {
  const std::string earlier = "an earlier result.txt\r\n";
  bool killed = false;
  // Until a kill lands while the file lives, up to a bound only a hang reaches.
  const auto give_up = std::chrono::steady_clock::now() + tidlist::test_support::kHangBound;
  while (!killed && std::chrono::steady_clock::now() < give_up) {
    dir_.clear();
    write_result_file(earlier);
    tidlist::test_support::DirectoryWatch watch(dir_.path());
    const pid_t pid = start_first_run_without_unnamed_files(dir_.path());
    ASSERT_GT(pid, 0);
    int status = 0;
    killed = tidlist::test_support::signal_while_temporary_file_exists(
        pid, watch, dir_.path(), "result.txt", SIGKILL, status);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kSetupRefused) GTEST_SKIP() << "no seccomp";
  }
  ASSERT_TRUE(killed) << "the kill never came while the temporary file existed";
  const std::vector<std::string> left = dir_.entries();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(read_file(dir_.path() / "result.txt"), earlier);
  const ChildResult next = run_program(program_path(), dir_.path(), "");
  EXPECT_TRUE(next.exited_with(0)) << "status " << next.status;
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"result.txt"});
  EXPECT_EQ(read_file(dir_.path() / "result.txt"), earlier);
}

// Whether process `pid` waits for a lock (a line "N: -> FLOCK ... pid ..."
// of /proc/locks).
bool waits_for_a_lock(pid_t pid) {
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    const size_t arrow = line.find("->");
    if (arrow == std::string::npos) continue;
    std::istringstream fields(line.substr(arrow + 2));
    std::string kind;
    std::string mode;
    std::string access;
    long holder = 0;
    if (fields >> kind >> mode >> access >> holder && holder == pid) return true;
  }
  return false;
}

// Starts a first run typed from the file `input` in `dir`, its output
// discarded. The test stops and continues it at any moment, its end too:
// LeakSanitizer's check at the end, which holds the process under a tracer of
// its own, would hang on such a stop, so it is left out.
pid_t start_typed_run(const fs::path& dir, const fs::path& input) {
  const int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
  const int discard = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t pid = start_program(program_path(), dir, in, discard, discard, [] {
    if (!tidlist::test_support::kUnderAddressSanitizer) return;
    const char* options = std::getenv("ASAN_OPTIONS");
    const std::string without_leaks =
        std::string(options != nullptr ? options : "") + ":detect_leaks=0";
    setenv("ASAN_OPTIONS", without_leaks.c_str(), 1);
  });
  close(in);
  close(discard);
  return pid;
}

// Two consoles' lists made at once in one folder: the first to place its
// result.txt is held right after that placing call while the other goes on
// to its end, or to the folder's lock, which it must wait for. Whoever
// places last, result_params.txt describes the result.txt beside it.
TEST_F(FaultTest, TwoCreationsAtOnceLeaveOneRunsListAndRecord) {
  std::string inputs[2] = {kFirstRunInput, kFirstRunInput};
  inputs[1].replace(inputs[1].find("c79\nc79"), 7, "c7a\nc7a");
  const uint32_t timer0[2] = {0xC79, 0xC7A};
  TempDir input_dir;
  fs::path input_files[2];
  std::string lists[2];
  for (int run = 0; run < 2; ++run) {
    input_files[run] = input_dir.path() / ("input" + std::to_string(run));
    write_file(input_files[run], inputs[run]);
    // Each list made alone, to tell them apart.
    TempDir alone;
    int status = 0;
    ASSERT_GT(waitpid(start_typed_run(alone.path(), input_files[run]), &status, 0), 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    lists[run] = read_file(alone.path() / "result.txt");
    ASSERT_EQ(lists[run].size(), kResultFileBytes);
  }
  ASSERT_NE(lists[0], lists[1]);
  int held_rounds = 0;
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    dir_.clear();
    tidlist::test_support::DirectoryWatch watch(dir_.path());
    const pid_t pids[2] = {start_typed_run(dir_.path(), input_files[0]),
                           start_typed_run(dir_.path(), input_files[1])};
    int statuses[2] = {0, 0};
    bool ended[2] = {false, false};
    // The first result.txt placed: both held there.
    const auto give_up = std::chrono::steady_clock::now() + tidlist::test_support::kHangBound;
    std::string created;
    while (created != "result.txt" && std::chrono::steady_clock::now() < give_up) {
      created = watch.next_created(1s);
    }
    ASSERT_EQ(created, "result.txt");
    for (int run = 0; run < 2; ++run) {
      kill(pids[run], SIGSTOP);
      ASSERT_EQ(waitpid(pids[run], &statuses[run], WUNTRACED), pids[run]);
      ended[run] = !WIFSTOPPED(statuses[run]);
    }
    const std::string placed = read_file(dir_.path() / "result.txt");
    const int placer = placed == lists[0] ? 0 : placed == lists[1] ? 1 : -1;
    ASSERT_GE(placer, 0) << "a result.txt of neither run";
    const int other = 1 - placer;
    if (!ended[placer]) ++held_rounds;
    // The other goes on until it ends or waits for the folder's lock.
    if (!ended[other]) {
      kill(pids[other], SIGCONT);
      while (!ended[other] && !waits_for_a_lock(pids[other]) &&
             std::chrono::steady_clock::now() < give_up) {
        if (waitpid(pids[other], &statuses[other], WNOHANG) == pids[other]) {
          ended[other] = true;
        } else {
          std::this_thread::sleep_for(1ms);
        }
      }
    }
    for (int run : {placer, other}) {
      if (ended[run]) continue;
      kill(pids[run], SIGCONT);
      ASSERT_EQ(waitpid(pids[run], &statuses[run], 0), pids[run]);
    }
    for (int run = 0; run < 2; ++run) {
      EXPECT_TRUE(WIFEXITED(statuses[run]) && WEXITSTATUS(statuses[run]) == 0)
          << "run " << run << " status " << statuses[run];
    }
    const std::string list = read_file(dir_.path() / "result.txt");
    const int lister = list == lists[0] ? 0 : list == lists[1] ? 1 : -1;
    ASSERT_GE(lister, 0) << "a result.txt of neither run";
    const std::optional<tidlist::ListRecord> record = tidlist::read_list_record(
        (dir_.path() / "result_params.txt").string(), tidlist::content_checksum(list));
    // Both runs ended well, so the last to place left its record beside its list.
    ASSERT_TRUE(record.has_value()) << "no record of the list beside it";
    EXPECT_EQ(record->timer0_frequent, timer0[lister]) << "the record of the other run's list";
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"result.txt", "result_params.txt"}));
  }
  std::printf("note: %d of 30 rounds held the first run right after its placing\n", held_rounds);
}

// Whether the file at `path` exists and another process holds its lock.
bool is_locked_by_another(const fs::path& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return locked;
}

// A tool started while another one writes its temporary file (where the
// system cannot write without a name) leaves that file alone: the writer,
// stopped meanwhile, then finishes its list.
TEST_F(FaultTest, TheTemporaryFileOfARunningToolIsKept) {
  // Until the stop lands while the file lives, up to a bound only a hang reaches.
  const auto give_up = std::chrono::steady_clock::now() + tidlist::test_support::kHangBound;
  while (std::chrono::steady_clock::now() < give_up) {
    dir_.clear();
    tidlist::test_support::DirectoryWatch watch(dir_.path());
    const pid_t writer = start_first_run_without_unnamed_files(dir_.path());
    ASSERT_GT(writer, 0);
    const std::string created = watch.next_created(tidlist::test_support::kHangBound);
    kill(writer, SIGSTOP);
    int status = 0;
    waitpid(writer, &status, WUNTRACED);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kSetupRefused) GTEST_SKIP() << "no seccomp";
    // On a busy machine the writer may finish its list before the stop lands: again.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) continue;
    ASSERT_TRUE(WIFSTOPPED(status)) << "status " << status;
    // Only a file its writer has locked by now is one a running tool holds:
    // stopped between making it and locking it, the writer would find it
    // taken away and make another.
    const bool writing =
        !created.empty() && created != "result.txt" && is_locked_by_another(dir_.path() / created);
    if (writing) {
      const ChildResult other = run_program(program_path(), dir_.path(), "");
      EXPECT_TRUE(other.exited_with(0)) << "status " << other.status;
      EXPECT_TRUE(fs::exists(dir_.path() / created)) << created << " was removed";
    }
    kill(writer, SIGCONT);
    waitpid(writer, &status, 0);
    if (!writing) continue;  // stopped before or after the file lived: again
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    expect_written_result_file(dir_.path() / "result.txt");
    EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"result.txt", "result_params.txt"}));
    return;
  }
  FAIL() << "the writer was never stopped while its temporary file existed";
}

// Too little memory for the walk: one line, status 1, no abort, and the
// earlier file as it was. The limit lets the dialogue run but not the walk's
// tables, whatever the number of cores (no thread's stack fits beside them).
TEST_F(FaultTest, RunningOutOfMemoryEndsWithOneLine) {
  if (!kMemoryLimitApplies) GTEST_SKIP() << "AddressSanitizer reserves the address space itself";
  const std::string earlier = "an earlier result.txt\r\n";
  write_result_file(earlier);
  ProgramSetup setup;
  setup.timeout = 60s;
  setup.address_space_limit = 12LL << 20;
  const ChildResult result = run_program(program_path(), dir_.path(), kFirstRunInput, setup);
  EXPECT_TRUE(result.exited_with(tidlist::kOutOfMemoryStatus)) << "status " << result.status;
  EXPECT_NE(result.output.find(texts::kPromptNoCount), std::string::npos) << "no dialogue";
  const std::string end = messages({texts::kOutOfMemory});
  ASSERT_GE(result.output.size(), end.size());
  EXPECT_EQ(result.output.substr(result.output.size() - end.size()), end);
  EXPECT_EQ(read_file(dir_.path() / "result.txt"), earlier);
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"result.txt"});
}

}  // namespace
