// The built program under faults it must survive: a file-size limit that
// stops result.txt from being written, and damaged result.txt files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "src/texts.h"
#include "tests/child_process.h"

namespace {

using tidlist::test_support::program_path;
using tidlist::test_support::run_program;
using tidlist::test_support::TempDir;
using tidlist::test_support::utf8_to_cp932;
namespace texts = tidlist::texts;

constexpr uint64_t kResultFileBytes = 65536 * 48;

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

class FaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (program_path().empty()) GTEST_SKIP() << "TIDLIST_BINARY is not set";
  }
  void write_result_file(const std::string& bytes) {
    std::ofstream(dir_.path() / "result.txt", std::ios::binary) << bytes;
  }

  TempDir dir_;
};

TEST_F(FaultTest, AFileSizeLimitIsReportedAndLeavesNoFile) {
  const std::string failed_prefix = utf8_to_cp932("result.txtを書き込めませんでした(");
  for (const long long limit :
       {0LL, 4096LL, 1000000LL, static_cast<long long>(kResultFileBytes) - 1}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    const auto result = run_program(program_path(), dir_.path(), kFirstRunInput, limit);
    EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
    const std::string& out = result.output;
    const size_t writing = out.find(std::string(texts::kWritingFile) + "\n");
    ASSERT_NE(writing, std::string::npos);
    const size_t failed = out.find(failed_prefix, writing);
    ASSERT_NE(failed, std::string::npos) << out.substr(writing);
    const size_t reason_end = out.find(")\n", failed);
    ASSERT_NE(reason_end, std::string::npos);
    EXPECT_GT(reason_end, failed + failed_prefix.size()) << "no reason given";
    EXPECT_EQ(out.find(texts::kCreatedResult), std::string::npos);
    // The tool goes on: the next pass finds no file and asks again.
    const std::string next_pass =
        std::string(texts::kReadingResult) + "\n" + std::string(texts::kResultReadFailed) + "\n";
    EXPECT_NE(out.find(next_pass, reason_end), std::string::npos);
    EXPECT_TRUE(dir_.entries().empty());
  }
}

TEST_F(FaultTest, ALimitOfTheWholeFileIsEnough) {
  const auto result = run_program(program_path(), dir_.path(), kFirstRunInput, kResultFileBytes);
  EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
  EXPECT_NE(result.output.find(texts::kCreatedResult), std::string::npos);
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"result.txt"});
  EXPECT_EQ(std::filesystem::file_size(dir_.path() / "result.txt"), kResultFileBytes);
}

std::string random_bytes(size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(generator() & 0xFF);
  return bytes;
}

std::string repeated_lines(size_t line_bytes) {
  std::string line(line_bytes - 2, 'x');
  line += "\r\n";
  std::string file;
  for (int i = 0; i < 65536; ++i) file += line;
  return file;
}

TEST_F(FaultTest, DamagedResultFilesAreLookedUpWithoutHarm) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  const Case cases[] = {
      {"empty", ""},
      {"short", "00000, abc\r\n"},
      {"47-byte lines", repeated_lines(47)},
      {"49-byte lines", repeated_lines(49)},
      {"no line ends", std::string(kResultFileBytes, 'x')},
      {"random bytes", random_bytes(kResultFileBytes, 7)},
      {"random bytes, short", random_bytes(1000, 8)},
  };
  const std::string prompt(texts::kLookupPrompt);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write_result_file(c.bytes);
    const auto result = run_program(program_path(), dir_.path(), "0\n65535\n65536\n4294967295\n");
    EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
    // Four IDs answered, then the prompt at which the input ends.
    EXPECT_EQ(count_of(result.output, prompt), 5u);
    // IDs from 65536 on have no line: the empty text.
    EXPECT_GE(count_of(result.output, prompt + "\n\n\n\n"), 2u);
    EXPECT_EQ(dir_.entries(), std::vector<std::string>{"result.txt"});
  }
}

TEST_F(FaultTest, ADirectoryNamedResultTxtDoesNotStopTheTool) {
  std::filesystem::create_directory(dir_.path() / "result.txt");
  const auto result = run_program(program_path(), dir_.path(), "0\n65535\n65536\n4294967295\n");
  EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
  EXPECT_TRUE(std::filesystem::is_directory(dir_.path() / "result.txt"));
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"result.txt"});
}

}  // namespace
