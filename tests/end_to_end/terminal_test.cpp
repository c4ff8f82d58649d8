// The built program in a pseudo-terminal with a UTF-8 locale, driven as a user
// at the keyboard would drive it.
#include "src/platform/terminal.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/program.h"
#include "tests/support/result_files.h"
#include "tests/support/text.h"

namespace {

using namespace std::chrono_literals;
using tidlist::test_support::kHangBound;
using tidlist::test_support::program_path;
using tidlist::test_support::read_file;
using tidlist::test_support::TempDir;
using tidlist::test_support::TerminalSession;
using tidlist::test_support::utf8_to_cp932;
using tidlist::test_support::write_file;

constexpr auto kPromptWait = 20s;

// True when `text` is well-formed UTF-8.
bool is_utf8(const std::string& text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80           ? 1
                          : (lead >> 5) == 0x6  ? 2
                          : (lead >> 4) == 0xE  ? 3
                          : (lead >> 3) == 0x1E ? 4
                                                : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    }
    i += length;
  }
  return true;
}

// Length of the prefix of `text` that has the form `shape`, or npos when none
// has. In a shape '#' stands for one digit, '+' for a number of one or more
// digits grouped by commas and '_' for one or more blanks; everything else
// stands for itself.
size_t shape_prefix(std::string_view text, std::string_view shape) {
  auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
  size_t at = 0;
  for (const char token : shape) {
    if (token == '#' || token == '+' || token == '_') {
      auto fits = [&](char c) {
        return token == '_' ? c == ' ' : is_digit(c) || (token == '+' && c == ',');
      };
      if (at >= text.size() || !fits(text[at])) return std::string_view::npos;
      ++at;
      if (token != '#') {
        while (at < text.size() && fits(text[at])) ++at;
      }
    } else {
      if (at >= text.size() || text[at] != token) return std::string_view::npos;
      ++at;
    }
  }
  return at;
}

// True when some part of `text` starting with `start` has the form `shape`
// (which begins with `start`).
bool contains_shape(std::string_view text, std::string_view start, std::string_view shape) {
  for (size_t at = text.find(start); at != std::string_view::npos; at = text.find(start, at + 1)) {
    if (shape_prefix(text.substr(at), shape) != std::string_view::npos) return true;
  }
  return false;
}

// A well-formed result.txt whose every line names the same date-time.
std::string sample_result_file() {
  const std::string entry = utf8_to_cp932("00年01月01日, 00時00分00秒, いいえを0回");
  return tidlist::test_support::result_file_of([&](unsigned) { return entry; });
}

class TerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (program_path().empty()) GTEST_SKIP() << "TIDLIST_BINARY is not set";
  }

  // Waits for `prompt` after everything seen so far, then types `keys`.
  void answer(TerminalSession& session, std::string_view prompt, std::string_view keys) {
    ASSERT_TRUE(session.wait_for(prompt, kPromptWait, seen_)) << "no prompt " << prompt << " in:\n"
                                                              << session.output().substr(seen_);
    seen_ = session.output().find(prompt, seen_) + prompt.size();
    session.type(keys);
  }

  // The keyboard entry of a first run: parameters, drift answer, seconds and
  // No limit.
  void enter_parameters(TerminalSession& session, const char* timer0_shifted, const char* drift,
                        const char* upper_second) {
    const std::vector<std::pair<std::string, std::string>> answers = {
        {"nazo >0x", "2215f10\n"},
        {"マックアドレス1 >0x", "0\n"},
        {"マックアドレス2 >0x", "9\n"},
        {"マックアドレス3 >0x", "bf\n"},
        {"マックアドレス4 >0x", "12\n"},
        {"マックアドレス5 >0x", "34\n"},
        {"マックアドレス6 >0x", "56\n"},
        {"VCount >0x", "5f\n"},
        {"よく出るTimer0 >0x", "c79\n"},
        {"タイマーずれのTimer0 >0x", std::string(timer0_shifted) + "\n"},
        {"Frame >0x", "8\n"},
        {"GxStat >0x", "6\n"},
        {"timer0ずれを考慮しますか？(Y/N) >", std::string(drift) + "\n"},
        {"秒の下限 >", "0\n"},
        {"秒の上限 >", std::string(upper_second) + "\n"},
        {"いいえを押す回数の上限(最大9) >", "9\n"},
    };
    for (const auto& [prompt, keys] : answers) {
      answer(session, prompt, keys);
      if (HasFatalFailure()) return;
    }
  }

  TempDir dir_;
  size_t seen_ = 0;
};

