// The dialogue of the whole program, driven through its standard input, and
// the dialogue steps run in-process on a redirected standard input.
#include "src/console/front_end.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "src/walk/fast_walk.h"
#include "src/walk/progress_sink.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/parameters.h"
#include "tests/support/program.h"
#include "tests/support/result_files.h"
#include "tests/support/shown_progress.h"
#include "tests/support/stdout_capture.h"
#include "tests/support/text.h"
#include "tests/support/walk_output.h"

namespace tidlist {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

std::string cp932(const std::string& utf8) { return test_support::utf8_to_cp932(utf8); }

// The dialogue's texts, as the user sees them.
const std::string kStart = cp932(
    "このツールはXY・ORASのIDくじに合わせてBW1でID調整をすることを目的に作られました\n"
    "入力されたパラメータを元にIDの0から65535までの起動時間を計算しリスト化します\n"
    "詳しい説明は「Tolvanix」を参照してください\n\n");
const std::string kPass = cp932("result.txtを読み込みます...\n");
const std::string kLookup =
    cp932("result.txtの読み込み成功\n\nresult.txt検索モードになります\n検索したいID >");
const std::string kCreate =
    cp932("result.txtの読み込み失敗\n\nresult.txtを作成します\n\nconfig.txtを読み込みます...\n");
const std::string kNoConfig = cp932("config.txtの読み込み失敗\n");
const std::string kConfigRead =
    cp932("config.txtの読み込み成功\n現在の保持しているパラメータは次の通りです\n");
const std::string kKeyboard = cp932("パラメータをキーボードから入力してください\n");
const std::string kEnterTimer0 = cp932("Timer0の値を入力してください\n");
const std::string kBw2 = cp932("config.txtがBW2のものです\n");
const std::string kNazo = cp932("nazo >0x");
const std::string kVCount = cp932("VCount >0x");
const std::string kFrequent = cp932("よく出るTimer0 >0x");
const std::string kShifted = cp932("タイマーずれのTimer0 >0x");
const std::string kFrame = cp932("Frame >0x");
const std::string kGxStat = cp932("GxStat >0x");
const std::string kDrift = cp932("timer0ずれを考慮しますか？(Y/N) >");
const std::string kLower = cp932("秒の下限 >");
const std::string kUpper = cp932("秒の上限 >");
const std::string kNoLimit = cp932("いいえを押す回数の上限(最大9) >");
const std::string kWriting = cp932("ファイルに書き出します\n");
const std::string kCreated = cp932("result.txtを作成しました\n\n");
const std::string kClosing = test_support::closing_lines(65536);
const std::string kHexHint = cp932("半角の16進数(0からFFFFFFFFまで)で入力してください\n");
const std::string kSecondsHint =
    cp932("秒は0から99までの半角の数で、下限を上限以下にして入力してください\n");
const std::string kNoCountHint = cp932("0から9までの半角の数を入力してください\n");
const std::string kLookupHint = cp932("IDは0から65535までの半角の数で入力してください\n");
const std::string kMenu = std::string(texts::kLookupMenu) + "\n";
const std::string kByteHint = cp932("半角の16進数(0からFFまで)で入力してください\n");
const std::string kTimer0Hint = cp932("半角の16進数(0からFFFFまで)で入力してください\n");

std::string mac_prompt(int i) { return cp932("マックアドレス" + std::to_string(i) + " >0x"); }

// The twelve prompts of keyboard entry, in order.
std::vector<std::string> keyboard_prompts() {
  std::vector<std::string> prompts{kNazo};
  for (int i = 1; i <= 6; ++i) prompts.push_back(mac_prompt(i));
  for (const std::string& p : {kVCount, kFrequent, kShifted, kFrame, kGxStat}) prompts.push_back(p);
  return prompts;
}

std::string all_keyboard_prompts() {
  std::string text;
  for (const std::string& p : keyboard_prompts()) text += p;
  return text;
}

// The echo of a configuration, in the tool's own formats.
std::string echo(const std::string& nazo, const std::string& mac, const std::string& vcount,
                 const std::string& frequent, const std::string& shifted, const std::string& frame,
                 const std::string& gxstat) {
  return cp932("nazo : " + nazo + "\nMACアドレス : " + mac + "\nVCount : " + vcount +
               "\nよく出るTimer0 : " + frequent + "\nタイマーずれのTimer0 : " + shifted +
               "\nFrame : " + frame + "\nGxStat : " + gxstat + "\n\n");
}

// The output of a lookup pass that answered `line`.
std::string lookup_answer(const std::string& line) {
  return kPass + kLookup + "\n" + line + "\n\n\n";
}

// Line `tid` of the result.txt that ProgramTest::write_result_file() writes.
std::string prepared_line(unsigned tid) {
  return test_support::result_file_line(tid, test_support::sample_entry(tid));
}

// The built program run in a fresh working directory per test.
class ProgramTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(program_.empty()) << "TIDLIST_BINARY is not set"; }

  // Runs the program on `input` and expects it to end normally at the end of input.
  std::string run_to_end(const std::string& input) {
    const test_support::ChildResult result =
        test_support::run_program(program_, dir_.path(), input);
    EXPECT_FALSE(result.timed_out) << "the program did not end";
    EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
    return result.output;
  }

  // A result.txt whose line t reads "t, " and a 39-byte text naming t.
  void write_result_file() {
    write_file(dir_.path() / "result.txt", test_support::sample_result_file());
  }

  // Checks that `output` is `before`, a walk's progress and closing lines, and `after`.
  static void expect_walk_between(const std::string& output, const std::string& before,
                                  const std::string& after) {
    ASSERT_GE(output.size(), before.size() + kClosing.size() + after.size());
    EXPECT_EQ(output.substr(0, before.size()), before);
    EXPECT_EQ(output.substr(output.size() - after.size()), after);
    const std::string walk =
        output.substr(before.size(), output.size() - before.size() - after.size());
    ASSERT_GE(walk.size(), kClosing.size());
    EXPECT_EQ(walk.substr(walk.size() - kClosing.size()), kClosing);
    // Zero or more lines of "進捗 N\r" with N a multiple of 10000.
    const auto counts =
        test_support::progress_counts(walk.substr(0, walk.size() - kClosing.size()));
    ASSERT_TRUE(counts.has_value()) << walk.substr(0, 40);
    for (const uint32_t count : *counts) EXPECT_EQ(count % 10000, 0u) << count;
  }

  // The line of result.txt as the lookup prints it.
  std::string written_line(unsigned tid) {
    const std::string bytes = read_file(dir_.path() / "result.txt");
    EXPECT_EQ(bytes.size(), 65536u * 48u);
    if (bytes.size() != 65536u * 48u) return {};
    EXPECT_EQ(bytes.substr(tid * 48 + 46, 2), "\r\n");
    return bytes.substr(tid * 48, 46);
  }

  const std::string program_ = test_support::program_path();
  test_support::TempDir dir_;
};

