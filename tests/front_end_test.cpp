// The dialogue of the whole program, driven through its standard input, and
// the dialogue steps run in-process on a redirected standard input.
#include "src/console/front_end.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tidlist {
namespace {

namespace fs = std::filesystem;

// CP932 bytes of a UTF-8 text.
std::string cp932(const std::string& utf8) {
  // iconv_open takes the target encoding first. A failed open gives the pointer value -1 and not
  // null, so that is what the check compares with.
  iconv_t converter = iconv_open("CP932", "UTF-8");
  EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1));
  // CP932 spends at most two bytes on a character and UTF-8 at least one, so twice the input
  // length is enough for the whole text. The extra byte keeps the buffer non-empty for an empty
  // text.
  std::string out(utf8.size() * 2 + 1, '\0');
  char* in_ptr = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* out_ptr = out.data();
  size_t out_left = out.size();
  EXPECT_NE(iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left), static_cast<size_t>(-1))
      << utf8;
  iconv_close(converter);
  // iconv counts out_left down as it writes, so the difference is the length in use. For "A" the
  // buffer holds 3 bytes, 2 are left over and 1 is kept.
  out.resize(out.size() - out_left);
  return out;
}

// A file that cannot be opened reads as an empty string, with no failure reported here. Binary
// mode keeps "\r\n" as two bytes, which the fixed offsets into result.txt depend on.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so it is flushed and closed by the end of the statement, before a
// program or dialogue step opens the file.
void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The dialogue's texts, as the user sees them.
const std::string kStart = cp932(
    "このツールはXY・ORASのIDくじに合わせてBW1でID調整をすることを目的に作られました\n"
    "入力されたパラメータを元にIDの0から65535までの起動時間を計算しリスト化します\n"
    "詳しい説明は「Tolvanix」を参照してください\n\n");
const std::string kPass = cp932("result.txtを読み込みます...\n");
// The success line and the prompt form one text because every lookup pass prints both, right after
// kPass.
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
const std::string kClosing = cp932("\n要件を満たした割合 65536 / 65536\n\n");
const std::string kProgress = cp932("進捗 ");
const std::string kHexHint = cp932("16進数(0からFFFFFFFFまで)で入力してください\n");
const std::string kSecondsHint =
    cp932("秒は0から99までの数で、下限を上限以下にして入力してください\n");
const std::string kNoCountHint = cp932("0から9までの数を入力してください\n");
const std::string kLookupHint = cp932("IDは0から65535までの数で入力してください\n");

std::string mac_prompt(int i) { return cp932("マックアドレス" + std::to_string(i) + " >0x"); }

// The twelve prompts of keyboard entry, in order.
std::vector<std::string> keyboard_prompts() {
  // Entry order is nazo, six MAC parts, then five more values: 1 + 6 + 5 = 12. Tests index into
  // this list, so prompts[1] is the first MAC prompt.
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
  // The arguments go in as already formatted text. The padding and lower case of the echo are thus
  // pinned by each test's literals, such as "02215f10" for a typed 2215F10.
  return cp932("nazo : " + nazo + "\nMACアドレス : " + mac + "\nVCount : " + vcount +
               "\nよく出るTimer0 : " + frequent + "\nタイマーずれのTimer0 : " + shifted +
               "\nFrame : " + frame + "\nGxStat : " + gxstat + "\n\n");
}

// The output of a lookup pass that answered `line`.
std::string lookup_answer(const std::string& line) {
  // The first "\n" follows the prompt because the redirected input is never echoed. An ID with no
  // line is expressed by passing an empty `line`, which leaves that row blank.
  return kPass + kLookup + "\n" + line + "\n\n\n";
}

// The defaults describe a run that never started, so an early return from run_program also fails
// the checks for a normal exit with status 0.
struct ProgramRun {
  std::string output;
  bool exited = false;
  int status = -1;
};