TEST_F(TerminalTest, AWholeSessionReadsAsUtf8) {
  TerminalSession session(program_path(), dir_.path(), "C.UTF-8");
  ASSERT_TRUE(session.wait_for("このツールはXY・ORASのIDくじに合わせて", kPromptWait));
  ASSERT_TRUE(session.wait_for("パラメータをキーボードから入力してください", kPromptWait));
  // Equal Timer0 values: the walk finds every TID quickly.
  enter_parameters(session, "c79", "N", "0");
  ASSERT_FALSE(HasFatalFailure());
  answer(session, "result.txtを作成しました", "");
  ASSERT_FALSE(HasFatalFailure());
  answer(session, "検索したいID >", "0\n");
  ASSERT_FALSE(HasFatalFailure());
  answer(session, "検索したいID >", "\x04");  // Ctrl-D: end of input
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(session.wait_exit(kHangBound)) << session.output();
  EXPECT_TRUE(session.exited_with(0)) << session.status();

  const std::string& screen = session.output();
  EXPECT_TRUE(is_utf8(screen));
  for (const char* text : {"result.txtを読み込みます...", "result.txtの読み込み失敗",
                           "config.txtの読み込み失敗", "ファイルに書き出します"}) {
    EXPECT_NE(screen.find(text), std::string::npos) << text;
  }
  // The live progress line, drawn last with the final count, before the
  // closing lines.
  const size_t closing = screen.find("\r\n要件を満たした割合 65536 / 65536\r\n\r\n");
  ASSERT_NE(closing, std::string::npos) << screen;
  const size_t last_draw = screen.rfind("\r進捗 ", closing);
  ASSERT_NE(last_draw, std::string::npos) << screen;
  const std::string last_line = screen.substr(last_draw + 1, closing - last_draw - 1);
  const std::string_view trimmed(last_line.data(), last_line.find_last_not_of(' ') + 1);
  EXPECT_EQ(shape_prefix(trimmed, "進捗 65536_+.#%_+件/秒_残り +:##:##"), trimmed.size())
      << last_line;
  // The lookup of TID 0 shows its line as UTF-8.
  EXPECT_TRUE(contains_shape(screen, "\r\n00000, ",
                             "\r\n00000, ##年##月##日, ##時##分##秒, いいえを#回\r\n"))
      << screen;
  EXPECT_EQ(std::filesystem::file_size(dir_.path() / "result.txt"), 65536u * 48);
  EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"result.txt", "result_params.txt"}));
}