TEST_F(ProgramTest, FirstRunTypesTheParametersAndBuildsTheList) {
  const std::string input =
      "2215F10\n0\n9\nBF\n12\n34\n56\n60\nC79\nC7A\n8\n6\n"  // keyboard entry
      "N\n0\n0\n9\n"                                         // drift, seconds, No limit
      "0\n65535\n";                                          // lookups
  const std::string output = run_to_end(input);
  const std::string before = kStart + kPass + kCreate + kNoConfig + kKeyboard +
                             all_keyboard_prompts() + kDrift + kLower + kUpper + kNoLimit;
  const std::string line0 = written_line(0);
  const std::string line65535 = written_line(65535);
  const std::string after = kWriting + kCreated + lookup_answer(line0) + lookup_answer(line65535) +
                            kPass + kLookup + "\n";
  expect_walk_between(output, before, after);
  EXPECT_EQ(line0.substr(0, 7), "00000, ");
  EXPECT_EQ(line65535.substr(0, 7), "65535, ");
  // The walk ran seconds 0 only.
  EXPECT_EQ(line0.substr(29, 4), cp932("00秒"));
  EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"result.txt", "result_params.txt"}));
}

TEST_F(ProgramTest, NewLayoutConfigWithTwoTimer0ValuesGoesToTheDriftQuestion) {
  write_file(dir_.path() / "config.txt", "60 C7A C79 x 6 8\n00-09-bf-12-34-56 5 2215F10\n");
  // Words other than the four answers are asked again; n equalises the Timer0 values.
  const std::string output = run_to_end("Yes\nno YN\nyy\nn\n1 1\n0\n");
  const std::string before = kStart + kPass + kCreate + kConfigRead +
                             echo("02215f10", "00-09-bf-12-34-56", "60", "c79", "c7a", "8", "6") +
                             kDrift + kDrift + kDrift + kDrift + kDrift + kLower + kUpper +
                             kNoLimit;
  const std::string after = kWriting + kCreated + kPass + kLookup + "\n";
  expect_walk_between(output, before, after);
  EXPECT_EQ(written_line(0).substr(29, 4), cp932("01秒"));
  // With a No limit of 0 every line names 0 presses.
  const std::string bytes = read_file(dir_.path() / "result.txt");
  ASSERT_EQ(bytes.size(), 65536u * 48u);
  const std::string no_presses = cp932("0回");
  for (unsigned tid = 0; tid < kTidCount; ++tid) {
    ASSERT_EQ(bytes.substr(tid * 48 + 43, 3), no_presses) << tid;
  }
}

