// Compiled with -fexec-charset=CP932: every narrow literal below becomes
// Shift-JIS bytes.
#include "src/text/texts.h"

#include <cstdarg>
#include <cstdio>

namespace tidlist::texts {

std::string format_text(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list count_args;
  va_copy(count_args, args);
  const int length = std::vsnprintf(nullptr, 0, format, count_args);
  va_end(count_args);
  std::string text;
  if (length > 0) {
    text.resize(static_cast<std::size_t>(length));
    std::vsnprintf(text.data(), text.size() + 1, format, args);
  }
  va_end(args);
  return text;
}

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
const std::string_view kConfigReadFailed = "config.txtの読み込み失敗";
const std::string_view kConfigReadOk = "config.txtの読み込み成功";
const std::string_view kCurrentParameters = "現在の保持しているパラメータは次の通りです";
const std::string_view kCreatedResult = "result.txtを作成しました\n";

std::string echo_nazo(uint32_t nazo) { return format_text("nazo : %08x\n", nazo); }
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
const std::string_view kPromptTimer0Frequent = "よく出るTimer0 >0x";
const std::string_view kPromptTimer0Drift = "タイマーずれのTimer0 >0x";
const std::string_view kConfigIsBw2 = "config.txtがBW2のものです";
const std::string_view kEnterFromKeyboard = "パラメータをキーボードから入力してください";
const std::string_view kPromptNazo = "nazo >0x";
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
std::string progress_line(uint32_t found_count) { return format_text("進捗 %u\r", found_count); }
std::string closing_lines(uint32_t found_count) {
  return format_text("要件を満たした割合 %u / 65536\n\n", found_count);
}
std::string live_progress(uint32_t found_count, double percent, const std::string& rate,
                          const std::string& time_left) {
  return format_text("進捗 %u  %5.1f%%  %s件/秒  残り %s", found_count, percent, rate.c_str(),
                     time_left.c_str());
}
std::string live_progress_unknown_total(uint32_t found_count, const std::string& visited,
                                        const std::string& rate) {
  return format_text("進捗 %u  %s件  %s件/秒", found_count, visited.c_str(), rate.c_str());
}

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
std::string config_differs(const std::vector<std::string_view>& labels) {
  std::string joined;
  for (const std::string_view label : labels) {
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
const std::string_view kSecondsHint =
    "秒は0から99までの半角の数で、下限を上限以下にして入力してください";
const std::string_view kNoCountHint = "0から9までの半角の数を入力してください";
const std::string_view kLookupHint = "IDは0から65535までの半角の数で入力してください";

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
std::string mac_piece_name(unsigned piece) { return format_text("MACアドレスの%u番目", piece); }

const std::string_view kUsage =
    "使い方: tidlist [--help | --version]\n"
    "\n"
    "BW1で狙ったID(TID)を出すための起動日時と「いいえ」を押す回数を求めます。\n"
    "初めての起動では本体のパラメータをconfig.txtかキーボードから受け取り、\n"
    "0から65535までのすべてのIDの起動日時を計算してresult.txtに書き出します。\n"
    "result.txtがあれば検索モードになり、入力したIDの起動日時といいえの回数を表示します。\n"
    "Ctrl-Cか入力の終わりで終了します。\n"
    "\n"
    "現在のディレクトリで使うファイル:\n"
    "  config.txt  読み込み: シード検索ツールの設定(なければパラメータをキーボードで入力)\n"
    "  result.txt  作成してから読み込み: 全IDの起動日時の一覧(Shift-JIS)\n"
    "\n"
    "オプション:\n"
    "  --help     この説明を表示して終了します\n"
    "  --version  バージョンを表示して終了します\n"
    "\n"
    "詳しい使い方は説明書 guide-ja.txt にあります(Windowsではtidlist.exeと同じフォルダ、\n"
    "Linuxではインストール先の share/doc/tidlist/)。\n";
std::string version_line(const char* version) { return format_text("tidlist %s\n", version); }
std::string version_walk_line(const char* kernel, unsigned threads) {
  return format_text("計算カーネル: %s  スレッド数: %u\n", kernel, threads);
}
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

}  // namespace tidlist::texts