// Typed with a Japanese input method at a UTF-8 terminal: full-width answers
// at every kind of prompt make the same list as the half-width ones.
TEST_F(TerminalTest, FullWidthAnswersAtAUtf8TerminalMakeTheSameList) {
  TempDir half_width_dir;
  {
    TerminalSession session(program_path(), half_width_dir.path(), "C.UTF-8");
    enter_parameters(session, "c79", "N", "0");
    ASSERT_FALSE(HasFatalFailure());
    answer(session, "検索したいID >", "\x04");
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(session.wait_exit(60s)) << session.output();
  }
  seen_ = 0;
  TerminalSession session(program_path(), dir_.path(), "C.UTF-8");
  const std::vector<std::pair<std::string, std::string>> answers = {
      {"nazo >0x", "２２１５ｆ１０\n"},
      {"マックアドレス1 >0x", "０\n"},
      {"マックアドレス2 >0x", "９\n"},
      {"マックアドレス3 >0x", "ＢＦ\n"},
      {"マックアドレス4 >0x", "１２\n"},
      {"マックアドレス5 >0x", "３４\n"},
      {"マックアドレス6 >0x", "５６\n"},
      {"VCount >0x", "５ｆ\n"},
      {"よく出るTimer0 >0x", "ｃ７９\n"},
      {"タイマーずれのTimer0 >0x", "０ｘｃ７９\n"},
      {"Frame >0x", "８\n"},
      {"GxStat >0x", "６\n"},
      {"timer0ずれを考慮しますか？(Y/N) >", "Ｎ\n"},
      {"秒の下限 >", "０\n"},
      {"秒の上限 >", "　０\n"},
      {"いいえを押す回数の上限(最大9) >", "９\n"},
      {"検索したいID >", "６５５３５\n"},
  };
  for (const auto& [prompt, keys] : answers) {
    answer(session, prompt, keys);
    ASSERT_FALSE(HasFatalFailure());
  }
  const std::string expected = read_file(half_width_dir.path() / "result.txt");
  ASSERT_EQ(expected.size(), 65536u * 48);
  EXPECT_TRUE(read_file(dir_.path() / "result.txt") == expected) << "result.txt differs";
  // The lookup of the full-width ID shows its line.
  answer(session, tidlist::terminal::cp932_to_utf8(expected.substr(65535 * 48, 46)), "");
  ASSERT_FALSE(HasFatalFailure());
  answer(session, "検索したいID >", "\x04");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(session.wait_exit(60s)) << session.output();
  EXPECT_TRUE(session.exited_with(0)) << session.status();
}

// f typed full-width at the lookup prompt of a UTF-8 terminal: the search
// runs with live progress on the screen, whose last line says nothing is
// left, then the entries and the next lookup.
TEST_F(TerminalTest, FindAtTheLookupPromptShowsItsProgressToTheEnd) {
  TerminalSession session(program_path(), dir_.path(), "C.UTF-8");
  enter_parameters(session, "c79", "N", "0");
  ASSERT_FALSE(HasFatalFailure());
  answer(session, "検索したいID >", "ｆ　５　\n");
  ASSERT_FALSE(HasFatalFailure());
  answer(session, "ID 5: このTimer0でこのIDになる組み合わせ ", "");
  ASSERT_FALSE(HasFatalFailure());
  answer(session, "検索したいID >", "\x04");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(session.wait_exit(60s)) << session.output();
  const std::string& screen = session.output();
  const size_t header = screen.find("ID 5: ");
  const size_t last_draw = screen.rfind("\r検索中 ", header);
  ASSERT_NE(last_draw, std::string::npos) << screen;
  EXPECT_EQ(screen.substr(last_draw, header - last_draw).rfind("\r検索中 100.0%  残り 0秒", 0), 0u)
      << screen.substr(last_draw, header - last_draw);
}

// A terminal whose locale names EUC-JP (installed here or not) is written and
// read in EUC-JP.
TEST_F(TerminalTest, AnEucJpTerminalReadsAndTypesEucJp) {
  write_file(dir_.path() / "result.txt", sample_result_file());
  TerminalSession session(program_path(), dir_.path(), "ja_JP.eucJP");
  const auto euc_jp = [](const char* utf8) {
    return tidlist::test_support::utf8_to("EUC-JP", utf8);
  };
  answer(session, euc_jp("検索したいID >"), euc_jp("６５５３５\n"));
  ASSERT_FALSE(HasFatalFailure());
  answer(session, euc_jp("65535, 00年01月01日, 00時00分00秒, いいえを0回"), "");
  ASSERT_FALSE(HasFatalFailure());
  answer(session, euc_jp("検索したいID >"), "\x04");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(session.wait_exit(60s)) << session.output();
  EXPECT_TRUE(session.exited_with(0)) << session.status();
  EXPECT_EQ(session.output().find(euc_jp("このツールは")), 0u) << session.output();
}