// Values no console can have, typed before the valid ones: each is asked
// again, and the list is the one of the valid values alone. Among them the
// wide Timer0 and VCount that, taken, would have given another console's list.
TEST_F(ProgramTest, WideValuesAreAskedAgainAndTheListIsTheOneOfTheValidValues) {
  const std::string valid = "2215F10\n0\n9\nBF\n12\n34\n56\n5e\nC79\nC79\n8\n6\nN\n0\n0\n9\n";
  const std::string with_wide =
      "2215F10\n100\n0\n9\n1bf\nBF\n12\n34\n56\n160\n5e\n10C79\nC79\nC79\n108\n8\n6\n"
      "N\n0\n0\n9\n";
  run_to_end(valid);
  const std::string valid_list = read_file(dir_.path() / "result.txt");
  ASSERT_EQ(valid_list.size(), 65536u * 48u);
  dir_.clear();
  const std::string output = run_to_end(with_wide);
  EXPECT_EQ(read_file(dir_.path() / "result.txt"), valid_list);
  const std::vector<std::string> prompts = keyboard_prompts();
  const std::string before =
      kStart + kPass + kCreate + kNoConfig + kKeyboard + prompts[0] + prompts[1] + kByteHint +
      prompts[1] + prompts[2] + prompts[3] + kByteHint + prompts[3] + prompts[4] + prompts[5] +
      prompts[6] + prompts[7] + kByteHint + prompts[7] + prompts[8] + kTimer0Hint + prompts[8] +
      prompts[9] + prompts[10] + kByteHint + prompts[10] + prompts[11] + kDrift;
  EXPECT_EQ(output.substr(0, before.size()), before);
}

// The two Timer0 values asked again after a config.txt take the same range.
TEST_F(ProgramTest, TheTimer0ValuesAskedAfterAConfigTakeTheirRange) {
  write_file(dir_.path() / "config.txt", "60 c7a 6 8 00-09-bf-12-34-56 2215F10\n");
  const std::string output = run_to_end("10000\nc79\nfffff\nc7a\n");
  EXPECT_EQ(output, kStart + kPass + kCreate + kConfigRead +
                        echo("02215f10", "00-09-bf-12-34-56", "60", "c7a", "c7a", "8", "6") +
                        kEnterTimer0 + kFrequent + kTimer0Hint + kFrequent + kShifted +
                        kTimer0Hint + kShifted + kDrift + "\n");
}

// A first run that finds a config.txt: what the program prints for it, up to
// the end of the input.
struct ConfigCase {
  const char* name;
  const char* config;
  const char* input;
  std::string after_create;  // the output after kStart + kPass + kCreate
};

void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.name; }

class FirstRunConfigTest : public ProgramTest, public testing::WithParamInterface<ConfigCase> {};

TEST_P(FirstRunConfigTest, IsEchoedOrFallsBackToTheKeyboard) {
  const ConfigCase& c = GetParam();
  write_file(dir_.path() / "config.txt", c.config);
  EXPECT_EQ(run_to_end(c.input), kStart + kPass + kCreate + c.after_create);
}

