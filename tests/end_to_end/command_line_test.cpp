// The built program started with arguments: --help and --version print their
// text in the console's encoding and end at once; anything else is an error
// on standard error with exit status 2. None of them starts the dialogue.
#include "src/console/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "src/kernels/boot_kernel.h"
#include "src/platform/processors.h"
#include "src/text/texts.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/program_arguments.h"
#include "tests/support/text.h"

namespace {

using tidlist::test_support::ChildResult;
using tidlist::test_support::Console;
using tidlist::test_support::ProgramRun;
using tidlist::test_support::run_with_arguments;
using tidlist::test_support::TempDir;
using tidlist::test_support::utf8_to_cp932;
namespace texts = tidlist::texts;

// Ends in a line end, so whatever --version prints after it can be cut off and compared as a line
// of its own.
const std::string kVersionLine = std::string("tidlist ") + TIDLIST_VERSION + "\n";

// Whether `text` is the line --version adds after its first, in UTF-8 or
// CP932: a kernel this CPU runs and the CPUs this process may use.
bool is_walk_line(const std::string& text, bool utf8) {
  // The test cannot tell which kernel the program chose, so the line of any supported one is
  // accepted. A kernel this CPU cannot run is skipped, and naming it fails the test.
  for (tidlist::kernels::Kernel kernel : tidlist::kernels::kAllKernels) {
    if (!tidlist::kernels::kernel_supported(kernel)) continue;
    // The count is taken in the test process, so the match relies on the program being allowed the
    // same CPUs. With 8 usable processors the line must end in "スレッド数: 8".
    const std::string line = std::string("計算カーネル: ") + tidlist::kernels::kernel_name(kernel) +
                             "  スレッド数: " + std::to_string(tidlist::usable_processor_count()) +
                             "\n";
    // Compares the whole text, so a missing line end or anything printed after the line is no
    // match.
    if (text == (utf8 ? line : utf8_to_cp932(line))) return true;
  }
  return false;
}

struct InfoCase {
  const char* name;
  const char* option;
  // Compared byte for byte without conversion, so it must already hold the bytes a pipe receives.
  std::string expected;    // on a pipe
  bool walk_line_follows;  // the kernel and thread count come after `expected`
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// InfoCase; without it a failure would list the raw bytes of the struct.
void PrintTo(const InfoCase& info, std::ostream* out) { *out << info.name; }

class InfoOptionTest : public ::testing::TestWithParam<InfoCase> {
 protected:
  // GoogleTest builds a new fixture for each case, so a file found here afterwards can only come
  // from that case's run.
  TempDir dir_;
};

TEST_P(InfoOptionTest, PrintsItsTextAloneAndExitsZero) {
  const InfoCase& info = GetParam();
  const ProgramRun run = run_with_arguments({info.option}, dir_, Console::kPipes);
  EXPECT_TRUE(run.child.exited_with(0)) << "status " << run.child.status;
  const std::string& output = run.child.output;
  // Must be an ASSERT: the substr below throws std::out_of_range when the output is shorter than
  // `expected`, whereas substr(0, n) here merely stops at the end.
  ASSERT_EQ(output.substr(0, info.expected.size()), info.expected);
  const std::string rest = output.substr(info.expected.size());
  if (info.walk_line_follows) {
    EXPECT_TRUE(is_walk_line(rest, false)) << "no kernel and thread count: " << rest;
  } else {
    EXPECT_EQ(rest, "");
  }
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(dir_.entries().empty()) << "the option touched the working directory";
}

// The last argument names each case from `name`, because GoogleTest allows only letters, digits
// and underscores there; an option such as "/?" would be refused.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, InfoOptionTest,
    ::testing::Values(InfoCase{"Help", "--help", std::string(texts::kUsage), false},
                      // Windows programs' help, and the short form.
                      InfoCase{"SlashQuestionMark", "/?", std::string(texts::kUsage), false},
                      InfoCase{"ShortHelp", "-h", std::string(texts::kUsage), false},
                      InfoCase{"Version", "--version", kVersionLine, true}),
    [](const auto& info) { return std::string(info.param.name); });

class CommandLineTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(CommandLineTest, HelpNamesTheFilesAndOptionsInCp932OnAPipe) {
  const std::string help = run_with_arguments({"--help"}, dir_, Console::kPipes).child.output;
  // The parts are written in UTF-8 and converted for the search, while a failure prints the
  // readable UTF-8 form.
  for (const char* part :
       {"使い方: tidlist [--help | --version]\n", "現在のディレクトリで使うファイル",
        "config.txt         読み込み", "result.txt         作成してから読み込み",
        "result_params.txt  result.txtを作ったときのパラメータ", "timing.txt", "tidlist find ID...",
        "tidlist miss --got", "--version  バージョンを表示", "説明書 guide-ja.txt"}) {
    EXPECT_NE(help.find(utf8_to_cp932(part)), std::string::npos) << part;
  }
}

TEST_F(CommandLineTest, HelpAndVersionAreUtf8OnAUtf8Terminal) {
  const std::string help =
      run_with_arguments({"--help"}, dir_, Console::kUtf8Terminal).child.output;
  // rfind from position 0 can match only at the very start, so this is a prefix test that also
  // rejects text printed before the usage.
  EXPECT_EQ(help.rfind("使い方: tidlist [--help | --version]\n", 0), 0u) << help.substr(0, 80);
  EXPECT_NE(help.find("現在のディレクトリで使うファイル"), std::string::npos);
  EXPECT_EQ(help.find(utf8_to_cp932("使い方")), std::string::npos) << "CP932 on the terminal";
  const ProgramRun version = run_with_arguments({"--version"}, dir_, Console::kUtf8Terminal);
  EXPECT_TRUE(version.child.exited_with(0));
  const std::string& output = version.child.output;
  // Stops here on a mismatch, since cutting off the first line below needs an output at least that
  // long.
  ASSERT_EQ(output.substr(0, kVersionLine.size()), kVersionLine);
  EXPECT_TRUE(is_walk_line(output.substr(kVersionLine.size()), true)) << output;
}

TEST_F(CommandLineTest, ErrorIsUtf8OnAUtf8Terminal) {
  const ProgramRun run = run_with_arguments({"--frobnicate"}, dir_, Console::kUtf8Terminal);
  EXPECT_TRUE(run.child.exited_with(tidlist::kUsageErrorStatus));
  // On the terminal the error is looked for in `output`, not in `errors` as in the pipe cases.
  EXPECT_NE(run.child.output.find("不明なオプション「--frobnicate」です\n"), std::string::npos)
      << run.child.output;
  EXPECT_NE(run.child.output.find("tidlist --help"), std::string::npos);
}

struct BadCase {
  const char* name;
  std::vector<std::string> arguments;
  // Only a view: the text must outlive the case, as the constants in `texts` do.
  std::string_view opening;  // the kind of error
  std::string offending;     // the argument the error names
};
void PrintTo(const BadCase& bad, std::ostream* out) { *out << bad.name; }

class BadArgumentTest : public ::testing::TestWithParam<BadCase> {
 protected:
  TempDir dir_;
};

TEST_P(BadArgumentTest, IsAnErrorOnStandardErrorWithStatusTwo) {
  const BadCase& bad = GetParam();
  const ProgramRun run = run_with_arguments(bad.arguments, dir_, Console::kPipes);
  EXPECT_TRUE(run.child.exited_with(tidlist::kUsageErrorStatus)) << "status " << run.child.status;
  EXPECT_EQ(run.child.output, "") << "the dialogue started or text went to standard output";
  // The whole message is rebuilt from its parts, so extra text fails too. For the empty argument
  // the closing text follows the opening directly.
  EXPECT_EQ(run.errors,
            std::string(bad.opening) + bad.offending + std::string(texts::kBadArgumentClose));
  // Not implied by the comparison above, which would still pass if the shared closing text itself
  // lost this hint.
  EXPECT_NE(run.errors.find("tidlist --help"), std::string::npos) << "no pointer to the usage";
  EXPECT_TRUE(dir_.entries().empty()) << "the error touched the working directory";
}

// A lone "-" counts as a word, not an option, and "--help=all" is named whole. With two arguments
// the one that does not belong is named: "--help" after "--version", but "extra" when it comes
// before "--help".
INSTANTIATE_TEST_SUITE_P(
    CommandLine, BadArgumentTest,
    ::testing::Values(
        BadCase{
            "UnknownLongOption", {"--frobnicate"}, texts::kUnknownOptionOpening, "--frobnicate"},
        BadCase{"UnknownShortOption", {"-x"}, texts::kUnknownOptionOpening, "-x"},
        BadCase{"OptionWithValue", {"--help=all"}, texts::kUnknownOptionOpening, "--help=all"},
        BadCase{"FileName", {"config.txt"}, texts::kExtraArgumentOpening, "config.txt"},
        BadCase{"Dash", {"-"}, texts::kExtraArgumentOpening, "-"},
        BadCase{"EmptyWord", {""}, texts::kExtraArgumentOpening, ""},
        BadCase{"ExtraAfterHelp", {"--help", "extra"}, texts::kExtraArgumentOpening, "extra"},
        BadCase{
            "SecondKnownOption", {"--version", "--help"}, texts::kExtraArgumentOpening, "--help"},
        BadCase{"WordBeforeHelp", {"extra", "--help"}, texts::kExtraArgumentOpening, "extra"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