// Where in `screen` (ISO-2022-JP bytes) a line end or a byte the terminal
// echoed comes while the terminal is shifted to kanji, or npos when none
// does: every CR and LF, and the echo of typed digits, must find it in ASCII.
size_t shifted_control(std::string_view screen) {
  bool kanji = false;
  for (size_t at = 0; at < screen.size(); ++at) {
    if (screen.substr(at, 3) == "\x1b$B" || screen.substr(at, 3) == "\x1b$@") {
      kanji = true;
      at += 2;
    } else if (screen.substr(at, 3) == "\x1b(B" || screen.substr(at, 3) == "\x1b(J") {
      kanji = false;
      at += 2;
    } else if (kanji && (screen[at] == '\r' || screen[at] == '\n')) {
      return at;
    }
  }
  return kanji ? screen.size() : std::string_view::npos;
}

// A terminal whose locale names ISO-2022-JP, a codeset that shifts to kanji
// and back: each text ends shifted back to ASCII, so that the line ends, the
// echo of what is typed and the next text read as themselves, and the whole
// screen decodes as the tool's texts.
TEST_F(TerminalTest, AnIso2022JpTerminalIsLeftInAsciiAfterEveryText) {
  write_file(dir_.path() / "result.txt", sample_result_file());
  TerminalSession session(program_path(), dir_.path(), "ja_JP.ISO-2022-JP");
  const auto jis = [](const char* utf8) {
    return tidlist::test_support::utf8_to("ISO-2022-JP", utf8);
  };
  answer(session, jis("検索したいID >"), "65535\n");
  ASSERT_FALSE(HasFatalFailure());
  answer(session, jis("検索したいID >"), "\x04");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(session.wait_exit(60s)) << session.output();
  EXPECT_TRUE(session.exited_with(0)) << session.status();
  const std::string& screen = session.output();
  const size_t shifted = shifted_control(screen);
  EXPECT_EQ(shifted, std::string::npos)
      << "shifted to kanji at byte " << shifted << " of:\n"
      << screen.substr(0, shifted == std::string::npos ? 0 : shifted + 1);
  // Each text as the terminal decodes it, the line end after it included.
  for (const char* text :
       {"result.txt検索モードになります\r\n", "65535, 00年01月01日, 00時00分00秒, いいえを0回\r\n",
        "result.txtの読み込み成功\r\n"}) {
    EXPECT_NE(screen.find(jis(text)), std::string::npos) << text;
  }
}

TEST_F(TerminalTest, CtrlCEndsALongWalkAndLeavesNoFile) {
  TerminalSession session(program_path(), dir_.path(), "C.UTF-8");
  // Different Timer0 values and a whole minute of seconds: a long walk.
  enter_parameters(session, "c7a", "Y", "59");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(session.wait_for("件/秒", kPromptWait, seen_)) << session.output().substr(seen_);
  session.type("\x03");
  ASSERT_TRUE(session.wait_exit(kHangBound)) << "still running after Ctrl-C";
  EXPECT_TRUE(session.exited_with(130)) << session.status();
  EXPECT_EQ(session.output().find("要件を満たした割合"), std::string::npos);
  EXPECT_TRUE(dir_.entries().empty());
}

TEST_F(TerminalTest, CtrlCAtTheLookupPromptKeepsTheResultFile) {
  const std::string file = sample_result_file();
  write_file(dir_.path() / "result.txt", file);
  TerminalSession session(program_path(), dir_.path(), "C.UTF-8");
  answer(session, "検索したいID >", "65535\n");
  ASSERT_FALSE(HasFatalFailure());
  answer(session, "65535, 00年01月01日, 00時00分00秒, いいえを0回", "");
  ASSERT_FALSE(HasFatalFailure());
  answer(session, "検索したいID >", "\x03");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(session.wait_exit(kHangBound));
  EXPECT_TRUE(session.exited_with(130)) << session.status();
  EXPECT_EQ(read_file(dir_.path() / "result.txt"), file);
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"result.txt"});
}