INSTANTIATE_TEST_SUITE_P(
    Configs, FirstRunConfigTest,
    testing::Values(
        // Equal Timer0 values in the new layout: both are asked again.
        ConfigCase{"new_layout_equal_timer0", "5e c79 c79 0 6 8 0-9-BF-12-34-56 4\n", "c79\nc7a\n",
                   kConfigRead +
                       echo("02215f30", "00-09-bf-12-34-56", "5e", "c79", "c79", "8", "6") +
                       kEnterTimer0 + kFrequent + kShifted + kDrift + "\n"},
        // The old layout has one Timer0 value: both are always asked.
        ConfigCase{"old_layout", "60 c7a 6 8 00-09-bf-12-34-56 2215F10\n", "c79 c7a Y\n",
                   kConfigRead +
                       echo("02215f10", "00-09-bf-12-34-56", "60", "c7a", "c7a", "8", "6") +
                       kEnterTimer0 + kFrequent + kShifted + kDrift + kLower + "\n"},
        // A second title's file is echoed, then everything is typed.
        ConfigCase{"second_title", "82 10F1 10F2 0 6 A 00-09-bf-12-34-56 7\n", "",
                   kConfigRead +
                       echo("00000000", "00-09-bf-12-34-56", "82", "10f2", "10f1", "a", "6") +
                       kBw2 + kKeyboard + kNazo + "\n"},
        // A file that cannot be used says why first.
        ConfigCase{"words_missing", "60 c7a\n", "",
                   cp932("config.txtによく出るTimer0がありません\n") + kNoConfig + kKeyboard +
                       kNazo + "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Lookups in a result.txt there from the start: the answers the program
// prints, one pass each, up to the end of the input.
struct LookupCase {
  const char* name;
  std::string input;
  std::string output;  // after kStart
};

void PrintTo(const LookupCase& c, std::ostream* out) { *out << c.name; }

class LookupTest : public ProgramTest, public testing::WithParamInterface<LookupCase> {};

TEST_P(LookupTest, AnswersEachIdInAPassOfItsOwn) {
  const LookupCase& c = GetParam();
  write_result_file();
  EXPECT_EQ(run_to_end(c.input), kStart + c.output);
}

// Where the input ends: the lookup prompt once more and a line end.
const std::string kLookupEnds = kPass + kLookup + "\n";

INSTANTIATE_TEST_SUITE_P(
    Lookups, LookupTest,
    testing::Values(
        // IDs from 65536 on have no line: the empty text.
        LookupCase{"first_last_and_missing_lines",
                   "0\n65535\n65536\n4294967295\n99999999999999999999\n",
                   lookup_answer(prepared_line(0)) + lookup_answer(prepared_line(65535)) +
                       lookup_answer("") + lookup_answer("") + lookup_answer("") + kLookupEnds},
        LookupCase{
            "two_ids_on_one_line", "12 345\n",
            lookup_answer(prepared_line(12)) + lookup_answer(prepared_line(345)) + kLookupEnds},
        // A word that is no number is discarded with a hint.
        LookupCase{"no_number", "abc 7\n-1\n7\n",
                   kPass + kLookup + kLookupHint + kPass + kLookup + kLookupHint +
                       lookup_answer(prepared_line(7)) + kLookupEnds},
        // Only a whole word of digits is an ID: a number followed by other
        // characters is discarded with its line, after the hint, and answers nothing.
        LookupCase{"digits_followed_by_other_characters", "0x10\n1e3 5\n42abc\n7,\n7\n",
                   kPass + kLookup + kLookupHint + kPass + kLookup + kLookupHint + kPass + kLookup +
                       kLookupHint + kPass + kLookup + kLookupHint +
                       lookup_answer(prepared_line(7)) + kLookupEnds},
        LookupCase{
            "digits_ended_by_a_tab_or_cr_lf", "42\t43\r\n",
            lookup_answer(prepared_line(42)) + lookup_answer(prepared_line(43)) + kLookupEnds},
        LookupCase{"digits_at_the_end_of_input", "42",
                   lookup_answer(prepared_line(42)) + kLookupEnds},
        LookupCase{"end_of_input_at_the_prompt", "\n\n", kLookupEnds},
        // "?" opens the menu (with what follows on its line); "f" without an
        // ID is answered with the hint and the menu.
        LookupCase{"menu_words", "? 12\n7\nf\n7\n",
                   kPass + kLookup + kMenu + lookup_answer(prepared_line(7)) + kPass + kLookup +
                       kLookupHint + kMenu + lookup_answer(prepared_line(7)) + kLookupEnds},
        // The same typed full-width, as an input method types them, the
        // spaces after f too: the line ends there, and the next is a lookup.
        LookupCase{"full_width_menu_words", cp932("？　１２\n７\nｆ　　\n７　\nＦ\n７\n"),
                   kPass + kLookup + kMenu + lookup_answer(prepared_line(7)) + kPass + kLookup +
                       kLookupHint + kMenu + lookup_answer(prepared_line(7)) + kPass + kLookup +
                       kLookupHint + kMenu + lookup_answer(prepared_line(7)) + kLookupEnds}),
    [](const auto& info) { return std::string(info.param.name); });

// A first run's answers, kind by kind, as the input to a whole session.
struct SessionAnswers {
  std::string parameters = "2215F10\n0\n9\nBF\n12\n34\n56\n60\nC79\nC7A\n8\n6\n";
  std::string drift = "N\n";
  std::string seconds = "0\n0\n";
  std::string no_limit = "9\n";
  std::string lookups = "0\n65535 4660\n";

  std::string input() const { return parameters + drift + seconds + no_limit + lookups; }
};

// Answers of one kind of prompt typed full-width (here in UTF-8, typed as the
// CP932 bytes a pipe carries).
struct FullWidthCase {
  const char* name;
  std::string SessionAnswers::*kind;
  std::string typed;
};

void PrintTo(const FullWidthCase& c, std::ostream* out) { *out << c.name; }

class FullWidthSessionTest : public ProgramTest,
                             public testing::WithParamInterface<FullWidthCase> {};

// The session with full-width answers shows the same dialogue and writes the
// same result.txt as with half-width ones.
TEST_P(FullWidthSessionTest, GivesTheSameSessionAsHalfWidthAnswers) {
  const FullWidthCase& c = GetParam();
  const SessionAnswers half_width;
  const std::string expected_output = run_to_end(half_width.input());
  const std::string expected_file = read_file(dir_.path() / "result.txt");
  const std::string expected_record = read_file(dir_.path() / "result_params.txt");
  ASSERT_EQ(expected_file.size(), 65536u * 48u);
  fs::remove(dir_.path() / "result.txt");
  fs::remove(dir_.path() / "result_params.txt");

  SessionAnswers full_width;
  full_width.*c.kind = cp932(c.typed);
  EXPECT_EQ(run_to_end(full_width.input()), expected_output);
  EXPECT_TRUE(read_file(dir_.path() / "result.txt") == expected_file) << "result.txt differs";
  EXPECT_EQ(read_file(dir_.path() / "result_params.txt"), expected_record);
  EXPECT_EQ(dir_.entries(), (std::vector<std::string>{"result.txt", "result_params.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfPrompt, FullWidthSessionTest,
    testing::Values(
        FullWidthCase{
            "hex_prompts", &SessionAnswers::parameters,
            "２２１５Ｆ１０\n０\n９\nＢＦ\n１２\n３４\n５６\n６０\nＣ７９\nＣ７Ａ\n８\n６\n"},
        FullWidthCase{"hex_prompts_with_prefix_and_spaces", &SessionAnswers::parameters,
                      "　０ｘ２２１５ｆ１０　\n０Ｘ０ ９　ｂｆ\n１２　３４　５６\n"
                      "６０　ｃ７９ ｃ７ａ\n８　６\n"},
        FullWidthCase{"drift_answer", &SessionAnswers::drift, "Ｎ\n"},
        FullWidthCase{"drift_answer_lower_case", &SessionAnswers::drift, "　ｎ　\n"},
        FullWidthCase{"seconds", &SessionAnswers::seconds, "０　０\n"},
        FullWidthCase{"no_limit", &SessionAnswers::no_limit, "９\n"},
        FullWidthCase{"lookup_ids", &SessionAnswers::lookups, "０\n６５５３５　４６６０\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgramTest, InvalidAnswersAreAskedAgain) {
  const std::string input =
      "zz\n2215F10\n"    // not hexadecimal
      "100000000\n0\n"   // too big for 32 bits
      "9 BF 12 34 56\n"  // several answers on one line
      "60 c79 c7a 8 6\n"
      "maybe N\n"  // asked again
      "x\n"        // seconds: not a number
      "5 3\n"      // lower above upper
      "0 100\n"    // above 99
      "7 7\n"
      "q\n10\n4294967296\n";  // No limit: not a number, above 9 twice
  const std::vector<std::string> prompts = keyboard_prompts();
  // Past 32 bits is above a MAC byte's range as well.
  std::string expected = kStart + kPass + kCreate + kNoConfig + kKeyboard + kNazo + kHexHint +
                         kNazo + prompts[1] + kByteHint + prompts[1];
  for (size_t i = 2; i < prompts.size(); ++i) expected += prompts[i];
  expected += kDrift + kDrift + kLower + kSecondsHint + kLower + kUpper + kSecondsHint + kLower +
              kUpper + kSecondsHint + kLower + kUpper + kNoLimit + kNoCountHint + kNoLimit +
              kNoLimit + kNoLimit + "\n";
  EXPECT_EQ(run_to_end(input), expected);
}

// End of input at the k-th prompt of a first run: the dialogue up to that
// prompt and one line end, exit status 0.
class EndOfInputTest : public ProgramTest, public testing::WithParamInterface<size_t> {};

TEST_P(EndOfInputTest, EndsAtOnceWithStatusZero) {
  const std::vector<std::string> answers{"0",   "0",   "9", "BF", "12", "34", "56", "60",
                                         "c79", "c7a", "8", "6",  "N",  "0",  "0"};
  std::vector<std::string> prompts = keyboard_prompts();
  for (const std::string& p : {kDrift, kLower, kUpper, kNoLimit}) prompts.push_back(p);
  ASSERT_EQ(prompts.size(), answers.size() + 1);
  const size_t k = GetParam();
  std::string input;
  std::string expected = kStart + kPass + kCreate + kNoConfig + kKeyboard;
  for (size_t i = 0; i < k; ++i) {
    input += answers[i] + "\n";
    expected += prompts[i];
  }
  expected += prompts[k] + "\n";
  EXPECT_EQ(run_to_end(input), expected);
  EXPECT_TRUE(dir_.entries().empty());
}

// The prompts of a first run, in order, as test names.
const char* const kPromptNames[] = {
    "nazo",           "mac_1",        "mac_2",           "mac_3",        "mac_4", "mac_5",
    "mac_6",          "vcount",       "frequent_timer0", "drift_timer0", "frame", "gxstat",
    "drift_question", "lower_second", "upper_second",    "no_limit"};

INSTANTIATE_TEST_SUITE_P(EveryPrompt, EndOfInputTest,
                         testing::Range<size_t>(0, std::size(kPromptNames)),
                         [](const auto& info) { return std::string(kPromptNames[info.param]); });

// Dialogue steps run in this process, reading a prepared standard input.
class DialogueTest : public testing::Test {
 protected:
  // Runs `step` with `input` as the whole standard input; returns what it printed.
  template <typename Step>
  std::string dialogue(const std::string& input, Step&& step) {
    const fs::path path = dir_.path() / "input";
    write_file(path, input);
    if (std::freopen(path.c_str(), "r", stdin) == nullptr) ADD_FAILURE() << "no standard input";
    return test_support::capture_stdout(step);
  }

  test_support::TempDir dir_;
};

TEST_F(DialogueTest, KeyboardEntryStoresEveryValueAsTyped) {
  RNGLib::Parameters params;
  bool read = false;
  const std::string output = dialogue("2215f10 1a 1A 0x1A 0 0X0ff FF 60 c79 c7a 8 6\n",
                                      [&] { read = input_parameters(params); });
  ASSERT_TRUE(read);
  EXPECT_EQ(output, all_keyboard_prompts());
  const std::array<uint32_t, 5> nazo{0x2215F10, 0x221600C, 0x221600C, 0x2216058, 0x2216058};
  EXPECT_EQ(params.nazo, nazo);
  const std::array<uint32_t, 6> mac{0x1A, 0x1A, 0x1A, 0, 0xFF, 0xFF};
  EXPECT_EQ(params.mac, mac);
  EXPECT_EQ(params.vcount, 0x60u);
  EXPECT_EQ(params.timer0_frequent, 0xC79u);
  EXPECT_EQ(params.timer0, 0xC79u);
  EXPECT_EQ(params.timer0_shifted, 0xC7Au);
  EXPECT_EQ(params.frame, 8u);
  EXPECT_EQ(params.gxstat, 6u);
  EXPECT_EQ(params.key_input, 0x2FFFu);
  EXPECT_EQ(params.date_time, RNGLib::DateTime{});
}

// A value wider than its field at one keyboard prompt: discarded with the rest
// of its line after the hint of the field's range, and asked again.
struct WideValueCase {
  const char* name;
  size_t prompt;       // index into keyboard_prompts()
  const char* wide;    // the answer no console can have
  const char* widest;  // the field's widest value, typed next
  std::string hint;
};

void PrintTo(const WideValueCase& c, std::ostream* out) { *out << c.name; }

class WideValueTest : public DialogueTest, public testing::WithParamInterface<WideValueCase> {};

// The answers of keyboard entry, the one at `prompt` replaced by `answer`.
std::string answers_with(size_t prompt, const std::string& answer) {
  std::vector<std::string> answers{"2215f10", "0",  "9",   "bf",  "12", "34",
                                   "56",      "60", "c79", "c7a", "8",  "6"};
  answers[prompt] = answer;
  std::string text;
  for (const std::string& a : answers) text += a + "\n";
  return text;
}

TEST_P(WideValueTest, IsAskedAgainAfterTheHintOfTheRange) {
  const WideValueCase& c = GetParam();
  RNGLib::Parameters params;
  bool read = false;
  const std::string input = answers_with(c.prompt, std::string(c.wide) + " 1\n" + c.widest);
  const std::string output = dialogue(input, [&] { read = input_parameters(params); });
  ASSERT_TRUE(read);
  std::string expected;
  const std::vector<std::string> prompts = keyboard_prompts();
  for (size_t i = 0; i < prompts.size(); ++i) {
    expected += prompts[i];
    if (i == c.prompt) expected += c.hint + prompts[i];
  }
  EXPECT_EQ(output, expected);
  // The widest value is taken, in its field only.
  RNGLib::Parameters typed;
  dialogue(answers_with(c.prompt, c.widest), [&] { input_parameters(typed); });
  EXPECT_EQ(params.mac, typed.mac);
  EXPECT_EQ(params.vcount, typed.vcount);
  EXPECT_EQ(params.timer0_frequent, typed.timer0_frequent);
  EXPECT_EQ(params.timer0, typed.timer0);
  EXPECT_EQ(params.timer0_shifted, typed.timer0_shifted);
  EXPECT_EQ(params.frame, typed.frame);
  EXPECT_EQ(params.gxstat, typed.gxstat);
  EXPECT_EQ(params.nazo, typed.nazo);
}

INSTANTIATE_TEST_SUITE_P(
    Fields, WideValueTest,
    testing::Values(WideValueCase{"mac_1", 1, "100", "ff", kByteHint},
                    WideValueCase{"mac_3", 3, "10a", "FF", kByteHint},
                    WideValueCase{"mac_6", 6, "0x100", "0xff", kByteHint},
                    WideValueCase{"mac_past_32_bits", 4, "100000000", "ff", kByteHint},
                    WideValueCase{"vcount", 7, "160", "ff", kByteHint},
                    WideValueCase{"frequent_timer0", 8, "10c79", "ffff", kTimer0Hint},
                    WideValueCase{"drift_timer0", 9, "10000", "FFFF", kTimer0Hint},
                    WideValueCase{"frame", 10, "108", "ff", kByteHint},
                    WideValueCase{"gxstat", 11, "FFFFFFFF", "ff", kByteHint},
                    WideValueCase{"no_number_at_a_byte", 2, "zz", "ff", kByteHint}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogueTest, NazoTakesAll32Bits) {
  RNGLib::Parameters params;
  bool read = false;
  EXPECT_EQ(
      dialogue(answers_with(0, "100000000\nffffffff"), [&] { read = input_parameters(params); }),
      kNazo + kHexHint + all_keyboard_prompts());
  ASSERT_TRUE(read);
  EXPECT_EQ(params.nazo[0], 0xFFFFFFFFu);
}

TEST_F(DialogueTest, NazoBaseNearTheTopWrapsAround) {
  RNGLib::Parameters params;
  bool read = false;
  dialogue("FFFFFF00 0 0 0 0 0 0 0 0 0 0 0\n", [&] { read = input_parameters(params); });
  ASSERT_TRUE(read);
  const std::array<uint32_t, 5> nazo{0xFFFFFF00, 0xFFFFFFFC, 0xFFFFFFFC, 0x48, 0x48};
  EXPECT_EQ(params.nazo, nazo);
}

struct DriftCase {
  const char* name;
  std::string input;
  bool answered;
  bool equalised;
  int questions;
};

void PrintTo(const DriftCase& c, std::ostream* out) { *out << c.name; }

class DriftTest : public DialogueTest, public testing::WithParamInterface<DriftCase> {};

TEST_P(DriftTest, AcceptsOnlyTheFourWords) {
  const DriftCase& c = GetParam();
  uint32_t shifted = 0xC7A;
  bool answered = false;
  const std::string output =
      dialogue(c.input, [&] { answered = ask_timer0_drift(shifted, 0xC79); });
  EXPECT_EQ(answered, c.answered);
  EXPECT_EQ(shifted, c.equalised ? 0xC79u : 0xC7Au);
  EXPECT_EQ(output, test_support::repeated(kDrift, c.questions));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, DriftTest,
    testing::Values(
        DriftCase{"upper_y", "Y\n", true, false, 1}, DriftCase{"lower_y", "y\n", true, false, 1},
        DriftCase{"upper_n", "N\n", true, true, 1}, DriftCase{"lower_n", "n\n", true, true, 1},
        DriftCase{"other_words_asked_again", "Yes no YN N\n", true, true, 4},
        DriftCase{"blank_lines_first", "\n\n  \ty", true, false, 1},
        DriftCase{"end_after_another_word", "yes\n", false, false, 2},
        DriftCase{"end_of_input", "", false, false, 1},
        // A word too long to keep is an invalid answer like any other.
        DriftCase{"word_too_long_then_n", std::string(5000, 'Y') + " n\n", true, true, 2},
        DriftCase{"word_one_byte_too_long", std::string(1025, 'y') + "\n", false, false, 2}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialogueTest, SecondsRangeStoresBothBounds) {
  RNGLib::DateTimeRange range{{0, 1, 1, 0, 0, 0}, {99, 12, 31, 23, 59, 0}};
  bool read = false;
  EXPECT_EQ(dialogue("60\n99\n", [&] { read = input_secound_range(range); }), kLower + kUpper);
  ASSERT_TRUE(read);
  EXPECT_EQ(range.begin.second, 60u);
  EXPECT_EQ(range.end.second, 99u);
  EXPECT_EQ(range.begin.minute, 0u);
  EXPECT_EQ(range.end.minute, 59u);
}

TEST_F(DialogueTest, SecondsOutOfRangeAreAskedAgainAtOnce) {
  RNGLib::DateTimeRange range{};
  bool read = false;
  EXPECT_EQ(dialogue("100 7 7\n", [&] { read = input_secound_range(range); }),
            kLower + kSecondsHint + kLower + kUpper);
  ASSERT_TRUE(read);
  EXPECT_EQ(range.begin.second, 7u);
  EXPECT_EQ(range.end.second, 7u);
}

TEST_F(DialogueTest, NoLimitTakesNineAndAsksAgainAboveIt) {
  unsigned limit = 0;
  bool read = false;
  EXPECT_EQ(dialogue("10 4294967295 9\n", [&] { read = input_no_count(limit); }),
            kNoLimit + kNoLimit + kNoLimit);
  ASSERT_TRUE(read);
  EXPECT_EQ(limit, 9u);
}

// An allocation too large for any system, of a size the compiler cannot see,
// kept where the compiler cannot leave it out.
char* volatile allocated = nullptr;
char* allocate_too_much() {
  volatile size_t bytes = size_t{1} << 62;
  allocated = new char[bytes];
  return allocated;
}

// A failed allocation ends the tool with one line and its status, instead of
// an abort.
TEST(AllocationFailureTest, EndsTheToolWithOneLine) {
  if (test_support::kUnderAddressSanitizer) GTEST_SKIP() << "AddressSanitizer ends it itself";
  const test_support::ChildResult result = test_support::run_in_child(false, "C", [] {
    end_on_allocation_failure();
    const char* bytes = allocate_too_much();
    std::printf("allocated %p\n", static_cast<const void*>(bytes));
  });
  EXPECT_TRUE(result.exited_with(kOutOfMemoryStatus)) << "status " << result.status;
  EXPECT_EQ(result.output, std::string(texts::kOutOfMemory) + "\n");
}

// Standard output that fails, and memory that runs out while the line about
// it is made: the report of the allocation fails on standard output in turn,
// and the tool still ends with the status of the output, instead of waiting
// for itself for good (the alarm ends a child that waits).
TEST(AllocationFailureTest, AnOutputFailureWhoseReportRunsOutOfMemoryStillEnds) {
  constexpr int kSetupSkipped = 125;
  if (test_support::kUnderAddressSanitizer) GTEST_SKIP() << "AddressSanitizer ends it itself";
  const test_support::ChildResult result = test_support::run_in_child(false, "C", [] {
    alarm(60);
    dup2(STDOUT_FILENO, STDERR_FILENO);
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) _exit(kSetupSkipped);
    dup2(full, STDOUT_FILENO);
    end_on_output_failure();
    end_on_allocation_failure();
    // Every byte of the address space taken but the reserve the report frees.
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0) _exit(kSetupSkipped);
    limit.rlim_cur = 0;
    setrlimit(RLIMIT_AS, &limit);
    for (size_t bytes = size_t{1} << 20; bytes >= 8; bytes /= 2) {
      while (std::malloc(bytes) != nullptr) {
      }
    }
    terminal::write("x");
    terminal::flush();
  });
  if (result.exited_with(kSetupSkipped)) GTEST_SKIP() << "no /dev/full here";
  EXPECT_TRUE(result.exited_with(kOutputFailedStatus)) << "status " << result.status;
}

// A walk thread whose start runs out of memory is left out, as one the
// system cannot start: the walk ends with the others, and its list.
TEST(AllocationFailureTest, AWalkThreadWhoseStartRunsOutOfMemoryIsLeftOut) {
  if (test_support::kUnderAddressSanitizer) GTEST_SKIP() << "AddressSanitizer ends it itself";
  const RNGLib::Parameters params = test_support::example_parameters_with_equal_timer0();
  const RNGLib::DateTimeRange range{{0, 1, 1, 0, 0, 0}, {99, 12, 31, 23, 59, 1}};
  const test_support::ChildResult result = test_support::run_in_child(false, "C", [&] {
    end_on_allocation_failure();
    unsigned starts = 0;
    walk::WalkOptions options;
    options.no_count_limit = 9;
    options.threads = 4;
    options.start_thread = [&](std::function<void()> body) {
      if (starts++ % 2 == 0) delete[] allocate_too_much();
      return std::jthread(std::move(body));
    };
    test_support::ShownProgress progress(walk::WalkPlan(range).size());
    walk::WalkResult walked;
    test_support::capture_stdout(
        [&] { walked = walk::fast_walk(params, range, options, progress.sink()); });
    std::printf("%u of %u threads, %zu lines\n", walked.threads_walked, walked.threads_planned,
                walked.table.size());
  });
  EXPECT_TRUE(result.exited_with(0)) << "status " << result.status;
  EXPECT_EQ(result.output, "2 of 4 threads, 65536 lines\n");
}

}  // namespace
}  // namespace tidlist
