// Compiled with -fexec-charset=CP932: every narrow literal below becomes
// Shift-JIS bytes.
#include "src/text/texts.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

namespace tidlist::texts {

// Supplies the wording of the tool's prompts, notices, progress lines, usage and result-line
// pieces, either as constant views over literals or as strings built around values. A builder with
// placeholders passes its format and arguments to format_text, which measures the text in one pass
// and writes it in a second. Nothing here prints or keeps state: callers receive a string of their
// own or a view that stays valid for the whole run. Line ends are part of some texts and absent
// from others, so the printing side has to know which kind it holds. Numbers that callers have
// already turned into text, by duration_text, time_left_text or grouped_digits for instance, enter
// other texts through %s.
std::string format_text(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  // A va_list is used up by the call that reads it, so the measuring pass gets its own copy and
  // args is still at the first argument for the writing pass.
  std::va_list count_args;
  va_copy(count_args, args);
  const int length = std::vsnprintf(nullptr, 0, format, count_args);
  va_end(count_args);
  std::string text;
  // vsnprintf returns the length without the terminator, or a negative number on an encoding or
  // format error. Both zero and failure skip the write and return an empty string, so a failed
  // format shows up as missing text rather than as an exception.
  if (length > 0) {
    text.resize(static_cast<std::size_t>(length));
    // The bound counts the terminating NUL, so it is one more than size(). Passing size() alone
    // would cut off the last character. The extra NUL lands on the string's own terminator, which
    // may be overwritten with that same value.
    std::vsnprintf(text.data(), text.size() + 1, format, args);
  }
  va_end(args);
  return text;
}

// A const at namespace scope has internal linkage unless it was declared extern before, so these
// definitions depend on the declarations in texts.h. A constant added here without one there
// cannot be linked from another unit.
const std::string_view kAbout =
    "このツールはXY・ORASのIDくじに合わせてBW1でID調整をすることを目的に作られました\n"
    "入力されたパラメータを元にIDの0から65535までの起動時間を計算しリスト化します\n"
    "詳しい説明は「Tolvanix」を参照してください\n";
const std::string_view kReadingResult = "result.txtを読み込みます...";
const std::string_view kResultReadOk = "result.txtの読み込み成功\n";
const std::string_view kLookupMode = "result.txt検索モードになります";
const std::string_view kLookupPrompt = "検索したいID >";
const std::string_view kResultReadFailed = "result.txtの読み込み失敗\n";
const std::string_view kCreatingResult = "result.txtを作成します\n";
const std::string_view kReadingConfig = "config.txtを読み込みます...";
// Has no line end, unlike kResultReadFailed and other texts around it, so whoever shows it must
// end the line.
const std::string_view kConfigReadFailed = "config.txtの読み込み失敗";
const std::string_view kConfigReadOk = "config.txtの読み込み成功";
const std::string_view kCurrentParameters = "現在の保持しているパラメータは次の通りです";
const std::string_view kCreatedResult = "result.txtを作成しました\n";

// Padded with zeros to eight digits, the full width of 32 bits: 0x1a2b is shown as 001a2b with two
// more zeros in front, 00001a2b.
std::string echo_nazo(uint32_t nazo) { return format_text("nazo : %08x\n", nazo); }
// Each element holds one byte of the address in a 32-bit integer. %02x sets only a minimum width:
// 0xa becomes 0a, but a value above 0xff would widen its group instead of being cut.
std::string echo_mac(const std::array<uint32_t, 6>& mac) {
  return format_text("MACアドレス : %02x-%02x-%02x-%02x-%02x-%02x\n", mac[0], mac[1], mac[2],
                     mac[3], mac[4], mac[5]);
}
std::string echo_vcount(uint32_t vcount) { return format_text("VCount : %02x\n", vcount); }
std::string echo_timer0_frequent(uint32_t timer0) {
  return format_text("よく出るTimer0 : %x\n", timer0);
}
std::string echo_timer0_drift(uint32_t timer0) {
  return format_text("タイマーずれのTimer0 : %x\n", timer0);
}
std::string echo_frame(uint32_t frame) { return format_text("Frame : %x\n", frame); }
std::string echo_gxstat(uint32_t gxstat) { return format_text("GxStat : %x\n\n", gxstat); }

const std::string_view kEnterTimer0 = "Timer0の値を入力してください";
// The prompt already shows 0x, as the other hexadecimal prompts do, so the answer is expected as
// bare digits such as c79.
const std::string_view kPromptTimer0Frequent = "よく出るTimer0 >0x";
const std::string_view kPromptTimer0Drift = "タイマーずれのTimer0 >0x";
const std::string_view kConfigIsBw2 = "config.txtがBW2のものです";
const std::string_view kEnterFromKeyboard = "パラメータをキーボードから入力してください";
const std::string_view kPromptNazo = "nazo >0x";
// The number in each prompt is its index plus one, the same count from 1 that mac_piece_name uses
// when it names a piece in an error.
const std::array<std::string_view, 6> kPromptMac = {
    "マックアドレス1 >0x", "マックアドレス2 >0x", "マックアドレス3 >0x",
    "マックアドレス4 >0x", "マックアドレス5 >0x", "マックアドレス6 >0x",
};
const std::string_view kPromptVCount = "VCount >0x";
const std::string_view kPromptFrame = "Frame >0x";
const std::string_view kPromptGxStat = "GxStat >0x";
const std::string_view kDriftQuestion = "timer0ずれを考慮しますか？(Y/N) >";

const std::string_view kPromptSecondLower = "秒の下限 >";
const std::string_view kPromptSecondUpper = "秒の上限 >";
const std::string_view kPromptNoCount = "いいえを押す回数の上限(最大9) >";
// Ends in a carriage return instead of a newline, so on a terminal the next progress line is
// written over this one.
std::string progress_line(uint32_t found_count) { return format_text("進捗 %u\r", found_count); }
std::string closing_lines(uint32_t found_count) {
  return format_text("要件を満たした割合 %u / 65536\n\n", found_count);
}
// Contains neither a carriage return nor a newline, so placing and erasing the line is left to the
// caller. The percentage is padded to five characters, so 7.5 and 100.0 take the same width and
// the text after them does not shift. The strings go in through c_str() because a std::string
// cannot be passed to %s.
std::string live_progress(uint32_t found_count, double percent, const std::string& rate,
                          const std::string& time_left) {
  return format_text("進捗 %u  %5.1f%%  %s件/秒  残り %s", found_count, percent, rate.c_str(),
                     time_left.c_str());
}
std::string live_progress_unknown_total(uint32_t found_count, const std::string& visited,
                                        const std::string& rate) {
  return format_text("進捗 %u  %s件  %s件/秒", found_count, visited.c_str(), rate.c_str());
}

// The pieces from here to kTimes go between the numbers of a result line and so are part of the
// format of result.txt. Its lines are checked when the file is read back, as result_entry_damaged
// shows, so a changed piece also affects lists written earlier.
const std::string_view kYear = "年";
const std::string_view kMonth = "月";
const std::string_view kDay = "日, ";
const std::string_view kHour = "時";
const std::string_view kMinute = "分";
const std::string_view kSecond = "秒";
const std::string_view kNoPresses = ", いいえを";
const std::string_view kTimes = "回";
const std::string_view kNoEntry = "該当なし";
const std::string_view kWritingFile = "ファイルに書き出します";

const std::string_view kDriftMarkerBoth = "（タイマーずれでも同じIDになります）";
const std::string_view kDriftMarkerFrequentOnly = "（よく出るTimer0のときだけこのIDになります）";
const std::string_view kDriftMarkerNotConsidered = "（タイマーずれを考慮せずに作ったリストです）";
std::string record_write_failed(const char* reason) {
  return format_text("result_params.txtを書き込めませんでした(%s)。result.txtはそのまま使えます\n",
                     reason);
}

const std::string_view kLabelNazo = "nazo";
const std::string_view kLabelMac = "MACアドレス";
const std::string_view kLabelVCount = "VCount";
const std::string_view kLabelGxStat = "GxStat";
const std::string_view kLabelFrame = "Frame";
const std::string_view kLabelTimer0 = "Timer0";
// Joins the labels with a separator before every one but the first: nazo and Timer0 become
// nazo、Timer0. An empty vector leaves the parentheses in the message empty, so the call makes
// sense only when something differs. The text has no line end.
std::string config_differs(const std::vector<std::string_view>& labels) {
  std::string joined;
  for (const std::string_view label : labels) {
    // The test looks at the text collected so far, not at a position, which works because the
    // labels defined above are all non-empty.
    if (!joined.empty()) joined += "、";
    joined += label;
  }
  return format_text("config.txtのパラメータがresult.txtを作ったときと違います(%s)",
                     joined.c_str());
}
const std::string_view kRemakeQuestion =
    "result.txtを作り直しますか？(作り直すならY、今のまま使うならEnter) >";

std::string threads_not_started(unsigned planned, unsigned walked) {
  return format_text("%uスレッドのうち%uスレッドしか起動できなかったため、その数で計算しました",
                     planned, walked);
}
std::string write_failed(const char* reason) {
  return format_text("result.txtを書き込めませんでした(%s)\n", reason);
}
// The adjacent literals form a single format whose only placeholder is in the first line, so the
// advice in the second line reads the same whatever the reason.
std::string cannot_store(const char* reason) {
  return format_text(
      "このフォルダにはresult.txtを保存できないため終了します(%s)\n"
      "書き込みの許可と3MB以上の空きを確かめ、result.txtを使っているプログラムがあれば"
      "閉じてから、もう一度起動してください\n",
      reason);
}
const std::string_view kRetryWritePrompt =
    "計算結果は残っています。原因を取り除いてからEnterを押すと書き込みをやり直します >";
const std::string_view kOutOfMemory = "メモリが足りないため終了します";
std::string output_failed(const char* reason) {
  return format_text("標準出力に書き込めないため終了します(%s)\n", reason);
}
const std::string_view kHexHint = "半角の16進数(0からFFFFFFFFまで)で入力してください";
// Bounds up to 99 are accepted, so the list can hold lines with 60 seconds or more.
// kErrorAimedSecondUnsettable and kMissAimedSecondUnsettable deal with such lines when one is
// chosen as the aim.
const std::string_view kSecondsHint =
    "秒は0から99までの半角の数で、下限を上限以下にして入力してください";
const std::string_view kNoCountHint = "0から9までの半角の数を入力してください";
const std::string_view kLookupHint = "IDは0から65535までの半角の数で入力してください";

// The sizes are declared unsigned long long so that an argument of another integer type is
// converted at this call. Arguments passed on through the ellipsis of format_text are not
// converted to suit %llu.
std::string result_wrong_size(unsigned long long size, unsigned long long expected) {
  return format_text("result.txtの大きさが正しくありません(%lluバイト、正しくは%lluバイト)\n", size,
                     expected);
}
const std::string_view kResultNotRegularFile = "result.txtは通常のファイルではありません";
std::string result_open_failed(const char* reason) {
  return format_text("result.txtを開けませんでした(%s)\n", reason);
}
std::string result_number_damaged(unsigned tid) {
  return format_text("result.txtの内容が壊れています(ID %uの行が自分のIDで始まっていません)\n",
                     tid);
}
std::string result_entry_damaged(unsigned tid) {
  return format_text("result.txtの内容が壊れています(ID %uの行が起動日時の形ではありません)\n",
                     tid);
}
std::string result_line_end_damaged(unsigned tid) {
  return format_text("result.txtの内容が壊れています(ID %uの行がCR LFで終わっていません)\n", tid);
}
std::string result_line_unreadable(unsigned tid) {
  return format_text("result.txtのID %uの行を読み込めませんでした\n", tid);
}

// The limit is printed as bare uppercase digits: 0xFF gives a range from 0 to FF. kHexHint is the
// fixed form for the full 32-bit range.
std::string hex_range_hint(uint32_t limit) {
  return format_text("半角の16進数(0から%Xまで)で入力してください", limit);
}

std::string config_too_large(unsigned long long size, unsigned long long limit) {
  return format_text("config.txtが大きすぎます(%lluバイト、最大%lluバイト)\n", size, limit);
}
const std::string_view kConfigNotRegularFile = "config.txtは通常のファイルではありません";
std::string config_open_failed(const char* reason) {
  return format_text("config.txtを開けませんでした(%s)\n", reason);
}
const std::string_view kConfigReadBrokenOff = "config.txtを最後まで読み込めませんでした";
const std::string_view kConfigNoValues = "config.txtに値がありません";
const std::string_view kConfigMacPieces =
    "config.txtのMACアドレスが-で区切った6つの16進数ではありません";
// A string_view need not end in a NUL, so %.*s receives its length and reads no further. The star
// takes an int, which is why size() is cast. The two builders below pass their names the same way.
std::string config_value_missing(std::string_view name) {
  return format_text("config.txtに%.*sがありません\n", static_cast<int>(name.size()), name.data());
}
std::string config_value_not_hex(std::string_view name) {
  return format_text("config.txtの%.*sが16進数ではありません\n", static_cast<int>(name.size()),
                     name.data());
}
std::string config_value_too_large(std::string_view name, uint32_t limit) {
  return format_text("config.txtの%.*sが大きすぎます(0から%Xまで)\n", static_cast<int>(name.size()),
                     name.data(), limit);
}
const std::string_view kFieldVCount = "VCount";
const std::string_view kFieldTimer0 = "Timer0";
const std::string_view kFieldTimer0Drift = "タイマーずれのTimer0";
const std::string_view kFieldTimer0Frequent = "よく出るTimer0";
const std::string_view kFieldGxStat = "GxStat";
const std::string_view kFieldFrame = "Frame";
const std::string_view kFieldMac = "MACアドレス";
const std::string_view kFieldVersion = "バージョン";
const std::string_view kFieldNazo = "nazo";
// Returns a string, not a view like the kField names. It can be passed straight to a config_value_
// function, because the temporary lives until that call ends, but a view of it must not be kept
// longer.
std::string mac_piece_name(unsigned piece) { return format_text("MACアドレスの%u番目", piece); }

// The ranges and defaults given here are plain text, and several are repeated in the kError texts
// further down, such as 19 presses, the dates from 2000 to 2099 and the limit of eight million
// kept entries. When a limit changes, both places need the new number.
const std::string_view kUsage =
    "使い方: tidlist [--help | --version]\n"
    "        tidlist find ID... [オプション]\n"
    "        tidlist miss --got 出たID (--aimed 日時 --no 回数 | --id 狙ったID) [オプション]\n"
    "\n"
    "BW1で狙ったID(TID)を出すための起動日時と「いいえ」を押す回数を求めます。\n"
    "初めての起動では本体のパラメータをconfig.txtかキーボードから受け取り、\n"
    "0から65535までのすべてのIDの起動日時を計算してresult.txtに書き出します。\n"
    "result.txtがあれば検索モードになり、入力したIDの起動日時といいえの回数を表示します。\n"
    "検索モードで ? を入力すると、findとmissを対話で使う方法を表示します。\n"
    "Ctrl-Cか入力の終わりで終了します。\n"
    "\n"
    "find: そのIDになる組み合わせ(起動日時・いいえの回数・押すキー)をすべて探します。\n"
    "  --timer0 c79,c7a | c78-c7b  比べるTimer0(既定: config.txtの2つ)\n"
    "  --dates 2010-01-01..2030-12-31  日付の範囲(既定: 2000年から2099年)\n"
    "  --seconds 0-59   秒の範囲(既定: 0-59)\n"
    "  --no-limit N     いいえの回数の上限(既定: 9、最大19)\n"
    "  --keys A,Up,...  起動時に押してもよいキー(A B Select Start Right Left Up Down R L X Y)\n"
    "  --single N       1つのTimer0だけでそのIDになるものも、IDごとに先頭N件まで\n"
    "  --max N          IDごとに表示する件数(既定: 100。IDの数×(--max+--single)は800万まで)\n"
    "  --csv | --json   スクリプト向けの出力(UTF-8、日時はISO 8601、Timer0は16進の文字列)\n"
    "miss: 狙ったIDが出なかったとき、前後の秒・Timer0・VCount・いいえの回数から原因を探します。\n"
    "  --aimed 2079-04-25T14:04:00 --no 3  狙った日時といいえの回数(または --id 狙ったID)\n"
    "  --got ID [--sid SID]  出たID(とSID)\n"
    "  --keys A+Up  押していたキー   --seconds N  前後の秒(既定: 5)\n"
    "  --timer0-spread N  Timer0の前後(既定: 8)   --no-calibrate  timing.txtを変えません\n"
    "  --csv | --json   スクリプト向けの出力(UTF-8、組み合わせをすべて、ありそうな順に)\n"
    "\n"
    "現在のディレクトリで使うファイル:\n"
    "  config.txt         読み込み: シード検索ツールの設定(なければパラメータをキーボードで入力)\n"
    "  result.txt         作成してから読み込み: 全IDの起動日時の一覧(Shift-JIS)\n"
    "  result_params.txt  result.txtを作ったときのパラメータ(result.txtと一緒に作成)\n"
    "  timing.txt         ゲームを起動するずらし時間(missが秒のずれから作成)\n"
    "\n"
    "オプション:\n"
    "  --help     この説明を表示して終了します(-h、/? も同じ)\n"
    "  --version  バージョンを表示して終了します\n"
    "\n"
    "詳しい使い方は説明書 guide-ja.txt にあります(Windowsではtidlist.exeと同じフォルダ、\n"
    "Linuxではインストール先の share/doc/tidlist/)。\n";
std::string version_line(const char* version) { return format_text("tidlist %s\n", version); }
std::string version_walk_line(const char* kernel, unsigned threads) {
  return format_text("計算カーネル: %s  スレッド数: %u\n", kernel, threads);
}
// The message comes in pieces, not as a format: this opening ends with the bracket 「 and
// kBadArgumentClose starts with the matching 」, so the argument has to be written directly between
// them.
const std::string_view kUnknownOptionOpening = "tidlist: 不明なオプション「";
const std::string_view kExtraArgumentOpening = "tidlist: 余分な引数「";
const std::string_view kBadArgumentClose =
    "」です\n"
    "引数なしで、config.txtのあるディレクトリで起動してください"
    "(使い方は tidlist --help で表示します)\n";
const std::string_view kAloneInWindowHint =
    "ファイルをtidlist.exeにドロップして使うことはできません。\n"
    "tidlist.exeをconfig.txtのあるフォルダに置き、ダブルクリックで起動してください\n";
const std::string_view kPressEnterToClose = "Enterキーを押すとウィンドウを閉じます";

std::string search_announce(const std::string& messages, const std::string& duration) {
  return format_text("起動メッセージ%s件を計算します(この環境で約%s)\n", messages.c_str(),
                     duration.c_str());
}
std::string search_progress(double percent, const std::string& time_left) {
  return format_text("検索中 %5.1f%%  残り %s", percent, time_left.c_str());
}
// Picks a unit by size and rounds within it: 90 gives 90秒, 120 gives 2分, 5400 gives 90分 and 7200
// gives 2.0時間. The unit is chosen before rounding, so 119.7 still appears as 120秒.
std::string duration_text(double seconds) {
  if (seconds <= 0) return "0秒";
  // Without this case a time below half a second would round to 0秒, which is reserved for no time
  // at all. From 1.5 upward %.0f gives 2 or more, so the steps join without a gap.
  if (seconds < 1.5) return "1秒";
  if (seconds < 120) return format_text("%.0f秒", seconds);
  if (seconds < 7200) return format_text("%.0f分", seconds / 60);
  return format_text("%.1f時間", seconds / 3600);
}
// Rounds up before splitting into hours, minutes and seconds: 3661.2 becomes 3662 and is shown as
// 1:01:02. Rounding the whole first also carries correctly, so 59.5 gives 0:01:00, and 0:00:00
// appears only when nothing is left. The hours have no upper width.
std::string time_left_text(double seconds) {
  // Converting a double that is not finite, or is outside the integer's range, is undefined
  // behaviour, so such values must be turned away before the cast below. The upper bound also
  // gives the dashes to estimates too long to be of use.
  if (!std::isfinite(seconds) || seconds < 0 || seconds > 1e12) return "--:--:--";
  const auto whole = static_cast<unsigned long long>(std::ceil(seconds));
  return format_text("%llu:%02u:%02u", whole / 3600, static_cast<unsigned>(whole / 60 % 60),
                     static_cast<unsigned>(whole % 60));
}
std::string grouped_digits(unsigned long long value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before a digit when the number of digits from it to the end is a multiple of
    // three. For 3153600 that is so at index 1 with six left and at index 4 with three left,
    // giving 3,153,600. The test of i keeps a comma from the front of numbers such as 123456.
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}
const std::string_view kSearchStopped =
    "中断しました。それまでに見つかった組み合わせを表示します\n";
// The wording depends on how many Timer0 values were compared, because with a single value there
// is no agreement between values to report. Two values read as "both"; three or more name their
// count and say that at least two of them agree.
std::string find_id_header(unsigned tid, unsigned values, unsigned long long found, size_t shown) {
  if (values < 2) {
    return format_text("ID %u: このTimer0でこのIDになる組み合わせ %llu件(表示%zu件)\n", tid, found,
                       shown);
  }
  if (values == 2) {
    return format_text("ID %u: 両方のTimer0で同じIDになる組み合わせ %llu件(表示%zu件)\n", tid,
                       found, shown);
  }
  return format_text("ID %u: %u個のTimer0のうち2個以上で同じIDになる組み合わせ %llu件(表示%zu件)\n",
                     tid, values, found, shown);
}
std::string find_singles_line(unsigned long long found, size_t shown) {
  return format_text(" 1つのTimer0だけでこのIDになる組み合わせ %llu件(表示%zu件)\n", found, shown);
}
const std::string_view kFindNoEntry =
    "  該当なし(日付や秒の範囲を広げるか、いいえの上限を上げてください)\n";
// Every column arrives as finished text and is copied byte for byte, so the arguments must already
// be in the encoding of the surrounding literal.
std::string find_entry_line(const std::string& result_line, const std::string& keys,
                            const std::string& values, const std::string& sids) {
  return format_text("  %s  キー:%s  Timer0:%s  SID:%s\n", result_line.c_str(), keys.c_str(),
                     values.c_str(), sids.c_str());
}
const std::string_view kKeysNone = "なし";
const std::string_view kSearchNoParameters =
    "config.txtを読み込めないため検索できません。config.txtのあるフォルダで実行してください\n";
std::string search_argument_error(const char* command, const std::string& what) {
  return format_text("tidlist %s: %s\n(使い方は tidlist --help で表示します)\n", command,
                     what.c_str());
}
const std::string_view kErrorIds = "IDを0から65535までの半角の数で1つ以上指定してください";
const std::string_view kErrorTimer0 =
    "--timer0 は c79,c7a や c78-c7b のように16進数で、16個まで指定してください";
const std::string_view kErrorDates =
    "--dates は 2010-01-01..2030-12-31 や 2079 のように2000年から2099年の日付で指定してください";
const std::string_view kErrorSeconds =
    "--seconds は 0-59 や 5 のように0から59までで指定してください";
// The searches allow up to 19 presses, while the prompt for building the list, kPromptNoCount,
// stops at 9.
const std::string_view kErrorNoLimit = "--no-limit は0から19までの数で指定してください";
const std::string_view kErrorKeys =
    "キーは A,B,Select,Start,Right,Left,Up,Down,R,L,X,Y から選んで,か+で区切ってください";
const std::string_view kErrorKeysImpossible =
    "Up+Down、Left+Right、L+R+Start+Select "
    "は起動時に押せない組み合わせです。ほかのキーで指定してください";
const std::string_view kErrorCount = "件数は1から1000000までの半角の数で指定してください";
// The limit applies to the number of IDs times the sum of both counts, and reaching it exactly is
// allowed: with --max 1000 and --single 0, 8000 IDs fit and 8001 do not.
const std::string_view kErrorTooManyKept =
    "一度に残す件数が多すぎます(IDの数×(--max と --single の件数の合計)は8000000件まで)。"
    "IDを何回かに分けて検索するか、--max や --single を小さくしてください";
const std::string_view kErrorAimed =
    "狙った組み合わせを --aimed 2079-04-25T14:04:00 --no 3 (いいえは0から19回) か --id 狙ったID "
    "(0から65535) で指定してください";
const std::string_view kErrorObtained =
    "出たIDを --got ID で0から65535までの数で指定してください(SIDは --sid で、わかるときだけ)";
const std::string_view kErrorSpread =
    "--seconds と --timer0-spread は0から60までの数で指定してください";
const std::string_view kErrorAimedSecondUnsettable =
    "result.txtのそのIDの行は60秒以上で、本体の時計では合わせられません。--aimed と --no "
    "で指定してください";
const std::string_view kErrorNoAimedLine =
    "result.txtからそのIDの行を読み込めませんでした。--aimed と --no で指定してください";
// The option is an argument and never the format itself, so a percent sign typed by the user is
// shown as it is. This text names only the fault; search_argument_error can put the command before
// it and the pointer to --help after it.
std::string error_unknown_option(const std::string& option) {
  return format_text("不明なオプション「%s」です", option.c_str());
}

std::string miss_aimed(const std::string& result_line, const std::string& keys) {
  return format_text("狙った組み合わせ: %s  キー:%s\n", result_line.c_str(), keys.c_str());
}
std::string miss_obtained(unsigned tid) { return format_text("出たID: %u\n", tid); }
std::string miss_obtained_with_sid(unsigned tid, unsigned sid) {
  return format_text("出たID: %u  SID: %u\n", tid, sid);
}
// The parameters are not in the order of the format: combinations comes first here but is printed
// after the three spreads. Check the argument list below when changing either one.
std::string miss_tried(unsigned long long combinations, unsigned second_spread,
                       unsigned timer0_spread, unsigned vcount_spread, double by_chance) {
  return format_text(
      "秒±%u、Timer0±%u、VCount±%u、いいえ0から19回の%llu通りを調べました"
      "(偶然に一致するのは平均%.2f通り)\n",
      second_spread, timer0_spread, vcount_spread, combinations, by_chance);
}
const std::string_view kMissNone =
    "この範囲にはこのIDになる組み合わせがありません。"
    "出たIDとconfig.txtのパラメータを確かめてください\n";
std::string miss_found(size_t count, size_t shown) {
  return format_text("このIDになる組み合わせ %zu通り(ありそうな順、表示%zu通り):\n", count, shown);
}
// When timer0_known is false, a note that config.txt lacks the value follows the number directly;
// otherwise an empty string fills that placeholder and the columns close up.
std::string miss_combination(size_t rank, const std::string& result_line, uint32_t timer0,
                             bool timer0_known, uint32_t vcount, unsigned sid) {
  return format_text("  %zu. %s  Timer0:%x%s  VCount:%x  SID:%u\n", rank, result_line.c_str(),
                     timer0, timer0_known ? "" : "(config.txtにない値)", vcount, sid);
}
const std::string_view kMissAdviceOpening = "いちばんありそうな原因と次にすること:\n";
// The same number is printed twice, since the correction is as large as the miss. The direction
// lies in the choice between this function and advice_started_early, so seconds should be a
// positive amount; a negative one would be printed with its minus sign.
std::string advice_started_late(int seconds) {
  return format_text("  起動が%d秒遅すぎました。次は%d秒早くゲームを起動してください\n", seconds,
                     seconds);
}
std::string advice_started_early(int seconds) {
  return format_text("  起動が%d秒早すぎました。次は%d秒遅くゲームを起動してください\n", seconds,
                     seconds);
}
// The value is printed in hexadecimal without 0x, the form in which the --timer0 examples write
// it, such as c79.
std::string advice_timer0_unknown(uint32_t timer0) {
  return format_text(
      "  本体はTimer0 %xを取りました。config.txtにない値です。"
      "パラメータを確かめ、その値を入れてリストを作り直してください\n",
      timer0);
}
std::string advice_timer0_other(uint32_t timer0) {
  return format_text(
      "  本体はもう一方のTimer0 "
      "%xを取りました。両方のTimer0で同じIDになる組み合わせを狙ってください"
      "(tidlist findで探せます)\n",
      timer0);
}
std::string advice_no_too_many(int count) {
  return format_text("  いいえが%d回多すぎました\n", count);
}
std::string advice_no_too_few(int count) {
  return format_text("  いいえが%d回足りませんでした\n", count);
}
std::string advice_vcount(uint32_t vcount) {
  return format_text("  VCountが%xだった可能性があります。パラメータを確かめてください\n", vcount);
}
const std::string_view kMissMaybeChance =
    "  いくつも同時にずれた組み合わせなので、偶然の一致かもしれません。"
    "出たIDとパラメータを確かめてください\n";
// %+d prints a sign for positive leads and for zero as well, so a change from 0 to 150 reads +0ms
// to +150ms and cannot be mistaken for one in the other direction.
std::string calibration_updated(int old_lead_ms, int new_lead_ms, unsigned misses) {
  return format_text("ずらし時間を%+dmsから%+dmsにしました(timing.txt、外れ%u回の平均)\n",
                     old_lead_ms, new_lead_ms, misses);
}
std::string calibration_write_failed(const char* reason) {
  return format_text("timing.txtを書き込めませんでした(%s)\n", reason);
}
const std::string_view kPromptAimedId =
    "狙ったID(result.txtで検索したID、やめるときはそのままEnter) >";
const std::string_view kPromptObtainedId = "出たID >";
const std::string_view kPromptObtainedSid = "出たSID(わからなければそのままEnter) >";
const std::string_view kMissIdHint = "0から65535までの半角の数で入力してください";
const std::string_view kMissAimedSecondUnsettable =
    "そのIDの行は60秒以上で、本体の時計では合わせられません。ほかのIDを入力するか、そのままEnterで"
    "検索に戻ってください";
const std::string_view kMissNoAimedLine =
    "result.txtにそのIDの起動日時がありません。検索したIDを入力してください";

// The caller supplies the wait as text and decides whether the clock is set to the minute of the
// entry or the one before; only the wording is chosen here. With a wait of 12.5, a lead of 150 and
// two misses, the line ends in (ずらし時間+150ms、外れ2回から).
std::string start_timing_line(const std::string& wait_seconds, bool minute_before, int lead_ms,
                              unsigned misses) {
  // Built once for both branches. Each form starts with its own separator because it follows the
  // lead directly inside the parentheses. Zero misses means the lead has not been measured yet, so
  // the line says that instead of showing a count.
  const std::string measured = misses == 0 ? std::string("、未調整: 本体や起動のしかたで違います")
                                           : format_text("、外れ%u回から", misses);
  if (minute_before) {
    // The last placeholder is split between two literals. Adjacent literals are joined during
    // translation, before the format is read, so this is an ordinary %s, but both halves have to
    // stay next to each other.
    return format_text(
        "時計をこの時刻の1分前に合わせて決定し、%s秒後にゲームを起動してください(ずらし時間%+dms%"
        "s)",
        wait_seconds.c_str(), lead_ms, measured.c_str());
  }
  return format_text(
      "時計をこの時刻の分に合わせて決定し、%s秒後にゲームを起動してください(ずらし時間%+dms%s)",
      wait_seconds.c_str(), lead_ms, measured.c_str());
}

const std::string_view kLookupMenuHint = "「?」と入力すると、ほかにできることを表示します";
// The letters listed here only describe the commands that the lookup prompt accepts, so a command
// added or renamed there needs its line changed here too.
const std::string_view kLookupMenu =
    "数だけを入力すると、そのIDの行を表示します。ほかに入力できるもの:\n"
    "  f ID [ID...]  そのIDになる組み合わせをすべて探します(両方のTimer0で同じIDになるもの)\n"
    "  m             狙ったIDが出なかったとき、何が起きたかを調べます\n"
    "  ?             この説明\n";

}  // namespace tidlist::texts