// result.txt removed while the lookup prompt waits: the answer is the empty
// text, and the next pass, finding no file, starts the creation dialogue.
TEST_F(TerminalTest, ResultFileRemovedAtThePromptLeadsBackToCreation) {
  write_file(dir_.path() / "result.txt", sample_result_file());
  TerminalSession session(program_path(), dir_.path(), "C.UTF-8");
  ASSERT_TRUE(session.wait_for("検索したいID >", kPromptWait, seen_));
  std::filesystem::remove(dir_.path() / "result.txt");
  session.type("7\n");
  answer(session, "result.txtの読み込み失敗", "");
  ASSERT_FALSE(HasFatalFailure());
  answer(session, "nazo >0x", "\x04");  // end of input at the first keyboard prompt
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(session.wait_exit(kHangBound)) << session.output().substr(seen_);
  EXPECT_TRUE(session.exited_with(0)) << session.status();
  EXPECT_TRUE(dir_.entries().empty());
}

// A line of bytes that are no CP932 text is never shown: the file is reported
// damaged at that line, in the terminal's own text, and created anew.
TEST_F(TerminalTest, ADamagedLineIsReportedAndTheFileCreatedAnew) {
  std::string file = sample_result_file();
  const std::string damage = "\x80\x82\xFF\xFD\x82";
  file.replace(7, damage.size(), damage);
  write_file(dir_.path() / "result.txt", file);
  TerminalSession session(program_path(), dir_.path(), "C.UTF-8");
  answer(session, "result.txtの内容が壊れています(ID 0の行が起動日時の形ではありません)\r\n", "");
  ASSERT_FALSE(HasFatalFailure());
  answer(session, "result.txtの読み込み失敗", "");
  ASSERT_FALSE(HasFatalFailure());
  answer(session, "nazo >0x", "\x04");  // end of input at the first keyboard prompt
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(session.wait_exit(kHangBound));
  EXPECT_TRUE(session.exited_with(0)) << session.status();
  EXPECT_TRUE(is_utf8(session.output()));
  EXPECT_EQ(session.output().find("?????"), std::string::npos) << session.output();
  EXPECT_EQ(read_file(dir_.path() / "result.txt"), file);
}

// Stopped and continued during the walk (Ctrl-Z, fg), the tool goes on
// drawing its live line, and Ctrl-C still ends it. That the stop does not
// lower the rate shown is checked against a made-up clock (progress_test).
TEST_F(TerminalTest, AStopDuringTheWalkLetsTheWalkGoOn) {
  TerminalSession session(program_path(), dir_.path(), "C.UTF-8");
  enter_parameters(session, "c7a", "Y", "59");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_TRUE(session.wait_for("件/秒", kPromptWait, seen_)) << session.output().substr(seen_);
  ASSERT_TRUE(session.stop()) << "ended instead of stopping";
  const size_t continued = session.output().size();
  ASSERT_TRUE(session.resume());
  ASSERT_TRUE(session.wait_for("件/秒", kHangBound, continued)) << "no redraw after the continue";
  session.type("\x03");
  ASSERT_TRUE(session.wait_exit(kHangBound));
  EXPECT_TRUE(session.exited_with(130)) << session.status();
  EXPECT_EQ(session.output().find("要件を満たした割合"), std::string::npos);
  EXPECT_TRUE(dir_.entries().empty());
}

// A stop while the tool waits at a prompt, then a continue (Ctrl-Z, fg): the
// prompt still takes the answer typed after.
TEST_F(TerminalTest, AStopAtAPromptLeavesThePromptWaiting) {
  TerminalSession session(program_path(), dir_.path(), "C.UTF-8");
  ASSERT_TRUE(session.wait_for("nazo >0x", kPromptWait)) << session.output();
  ASSERT_TRUE(session.stop());
  ASSERT_TRUE(session.resume());
  // Typed once the tool, continued, waits in its read again.
  ASSERT_TRUE(tidlist::test_support::wait_for_process_state(session.pid(), 'S', kHangBound));
  session.type("2215f10\n");
  ASSERT_TRUE(session.wait_for("マックアドレス1 >0x", kPromptWait)) << session.output();
  session.type("\x04");
  ASSERT_TRUE(session.wait_exit(kHangBound));
  EXPECT_TRUE(session.exited_with(0)) << session.status();
}

}  // namespace