// Runs the built program in `dir` with `input` as its standard input.
ProgramRun run_program(const fs::path& dir, const std::string& input) {
  // The child changes directory before it executes this path, so a relative path would be looked
  // up inside the test's temporary directory.
  const char* binary = std::getenv("TIDLIST_BINARY");
  ProgramRun run;
  if (binary == nullptr) {
    ADD_FAILURE() << "TIDLIST_BINARY is not set";
    return run;
  }
  // Without this, writing to a child that has already ended would kill the test process. With the
  // signal ignored, write returns an error and the loop below stops.
  signal(SIGPIPE, SIG_IGN);
  int to_child[2];
  int from_child[2];
  if (pipe(to_child) != 0 || pipe(from_child) != 0) {
    ADD_FAILURE() << "pipe failed";
    return run;
  }
  const pid_t child = fork();
  if (child == 0) {
    // The codes 126 and 127 tell a failed chdir from a failed exec in the reported status. _exit
    // is used because exit would flush the copy of the parent's stdio buffers and run its exit
    // handlers in the child.
    if (chdir(dir.c_str()) != 0) _exit(126);
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    close(to_child[0]);
    // The child must drop its copy of the write end of its own input. While that stays open, the
    // program would never see the end of its standard input.
    close(to_child[1]);
    close(from_child[0]);
    close(from_child[1]);
    execl(binary, binary, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_child[0]);
  // The parent gives up its copy of the write end so that read returns 0 once the child has closed
  // its output. Otherwise the loop below would end only by the timeout.
  close(from_child[1]);
  // The scripted input is small enough for the pipe, so it never blocks.
  size_t written = 0;
  // write may accept fewer bytes than offered, so the loop goes on from the count already written.
  while (written < input.size()) {
    const ssize_t n = write(to_child[1], input.data() + written, input.size() - written);
    if (n <= 0) break;
    written += n;
  }
  // Closing the pipe is what gives the program its end of input, which is how these dialogues
  // finish.
  close(to_child[1]);
  char buffer[65536];
  pollfd ready{from_child[0], POLLIN, 0};
  for (;;) {
    // The limit of 120000 milliseconds applies to each wait for output, not to the whole run. Zero
    // means a timeout and a negative value an error; both count as a hang and kill the child.
    const int events = poll(&ready, 1, 120000);
    if (events <= 0) {
      ADD_FAILURE() << "the program did not end";
      kill(child, SIGKILL);
      break;
    }
    const ssize_t n = read(from_child[0], buffer, sizeof buffer);
    if (n <= 0) break;
    run.output.append(buffer, n);
  }
  close(from_child[0]);
  int status = 0;
  // Waiting comes after the output has been drained, since a child blocked on a full pipe could
  // not exit. It also reaps a killed child, for which WIFEXITED is false and the status stays -1.
  waitpid(child, &status, 0);
  run.exited = WIFEXITED(status);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A fresh working directory per test, removed afterwards.
class ProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/front_end_test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs the program and expects it to end normally at the end of input.
  std::string run_to_end(const std::string& input) {
    // The EXPECT checks do not stop the test, so the caller still gets the output to compare when
    // the exit status is wrong.
    const ProgramRun result = run_program(dir_, input);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    return result.output;
  }

  // A result.txt whose line t reads "t, " and a 39-byte text naming t.
  void write_result_file() {
    std::string bytes;
    // Each record is 46 bytes of text plus "\r\n", 48 in all, the same size that written_line
    // expects of a list the program built.
    for (unsigned tid = 0; tid < kTidCount; ++tid) bytes += prepared_line(tid) + "\r\n";
    write_file(dir_ / "result.txt", bytes);
  }
  static std::string prepared_line(unsigned tid) {
    char line[64];
    // "%05u, " gives 7 bytes and "entry " with 33 digits gives 39, so a line is 46 bytes for every
    // five-digit ID and fits the 64-byte buffer with its terminator.
    std::snprintf(line, sizeof line, "%05u, entry %033u", tid, tid);
    return line;
  }

  // Checks that `output` is `before`, a walk's progress and closing lines, and `after`.
  static void expect_walk_between(const std::string& output, const std::string& before,
                                  const std::string& after) {
    // This guard comes first because the subtractions below are unsigned and would wrap on a short
    // output, making substr throw. A failed ASSERT leaves only this helper; the calling test goes
    // on.
    ASSERT_GE(output.size(), before.size() + kClosing.size() + after.size());
    EXPECT_EQ(output.substr(0, before.size()), before);
    EXPECT_EQ(output.substr(output.size() - after.size()), after);
    const std::string walk =
        output.substr(before.size(), output.size() - before.size() - after.size());
    ASSERT_GE(walk.size(), kClosing.size());
    EXPECT_EQ(walk.substr(walk.size() - kClosing.size()), kClosing);
    // What is left between `before` and the closing lines is progress text. It may be empty, so
    // the number of progress reports is not fixed by the test.
    std::string progress = walk.substr(0, walk.size() - kClosing.size());
    // Zero or more lines of "進捗 N\r" with N a multiple of 10000.
    while (!progress.empty()) {
      ASSERT_EQ(progress.compare(0, kProgress.size(), kProgress), 0) << progress.substr(0, 40);
      const size_t end = progress.find('\r');
      ASSERT_NE(end, std::string::npos);
      const std::string count = progress.substr(kProgress.size(), end - kProgress.size());
      ASSERT_FALSE(count.empty());
      ASSERT_EQ(count.find_first_not_of("0123456789"), std::string::npos) << count;
      EXPECT_EQ(std::stoul(count) % 10000, 0u);
      // Removing the part up to and including '\r' brings the next report to the front. A leftover
      // without '\r' fails the find check above, so the loop cannot spin.
      progress.erase(0, end + 1);
    }
  }

  // The line of result.txt as the lookup prints it.
  std::string written_line(unsigned tid) {
    // Records have a fixed size, so line `tid` starts at tid * 48: ID 1 starts at byte 48 and its
    // "\r\n" is at 94. The exact size is checked first so that these offsets stay inside the file.
    const std::string bytes = read_file(dir_ / "result.txt");
    EXPECT_EQ(bytes.size(), 65536u * 48u);
    if (bytes.size() != 65536u * 48u) return {};
    EXPECT_EQ(bytes.substr(tid * 48 + 46, 2), "\r\n");
    return bytes.substr(tid * 48, 46);
  }

  // This directory is the program's working directory, so its relative config.txt and result.txt
  // are found and created here.
  fs::path dir_;
};

TEST_F(ProgramTest, FirstRunTypesTheParametersAndBuildsTheList) {
  // Twelve keyboard answers come first, then the drift answer, both second bounds and the No
  // limit, and the last two numbers go to the lookup that starts once the list exists.
  const std::string input =
      "2215F10\n0\n9\nBF\n12\n34\n56\n60\nC79\nC7A\n8\n6\n"  // keyboard entry
      "N\n0\n0\n9\n"                                         // drift, seconds, No limit
      "0\n65535\n";                                          // lookups
  const std::string output = run_to_end(input);
  const std::string before = kStart + kPass + kCreate + kNoConfig + kKeyboard +
                             all_keyboard_prompts() + kDrift + kLower + kUpper + kNoLimit;
  // The expected answers are taken from the file just written, so the lookup is compared with the
  // list itself and not with precomputed lines.
  const std::string line0 = written_line(0);
  const std::string line65535 = written_line(65535);
  const std::string after = kWriting + kCreated + lookup_answer(line0) + lookup_answer(line65535) +
                            kPass + kLookup + "\n";
  expect_walk_between(output, before, after);
  EXPECT_EQ(line0.substr(0, 7), "00000, ");
  EXPECT_EQ(line65535.substr(0, 7), "65535, ");
  // The walk ran seconds 0 only.
  EXPECT_EQ(line0.substr(29, 4), cp932("00秒"));
  // Typed parameters are not saved as a configuration. The count of one directory entry also shows
  // that nothing but result.txt is left behind.
  EXPECT_FALSE(fs::exists(dir_ / "config.txt"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(ProgramTest, NewLayoutConfigWithTwoTimer0ValuesGoesToTheDriftQuestion) {
  // Matching the fields with the echo gives the order: VCount, shifted Timer0, frequent Timer0, an
  // unused word, GxStat, Frame, MAC, another number and nazo. The x shows that the fourth field
  // need not be a number.
  write_file(dir_ / "config.txt", "60 C7A C79 x 6 8\n00-09-bf-12-34-56 5 2215F10\n");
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
  const std::string bytes = read_file(dir_ / "result.txt");
  // This must be an ASSERT, because the loop below takes substrings at offsets up to the last
  // record.
  ASSERT_EQ(bytes.size(), 65536u * 48u);
  const std::string no_presses = cp932("0回");
  for (unsigned tid = 0; tid < kTidCount; ++tid) {
    // The count and its two-byte character fill bytes 43 to 45, the last three of the 46-byte
    // text.
    ASSERT_EQ(bytes.substr(tid * 48 + 43, 3), no_presses) << tid;
  }
}

TEST_F(ProgramTest, NewLayoutConfigWithEqualTimer0AsksBothAgain) {
  // This file has no nazo after the final 4, yet the echo shows 02215f30, so the program supplies
  // it. The MAC parts 0 and 9 are written with one digit and echoed as 00 and 09.
  write_file(dir_ / "config.txt", "5e c79 c79 0 6 8 0-9-BF-12-34-56 4\n");
  const std::string output = run_to_end("c79\nc7a\n");
  EXPECT_EQ(output, kStart + kPass + kCreate + kConfigRead +
                        echo("02215f30", "00-09-bf-12-34-56", "5e", "c79", "c79", "8", "6") +
                        kEnterTimer0 + kFrequent + kShifted + kDrift + "\n");
}

TEST_F(ProgramTest, OldLayoutConfigAlwaysAsksBothTimer0) {
  // With six fields there is a single Timer0, and the echo shows it in both places. Both values
  // are then asked for, and Y leads on to the seconds, where the input ends.
  write_file(dir_ / "config.txt", "60 c7a 6 8 00-09-bf-12-34-56 2215F10\n");
  const std::string output = run_to_end("c79 c7a Y\n");
  EXPECT_EQ(output, kStart + kPass + kCreate + kConfigRead +
                        echo("02215f10", "00-09-bf-12-34-56", "60", "c7a", "c7a", "8", "6") +
                        kEnterTimer0 + kFrequent + kShifted + kDrift + kLower + "\n");
}

TEST_F(ProgramTest, SecondTitleConfigIsEchoedThenTypedAtTheKeyboard) {
  // The echo comes before the rejection and shows nazo as zeros. The empty input then ends the
  // dialogue at the first keyboard prompt.
  write_file(dir_ / "config.txt", "82 10F1 10F2 0 6 A 00-09-bf-12-34-56 7\n");
  const std::string output = run_to_end("");
  EXPECT_EQ(output, kStart + kPass + kCreate + kConfigRead +
                        echo("00000000", "00-09-bf-12-34-56", "82", "10f2", "10f1", "a", "6") +
                        kBw2 + kKeyboard + kNazo + "\n");
}

TEST_F(ProgramTest, UnreadableConfigFallsBackToTheKeyboard) {
  // Two fields match neither layout. The dialogue is the same as with no config.txt at all: no
  // echo, straight to the keyboard.
  write_file(dir_ / "config.txt", "60 c7a\n");
  EXPECT_EQ(run_to_end(""), kStart + kPass + kCreate + kNoConfig + kKeyboard + kNazo + "\n");
}

TEST_F(ProgramTest, LooksUpFirstLastAndMissingLines) {
  write_result_file();
  // The last three are numbers beyond the list, the final one too big for 32 bits. Each gets a
  // blank answer and not the hint, which is kept for input that is no number.
  const std::string output = run_to_end("0\n65535\n65536\n4294967295\n99999999999999999999\n");
  EXPECT_EQ(output, kStart + lookup_answer(prepared_line(0)) + lookup_answer(prepared_line(65535)) +
                        lookup_answer("") + lookup_answer("") + lookup_answer("") + kPass +
                        kLookup + "\n");
}

TEST_F(ProgramTest, TwoIdsOnOneLineAreAnsweredInTwoPasses) {
  write_result_file();
  // The first pass takes 12 and leaves " 345" unread. The second pass prints its prompt and takes
  // that number without waiting for a new line.
  EXPECT_EQ(run_to_end("12 345\n"), kStart + lookup_answer(prepared_line(12)) +
                                        lookup_answer(prepared_line(345)) + kPass + kLookup + "\n");
}

TEST_F(ProgramTest, LookupAnswerThatIsNoNumberIsDiscardedWithAHint) {
  write_result_file();
  // A rejected answer drops the rest of its line, so the 7 after abc gets no answer of its own.
  // The minus sign makes -1 no number; it is not wrapped to a large one.
  EXPECT_EQ(run_to_end("abc 7\n-1\n7\n"), kStart + kPass + kLookup + kLookupHint + kPass + kLookup +
                                              kLookupHint + lookup_answer(prepared_line(7)) +
                                              kPass + kLookup + "\n");
}

TEST_F(ProgramTest, EndOfInputAtTheLookupPrompt) {
  write_result_file();
  // Blank lines are skipped while looking for a number, so two of them cause neither a hint nor a
  // second prompt.
  EXPECT_EQ(run_to_end("\n\n"), kStart + kPass + kLookup + "\n");
}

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
  std::string expected = kStart + kPass + kCreate + kNoConfig + kKeyboard + kNazo + kHexHint +
                         kNazo + prompts[1] + kHexHint + prompts[1];
  for (size_t i = 2; i < prompts.size(); ++i) expected += prompts[i];
  // The drift question repeats without a hint. Seconds: x fails at the lower bound, while "5 3"
  // and "0 100" fail after both prompts, and each failure restarts at the lower bound. No limit: q
  // gets the hint, 10 and 4294967296 only a new prompt, and the fourth prompt meets the end of
  // input.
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
  // There is one more prompt than there are answers, 16 against 15, since the last prompt is only
  // ever met by the end of input. This also keeps answers[i] in range for every k.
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
  // Even at the last prompt, k = 15, the list has not been started, so an abandoned dialogue
  // leaves no partial file.
  EXPECT_FALSE(fs::exists(dir_ / "result.txt"));
}

// The end of the range is excluded, so k runs from 0 to 15, one case for each of the 16 prompts.
INSTANTIATE_TEST_SUITE_P(EveryPrompt, EndOfInputTest, testing::Range<size_t>(0, 16));

// Dialogue steps run in this process, reading a prepared standard input.
class DialogueTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/front_end_dialogue.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    if (saved_stdout_ >= 0) end();  // a failed assertion left it redirected
    fs::remove_all(dir_);
  }

  // Makes `text` the standard input and sends standard output to a file.
  void begin(const std::string& text) {
    write_file(dir_ / "in", text);
    // Reopening stdin itself lets code that reads the global stream see the prepared text, and
    // input buffered by an earlier test is dropped.
    ASSERT_NE(std::freopen((dir_ / "in").c_str(), "r", stdin), nullptr);
    // Text still buffered by the test framework must go out to the real output first, or it would
    // end up in the captured file.
    std::fflush(stdout);
    saved_stdout_ = dup(STDOUT_FILENO);
    const int fd = open((dir_ / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
  // Restores standard output; returns what was written to it.
  std::string end() {
    // The dialogue's buffered output has to reach the file before the descriptor is switched back,
    // or it would appear on the real output and be missing from the result.
    std::fflush(stdout);
    dup2(saved_stdout_, STDOUT_FILENO);
    close(saved_stdout_);
    // The value -1 marks the output as restored, so TearDown does not call end() a second time on
    // a closed descriptor.
    saved_stdout_ = -1;
    return read_file(dir_ / "out");
  }

  fs::path dir_;
  int saved_stdout_ = -1;
};

TEST_F(DialogueTest, KeyboardEntryStoresEveryValueAsTyped) {
  RNGLib::Parameters params;
  begin("2215f10 1a 1A 0x1A 123 0 FFFFFFFF 60 c79 c7a 8 6\n");
  // The result is kept in a variable and asserted after end(), so a failure message goes to the
  // real output and not into the captured file.
  const bool read = input_parameters(params);
  const std::string output = end();
  ASSERT_TRUE(read);
  EXPECT_EQ(output, all_keyboard_prompts());
  // One typed base yields all five values: the base, base + 0xFC twice and base + 0x148 twice.
  // 0x2215F10 + 0xFC is 0x221600C.
  const std::array<uint32_t, 5> nazo{0x2215F10, 0x221600C, 0x221600C, 0x2216058, 0x2216058};
  EXPECT_EQ(params.nazo, nazo);
  // A MAC part is stored as a full 32-bit number, so 123 and FFFFFFFF are kept whole and not cut
  // to a byte.
  const std::array<uint32_t, 6> mac{0x1A, 0x1A, 0x1A, 0x123, 0, 0xFFFFFFFF};
  EXPECT_EQ(params.mac, mac);
  EXPECT_EQ(params.vcount, 0x60u);
  EXPECT_EQ(params.timer0_frequent, 0xC79u);
  // The current Timer0 starts out as the frequent value. It has no prompt of its own, and neither
  // do key_input and date_time checked below.
  EXPECT_EQ(params.timer0, 0xC79u);
  EXPECT_EQ(params.timer0_shifted, 0xC7Au);
  EXPECT_EQ(params.frame, 8u);
  EXPECT_EQ(params.gxstat, 6u);
  EXPECT_EQ(params.key_input, 0x2FFFu);
  EXPECT_EQ(params.date_time, RNGLib::DateTime{});
}

TEST_F(DialogueTest, NazoBaseNearTheTopWrapsAround) {
  RNGLib::Parameters params;
  begin("FFFFFF00 0 0 0 0 0 0 0 0 0 0 0\n");
  ASSERT_TRUE(input_parameters(params));
  end();
  // The sums are taken modulo 2^32: 0xFFFFFF00 + 0xFC still fits as 0xFFFFFFFC, while adding 0x148
  // passes the top and leaves 0x48.
  const std::array<uint32_t, 5> nazo{0xFFFFFF00, 0xFFFFFFFC, 0xFFFFFFFC, 0x48, 0x48};
  EXPECT_EQ(params.nazo, nazo);
}

// `questions` counts each printing of the prompt, including the one that meets the end of input.
// `equalised` tells whether the shifted Timer0 was overwritten with the frequent one.
struct DriftCase {
  std::string input;
  bool answered;
  bool equalised;
  int questions;
};

class DriftTest : public DialogueTest, public testing::WithParamInterface<DriftCase> {};

TEST_P(DriftTest, AcceptsOnlyTheFourWords) {
  const DriftCase& c = GetParam();
  // The two values differ by one, so the check below can tell whether the shifted one was replaced
  // or left alone.
  uint32_t shifted = 0xC7A;
  begin(c.input);
  const bool answered = ask_timer0_drift(shifted, 0xC79);
  const std::string output = end();
  EXPECT_EQ(answered, c.answered);
  EXPECT_EQ(shifted, c.equalised ? 0xC79u : 0xC7Au);
  std::string questions;
  for (int i = 0; i < c.questions; ++i) questions += kDrift;
  EXPECT_EQ(output, questions);
}

// "yes" alone gives two questions: one for the refused word and one that finds the end of input.
// The 5000-byte word also costs just one question, because it is consumed whole and n answers the
// next.
INSTANTIATE_TEST_SUITE_P(
    Answers, DriftTest,
    testing::Values(DriftCase{"Y\n", true, false, 1}, DriftCase{"y\n", true, false, 1},
                    DriftCase{"N\n", true, true, 1}, DriftCase{"n\n", true, true, 1},
                    DriftCase{"Yes no YN N\n", true, true, 4},
                    DriftCase{"\n\n  \ty", true, false, 1}, DriftCase{"yes\n", false, false, 2},
                    DriftCase{"", false, false, 1},
                    // A word too long to keep is an invalid answer like any other.
                    DriftCase{std::string(5000, 'Y') + " n\n", true, true, 2},
                    DriftCase{std::string(1025, 'y') + "\n", false, false, 2}));

TEST_F(DialogueTest, SecondsRangeStoresBothBounds) {
  // The other fields begin with distinct bounds so that the minute checks at the end can show that
  // only the seconds are changed. The answers 60 and 99 are accepted although a clock minute ends
  // at 59.
  RNGLib::DateTimeRange range{{0, 1, 1, 0, 0, 0}, {99, 12, 31, 23, 59, 0}};
  begin("60\n99\n");
  ASSERT_TRUE(input_secound_range(range));
  EXPECT_EQ(end(), kLower + kUpper);
  EXPECT_EQ(range.begin.second, 60u);
  EXPECT_EQ(range.end.second, 99u);
  EXPECT_EQ(range.begin.minute, 0u);
  EXPECT_EQ(range.end.minute, 59u);
}

TEST_F(DialogueTest, SecondsOutOfRangeAreAskedAgainAtOnce) {
  RNGLib::DateTimeRange range{};
  // 100 is refused before the upper bound is asked for, and the rest of its line is kept, so the
  // two sevens answer the repeated prompts.
  begin("100 7 7\n");
  ASSERT_TRUE(input_secound_range(range));
  EXPECT_EQ(end(), kLower + kSecondsHint + kLower + kUpper);
  EXPECT_EQ(range.begin.second, 7u);
  EXPECT_EQ(range.end.second, 7u);
}

TEST_F(DialogueTest, NoLimitTakesNineAndAsksAgainAboveIt) {
  unsigned limit = 0;
  // Numbers above 9 are asked again without the hint, even one that fits 32 bits exactly, and the
  // following words on the same line supply the next answers.
  begin("10 4294967295 9\n");
  ASSERT_TRUE(input_no_count(limit));
  EXPECT_EQ(end(), kNoLimit + kNoLimit + kNoLimit);
  EXPECT_EQ(limit, 9u);
}

}  // namespace
}  // namespace tidlist
