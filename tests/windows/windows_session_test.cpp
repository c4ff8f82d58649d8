// tidlist.exe, the Windows build, run under Wine beside the Linux build on the
// same keyboard sessions: typed with CR LF line ends (and ended by Ctrl-Z), it
// writes the same result.txt, leaves no other file, and writes the same
// console bytes up to its CR LF line ends, full-width answers included. At a
// console (Wine's, on a pseudo-terminal) its Japanese texts show as such, it
// takes full-width answers, Ctrl-C ends it with status 130, leaving an
// earlier result.txt as it was, and a file dropped onto it is answered with
// what to do instead and a wait for Enter. Needs Wine and the exe
// that `make windows` builds; skips with a message without them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/platform/terminal.h"
#include "src/text/texts.h"
#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/text.h"

namespace {

namespace fs = std::filesystem;
using tidlist::test_support::ChildResult;
using tidlist::test_support::program_path;
using tidlist::test_support::ProgramSetup;
using tidlist::test_support::read_file;
using tidlist::test_support::run_program;
using tidlist::test_support::TempDir;
using tidlist::test_support::TerminalSession;
using tidlist::test_support::utf8_to_cp932;
using tidlist::test_support::write_file;
using namespace std::chrono_literals;
namespace texts = tidlist::texts;

std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

// The first `wine` on the PATH, or empty.
std::string find_wine() {
  std::string path = environment("PATH");
  for (size_t start = 0; start <= path.size();) {
    const size_t end = std::min(path.find(':', start), path.size());
    const fs::path candidate = fs::path(path.substr(start, end - start)) / "wine";
    if (end > start && access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// Each LF of `text` as CR LF, as a Windows console sends typed lines.
std::string with_crlf(std::string_view text) {
  std::string out;
  for (const char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// Each CR LF of `text` as LF.
std::string without_crlf(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
}

// Where an LF of `text` comes without a CR before it, or npos.
size_t lone_line_feed(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return i;
  }
  return std::string_view::npos;
}

// The offset of the first byte where `a` and `b` differ (the shorter one's
// size when one begins the other).
size_t first_difference(std::string_view a, std::string_view b) {
  return std::mismatch(a.begin(), a.begin() + std::min(a.size(), b.size()), b.begin()).first -
         a.begin();
}

// A shell script that starts the exe under Wine in the tests' prefix
// (through tests/windows/run_under_wine.sh), with `argument` when one is
// given, so that the tests' runner, which starts a program without arguments,
// can run it.
class WineLauncher {
 public:
  explicit WineLauncher(const std::string& exe, const std::string& argument = {})
      : path_((dir_.path() / "tidlist-under-wine").string()) {
    write_file(path_, std::string("#!/bin/sh\nWINEPREFIX='") + TIDLIST_WINE_PREFIX + "' exec '" +
                          TIDLIST_RUN_UNDER_WINE + "' '" + exe + "'" +
                          (argument.empty() ? "" : " '" + argument + "'") + "\n");
    chmod(path_.c_str(), 0755);
  }
  const std::string& path() const { return path_; }

 private:
  TempDir dir_;
  std::string path_;
};

// One keyboard session, given to both builds in fresh directories.
struct Session {
  const char* name;
  std::string keyboard;                              // as typed on Linux, LF line ends
  std::string windows_ending;                        // typed after the session on Windows only
  bool writes_result;                                // the session ends with a complete result.txt
  std::function<void(const fs::path& dir)> prepare;  // files found in the directory
};

// Names the case in test listings.
void PrintTo(const Session& s, std::ostream* out) { *out << s.name; }

// The parameters of the example console typed at the keyboard: nazo base,
// MAC address, VCount, then the two Timer0 values given.
std::string typed_parameters(const char* timer0_frequent, const char* timer0_shifted) {
  return std::string("2215f10\n0\n9\nbf\n12\n34\n56\n5f\n") + timer0_frequent + "\n" +
         timer0_shifted + "\n8\n6\n";
}

// Seconds 0 to 0 and up to nine No presses.
constexpr char kWalkBounds[] = "0\n0\n9\n";
// Lookups once the file is there: the first and the last TID, one between,
// one without a line and one that is no number.
constexpr char kLookups[] = "0\n65535\n4660\n65536\nabc\n";
// A config.txt of the first title with two different Timer0 values.
constexpr char kConfig[] = "60 c7a c79 x 6 8 00-09-bf-12-34-56 5 2215F10\r\n";

// A list of the typed example console made by the Linux build, then a
// config.txt that differs from it in VCount.
void make_list_then_change_config(const fs::path& dir) {
  const ChildResult made =
      run_program(program_path(), dir, typed_parameters("c79", "c7a") + "N\n" + kWalkBounds);
  EXPECT_TRUE(made.exited_with(0)) << "status " << made.status;
  write_file(dir / "config.txt", kConfig);
}

// Skips without the Linux build, Wine or the exe.
class WineTest : public testing::Test {
 protected:
  void SetUp() override {
    exe_ = TIDLIST_WINDOWS_BINARY;
    if (program_path().empty()) GTEST_SKIP() << "TIDLIST_BINARY is not set";
    if (find_wine().empty()) GTEST_SKIP() << "Wine is not installed (make windows installs it)";
    if (exe_.empty() || !fs::exists(exe_)) {
      GTEST_SKIP() << "no tidlist.exe at '" << exe_ << "' (make windows builds it)";
    }
  }

  std::string exe_;
};

class WindowsSessionTest : public WineTest, public testing::WithParamInterface<Session> {};

TEST_P(WindowsSessionTest, WritesWhatTheLinuxBuildWrites) {
  const Session& s = GetParam();
  TempDir linux_dir;
  TempDir windows_dir;
  if (s.prepare) {
    s.prepare(linux_dir.path());
    s.prepare(windows_dir.path());
  }
  const ChildResult on_linux = run_program(program_path(), linux_dir.path(), s.keyboard);
  const WineLauncher launcher(exe_);
  const ChildResult on_windows = run_program(launcher.path(), windows_dir.path(),
                                             with_crlf(s.keyboard) + with_crlf(s.windows_ending));
  ASSERT_TRUE(on_linux.exited_with(0)) << "status " << on_linux.status;
  ASSERT_FALSE(on_windows.timed_out);
  ASSERT_TRUE(on_windows.exited_with(0)) << "status " << on_windows.status;

  EXPECT_EQ(windows_dir.entries(), linux_dir.entries());
  if (s.writes_result) {
    const std::string linux_result = read_file(linux_dir.path() / "result.txt");
    ASSERT_EQ(linux_result.size(), 65536u * 48);
    const std::string windows_result = read_file(windows_dir.path() / "result.txt");
    EXPECT_TRUE(windows_result == linux_result)
        << "result.txt differs from byte " << first_difference(windows_result, linux_result);
    // The list's record too, CR LF line ends and all.
    const std::string linux_record = read_file(linux_dir.path() / "result_params.txt");
    EXPECT_FALSE(linux_record.empty());
    EXPECT_EQ(read_file(windows_dir.path() / "result_params.txt"), linux_record);
  }
  EXPECT_EQ(lone_line_feed(on_windows.output), std::string::npos)
      << "an LF without CR on the Windows console";
  const std::string windows_console = without_crlf(on_windows.output);
  EXPECT_TRUE(windows_console == on_linux.output)
      << "console bytes differ from byte " << first_difference(windows_console, on_linux.output)
      << "; Windows " << windows_console.size() << " bytes, Linux " << on_linux.output.size();
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, WindowsSessionTest,
    testing::Values(
        // Equal Timer0 values, so that the walk ends within a second, then lookups.
        Session{"first_run_equal_timer0",
                typed_parameters("c79", "c79") + "N\n" + kWalkBounds + kLookups,
                "",
                true,
                {}},
        // Two Timer0 values kept (drift answered Y after a word it does not take),
        // and answers the dialogue asks again: a hex digit that is none, seconds
        // out of range.
        Session{"drift_kept_and_answers_asked_again",
                "zz\n" + typed_parameters("c79", "c7a") + "yes\nY\n0\n100\n0\n0\n9\n0\n",
                "",
                true,
                {}},
        // From config.txt, replacing an earlier result.txt of the wrong size.
        Session{"config_and_an_earlier_file_replaced", std::string("Y\n") + kWalkBounds + "1\n", "",
                true,
                [](const fs::path& dir) {
                  write_file(dir / "config.txt", kConfig);
                  write_file(dir / "result.txt", "too short\r\n");
                }},
        // Typed with a Japanese input method: full-width digits, letters, Y/N
        // and spaces at every kind of prompt.
        Session{
            "full_width_answers",
            utf8_to_cp932("２２１５ｆ１０\n０\n９\nｂｆ\n１２\n３４\n５６\n５ｆ\nｃ７９\n"
                          "０ｘｃ７９\n８\n６\nＮ\n０\u3000０\n９\n０\n６５５３５\u3000４６６０\n"),
            "",
            true,
            {}},
        // A list with its record, and a config.txt of another VCount: asked
        // about at start, kept on Enter (CR LF on Windows) or made anew on Y.
        Session{"changed_config_kept", "\n0\n", "", true, make_list_then_change_config},
        Session{"changed_config_made_anew", std::string("Y\nN\n") + kWalkBounds + "0\n", "", true,
                make_list_then_change_config},
        Session{"changed_config_made_anew_on_full_width_y",
                utf8_to_cp932("Ｙ\nN\n") + kWalkBounds + "0\n", "", true,
                make_list_then_change_config},
        // A result.txt of the right size that is no list, and a config.txt with a
        // Timer0 no console has, both said why; a Timer0 as wide is asked again at
        // the keyboard, and lookup words that are not wholly digits get the hint.
        Session{
            "damaged_file_wide_values_and_words_that_are_no_id",
            typed_parameters("10c79\nc79", "c79") + "N\n" + kWalkBounds + "0x10\n1e3\n42abc\n42\n",
            "", true,
            [](const fs::path& dir) {
              write_file(dir / "config.txt", "5e 10c79 c79 x 6 8 00-09-bf-12-34-56 4\r\n");
              write_file(dir / "result.txt", std::string(65536 * 48, '\0'));
            }},
        // Ctrl-Z ends the input on Windows where Linux sees the end of the
        // stream: what follows it is not read.
        Session{"ctrl_z_ends_the_input", "2215f10\n0\n9\n", "\x1a\nbf\n12\n", false, {}}),
    [](const testing::TestParamInfo<Session>& info) { return info.param.name; });

// Started with the keyboard closed, both builds read the end of input at the
// first prompt and end alike.
TEST_F(WineTest, AClosedKeyboardReadsAsTheEndOfInput) {
  ProgramSetup closed_keyboard;
  closed_keyboard.closed_descriptor = 0;
  TempDir linux_dir;
  TempDir windows_dir;
  const ChildResult on_linux = run_program(program_path(), linux_dir.path(), "", closed_keyboard);
  const WineLauncher launcher(exe_);
  const ChildResult on_windows =
      run_program(launcher.path(), windows_dir.path(), "", closed_keyboard);
  EXPECT_TRUE(on_linux.exited_with(0)) << "status " << on_linux.status;
  EXPECT_TRUE(on_windows.exited_with(0)) << "status " << on_windows.status;
  EXPECT_FALSE(on_linux.output.empty());
  EXPECT_EQ(without_crlf(on_windows.output), on_linux.output);
  EXPECT_TRUE(windows_dir.entries().empty());
}

// Standard output that takes nothing (/dev/full): the exe ends as the Linux
// build does, with the line on standard error and status 5, at a lookup and
// at a creation, the files as they were.
TEST_F(WineTest, OutputThatCannotBeWrittenEndsWithALineAndStatusFive) {
  const WineLauncher launcher(exe_);
  for (const bool lookup : {true, false}) {
    SCOPED_TRACE(lookup ? "lookup" : "creation");
    TempDir dir;
    TempDir input_dir;
    if (lookup) {
      const ChildResult made = run_program(program_path(), dir.path(),
                                           typed_parameters("c79", "c79") + "N\n" + kWalkBounds);
      ASSERT_TRUE(made.exited_with(0)) << "status " << made.status;
    }
    const std::string list = read_file(dir.path() / "result.txt");
    write_file(input_dir.path() / "keys",
               with_crlf(typed_parameters("c79", "c79") + "N\n" + kWalkBounds + "0\n"));
    const int in = open((input_dir.path() / "keys").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (out < 0) GTEST_SKIP() << "no /dev/full here";
    const ChildResult result =
        tidlist::test_support::run_program_on(launcher.path(), dir.path(), in, out);
    EXPECT_TRUE(result.exited_with(5)) << "status " << result.status;
    const std::string& errors = result.output;
    const std::string opening = texts::output_failed("");
    EXPECT_NE(errors.find(opening.substr(0, opening.find('('))), std::string::npos) << errors;
    EXPECT_EQ(read_file(dir.path() / "result.txt"), list);
    EXPECT_EQ(dir.entries(), lookup ? (std::vector<std::string>{"result.txt", "result_params.txt"})
                                    : std::vector<std::string>{});
  }
}

// A folder that cannot hold result.txt (a directory of that name) is found
// out before any question by both builds alike, with the same status, and the
// stale temporary files of killed runs are cleared at start, the player's
// copies kept.
TEST_F(WineTest, TheFolderCheckAndTheClearingAtStartMatchTheLinuxBuild) {
  TempDir linux_dir;
  TempDir windows_dir;
  for (const TempDir* dir : {&linux_dir, &windows_dir}) {
    fs::create_directory(dir->path() / "result.txt");
    write_file(dir->path() / ".tidlist.result.txt.Ab12Cd", "partial");
    write_file(dir->path() / "result.txt.Ab12C", "not the tool's");
    write_file(dir->path() / "result.txt.backup", "the player's copy");
    write_file(dir->path() / "result_params.txt.backup", "the player's copy");
  }
  const std::string keyboard = typed_parameters("c79", "c79");
  const ChildResult on_linux = run_program(program_path(), linux_dir.path(), keyboard);
  const WineLauncher launcher(exe_);
  const ChildResult on_windows =
      run_program(launcher.path(), windows_dir.path(), with_crlf(keyboard));
  EXPECT_TRUE(on_linux.exited_with(3)) << "status " << on_linux.status;
  EXPECT_TRUE(on_windows.exited_with(3)) << "status " << on_windows.status;
  EXPECT_EQ(without_crlf(on_windows.output), on_linux.output);
  const std::vector<std::string> left{"result.txt", "result.txt.Ab12C", "result.txt.backup",
                                      "result_params.txt.backup"};
  EXPECT_EQ(linux_dir.entries(), left);
  EXPECT_EQ(windows_dir.entries(), left);
}

// What a console shows of CP932 text on Wine's terminal: its UTF-8 form, up
// to its first line end (where the terminal has CR LF).
std::string shown(std::string_view cp932) {
  return tidlist::terminal::cp932_to_utf8(cp932.substr(0, cp932.find('\n')));
}

// `screen` without its control sequences (ESC [ ... and a final letter), which
// Wine's console writes around each text, and with CR LF as LF.
std::string plain(std::string_view screen) {
  std::string out;
  for (size_t i = 0; i < screen.size(); ++i) {
    if (screen[i] == '\x1b' && i + 1 < screen.size() && screen[i + 1] == '[') {
      for (i += 2; i < screen.size() && !(screen[i] >= '@' && screen[i] <= '~');) ++i;
      continue;
    }
    out += screen[i];
  }
  return without_crlf(out);
}

// tidlist.exe at a console window: Wine's console on a pseudo-terminal, in a
// UTF-8 locale, where Enter is CR.
class WindowsConsoleTest : public WineTest {
 protected:
  void SetUp() override {
    WineTest::SetUp();
    if (IsSkipped()) return;
    launcher_.emplace(exe_);
  }

  std::unique_ptr<TerminalSession> start() {
    return std::make_unique<TerminalSession>(launcher_->path(), dir_.path(), "C.UTF-8");
  }

  // Types `lines`, each followed by Enter, once the program waits for them.
  // Wine's console puts the terminal in raw mode only when the program
  // starts to read, a moment after its prompt shows: keys typed before that
  // would reach it as the terminal's cooked lines.
  static void type_lines(TerminalSession& console, std::string_view lines) {
    ASSERT_TRUE(console.wait_for_raw_mode(60s)) << "the console never read its keyboard";
    std::string keys(lines);
    std::replace(keys.begin(), keys.end(), '\n', '\r');
    console.type(keys);
  }

  // Types Ctrl-C, once the console reads its keyboard (see type_lines).
  static void interrupt(TerminalSession& console) {
    ASSERT_TRUE(console.wait_for_raw_mode(60s)) << "the console never read its keyboard";
    console.type("\x03");
  }

  std::optional<WineLauncher> launcher_;
  TempDir dir_;
};

TEST_F(WindowsConsoleTest, ShowsJapaneseTextsAndWritesTheLinuxResult) {
  const std::string keyboard = typed_parameters("c79", "c79") + "N\n" + kWalkBounds;
  TempDir linux_dir;
  ASSERT_TRUE(run_program(program_path(), linux_dir.path(), keyboard).exited_with(0));
  const auto console = start();
  ASSERT_TRUE(console->wait_for(shown(texts::kPromptNazo), 60s)) << plain(console->output());
  type_lines(*console, keyboard);
  ASSERT_TRUE(console->wait_for(shown(texts::kCreatedResult), 60s)) << plain(console->output());
  ASSERT_TRUE(console->wait_for(shown(texts::kLookupPrompt), 60s));
  const std::string result = read_file(dir_.path() / "result.txt");
  EXPECT_TRUE(result == read_file(linux_dir.path() / "result.txt")) << "result.txt differs";
  // The line of TID 1 as the console shows it.
  const size_t shown_so_far = console->output().size();
  type_lines(*console, "1\n");
  const std::string line = shown(result.substr(48, 46));
  EXPECT_TRUE(console->wait_for(line, 60s, shown_so_far)) << plain(console->output());
  // A console window is where the lookup says how the entry fares under drift.
  EXPECT_TRUE(console->wait_for(shown(texts::kDriftMarkerNotConsidered), 60s, shown_so_far))
      << plain(console->output());
  interrupt(*console);
  ASSERT_TRUE(console->wait_exit(60s));
  EXPECT_TRUE(console->exited_with(130)) << console->status();

  const std::string screen = plain(console->output());
  EXPECT_NE(screen.find(shown(texts::kAbout)), std::string::npos) << screen;
  EXPECT_NE(screen.find(shown(texts::kDriftQuestion)), std::string::npos);
  // The live progress line, redrawn in place, not the lines written to a pipe.
  EXPECT_NE(screen.find("\r" + shown("\x90\x69\x92\xbb ")), std::string::npos) << screen;
  EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"result.txt", "result_params.txt"}));
}

// Full-width answers typed at the console window make the list the Linux
// build makes from the half-width ones.
TEST_F(WindowsConsoleTest, TakesFullWidthAnswers) {
  const std::string keyboard = typed_parameters("c79", "c79") + "N\n" + kWalkBounds;
  TempDir linux_dir;
  ASSERT_TRUE(run_program(program_path(), linux_dir.path(), keyboard).exited_with(0));
  const auto console = start();
  ASSERT_TRUE(console->wait_for(shown(texts::kPromptNazo), 60s)) << plain(console->output());
  type_lines(*console,
             "２２１５ｆ１０\n０\n９\nＢＦ\n１２\n３４\n５６\n５ｆ\nｃ７９\nｃ７９\n８\n６\n"
             "ｎ\n０\n\u3000０\n９\n");
  ASSERT_TRUE(console->wait_for(shown(texts::kCreatedResult), 60s)) << plain(console->output());
  ASSERT_TRUE(console->wait_for(shown(texts::kLookupPrompt), 60s));
  EXPECT_TRUE(read_file(dir_.path() / "result.txt") == read_file(linux_dir.path() / "result.txt"))
      << "result.txt differs";
  interrupt(*console);
  ASSERT_TRUE(console->wait_exit(60s));
  EXPECT_TRUE(console->exited_with(130)) << console->status();
}

// A file dropped onto the exe starts it, alone in a new console window, with
// the file as its argument: the error says what to do instead, and the
// window stays open until Enter.
TEST_F(WindowsConsoleTest, ADroppedFileSaysWhatToDoAndWaitsForEnter) {
  const WineLauncher dropped(exe_, "C:\\users\\config.txt");
  TerminalSession console(dropped.path(), dir_.path(), "C.UTF-8");
  ASSERT_TRUE(console.wait_for(shown(texts::kPressEnterToClose), 60s)) << plain(console.output());
  const std::string screen = plain(console.output());
  EXPECT_NE(screen.find("C:\\users\\config.txt"), std::string::npos) << screen;
  EXPECT_NE(screen.find(shown(texts::kAloneInWindowHint)), std::string::npos) << screen;
  type_lines(console, "\n");
  ASSERT_TRUE(console.wait_exit(60s)) << "still waiting after Enter";
  EXPECT_TRUE(console.exited_with(2)) << console.status();
  EXPECT_TRUE(dir_.entries().empty());
}

// Ctrl-C at a prompt and during the walk: status 130, no file left but the
// earlier result.txt, which is as it was.
TEST_F(WindowsConsoleTest, CtrlCEndsWith130AndLeavesTheEarlierFile) {
  write_file(dir_.path() / "result.txt", "an earlier file\r\n");
  {
    const auto console = start();
    ASSERT_TRUE(console->wait_for(shown(texts::kPromptNazo), 60s)) << plain(console->output());
    interrupt(*console);
    ASSERT_TRUE(console->wait_exit(60s));
    EXPECT_TRUE(console->exited_with(130)) << console->status();
  }
  {
    // All seconds of the century with both Timer0 values: far longer than
    // the wait for the first progress line.
    const auto console = start();
    ASSERT_TRUE(console->wait_for(shown(texts::kPromptNazo), 60s)) << plain(console->output());
    type_lines(*console, typed_parameters("c79", "c7a") + "Y\n0\n59\n9\n");
    ASSERT_TRUE(console->wait_for("%", 60s)) << plain(console->output());
    interrupt(*console);
    ASSERT_TRUE(console->wait_exit(60s));
    EXPECT_TRUE(console->exited_with(130)) << console->status();
  }
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"result.txt"});
  EXPECT_EQ(read_file(dir_.path() / "result.txt"), "an earlier file\r\n");
}

}  // namespace
