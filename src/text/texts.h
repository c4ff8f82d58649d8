// Folder src/text: the texts and character classes every other folder
// shares; the bottom of the program, using nothing of it.
//
// Every text the tool shows or writes, as CP932 (Shift-JIS) bytes.
//
// texts.cpp is the only source compiled with a CP932 execution character set,
// so the texts read naturally in the (UTF-8) source and come out as the bytes
// the console and result.txt expect.
#ifndef TIDLIST_TEXT_TEXTS_H_
#define TIDLIST_TEXT_TEXTS_H_

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tidlist::texts {

// printf into a new string. The texts below that hold values are formatted with
// it beside their formats, so the compiler checks each format against its
// arguments; other units use it for ASCII texts of their own.
[[gnu::format(printf, 1, 2)]] std::string format_text(const char* format, ...);

// Start-up and main loop.
extern const std::string_view kAbout;
extern const std::string_view kReadingResult;
extern const std::string_view kResultReadOk;
extern const std::string_view kLookupMode;
extern const std::string_view kLookupPrompt;
extern const std::string_view kResultReadFailed;
extern const std::string_view kCreatingResult;
extern const std::string_view kReadingConfig;
extern const std::string_view kConfigReadFailed;
extern const std::string_view kConfigReadOk;
extern const std::string_view kCurrentParameters;
extern const std::string_view kCreatedResult;

// Echo of the parameters read from config.txt, one line each:
// "nazo : %08x\n", "MACアドレス : %02x-…-%02x\n", "VCount : %02x\n",
// "よく出るTimer0 : %x\n", "タイマーずれのTimer0 : %x\n", "Frame : %x\n" and
// "GxStat : %x\n\n".
std::string echo_nazo(uint32_t nazo);
std::string echo_mac(const std::array<uint32_t, 6>& mac);
std::string echo_vcount(uint32_t vcount);
std::string echo_timer0_frequent(uint32_t timer0);
std::string echo_timer0_drift(uint32_t timer0);
std::string echo_frame(uint32_t frame);
std::string echo_gxstat(uint32_t gxstat);

// Parameter entry.
extern const std::string_view kEnterTimer0;
extern const std::string_view kPromptTimer0Frequent;
extern const std::string_view kPromptTimer0Drift;
extern const std::string_view kConfigIsBw2;
extern const std::string_view kEnterFromKeyboard;
extern const std::string_view kPromptNazo;
extern const std::array<std::string_view, 6> kPromptMac;
extern const std::string_view kPromptVCount;
extern const std::string_view kPromptFrame;
extern const std::string_view kPromptGxStat;
extern const std::string_view kDriftQuestion;

// Search bounds, progress and closing lines.
extern const std::string_view kPromptSecondLower;
extern const std::string_view kPromptSecondUpper;
extern const std::string_view kPromptNoCount;
std::string progress_line(uint32_t found_count);  // "進捗 %u\r"
std::string closing_lines(uint32_t found_count);  // "要件を満たした割合 %u / 65536\n\n"
// Live progress line on a terminal: found count, share done (%), date-times
// per second and time left (the last two as ASCII text).
std::string live_progress(uint32_t found_count, double percent, const std::string& rate,
                          const std::string& time_left);
// The same when the length of the walk is unknown: found count, date-times
// visited and date-times per second (both as ASCII text).
std::string live_progress_unknown_total(uint32_t found_count, const std::string& visited,
                                        const std::string& rate);

// Result lines and result.txt.
extern const std::string_view kYear;
extern const std::string_view kMonth;
extern const std::string_view kDay;  // includes the ", " that follows the day
extern const std::string_view kHour;
extern const std::string_view kMinute;
extern const std::string_view kSecond;
extern const std::string_view kNoPresses;  // ", いいえを"
extern const std::string_view kTimes;
extern const std::string_view kNoEntry;  // entry of a TID that no date-time gave
extern const std::string_view kWritingFile;

// The list's record (result_params.txt): the second line of a lookup on a
// terminal, saying whether the entry holds under the drift Timer0; the notice
// of a record that could not be written.
extern const std::string_view kDriftMarkerBoth;
extern const std::string_view kDriftMarkerFrequentOnly;
extern const std::string_view kDriftMarkerNotConsidered;
std::string record_write_failed(const char* reason);

// At start, for a config.txt that describes other parameters than those of
// result.txt: the names of the parameters that differ (joined by "、"), and
// the question whether to make the list anew.
extern const std::string_view kLabelNazo;
extern const std::string_view kLabelMac;
extern const std::string_view kLabelVCount;
extern const std::string_view kLabelGxStat;
extern const std::string_view kLabelFrame;
extern const std::string_view kLabelTimer0;
std::string config_differs(const std::vector<std::string_view>& labels);
extern const std::string_view kRemakeQuestion;

// Texts of this tool's own for faults and input it cannot take.
// After a walk on which some threads could not start (the list is complete).
std::string threads_not_started(unsigned planned, unsigned walked);
std::string write_failed(const char* reason);  // "result.txtを書き込めませんでした(%s)\n"
// Before any question when the folder cannot hold result.txt (two lines, the
// reason in the first).
std::string cannot_store(const char* reason);
// After a failed write of a finished list: Enter writes it again.
extern const std::string_view kRetryWritePrompt;
// The one line before the tool ends for want of memory.
extern const std::string_view kOutOfMemory;
// On standard error when standard output cannot be written (a full disk, a
// closed pipe whose signal is ignored): the tool ends.
std::string output_failed(const char* reason);  // "標準出力に書き込めないため終了します(%s)\n"
extern const std::string_view kHexHint;
extern const std::string_view kSecondsHint;
extern const std::string_view kNoCountHint;
extern const std::string_view kLookupHint;

// Why result.txt is not used as it is: one line before "result.txtの読み込み失敗".
std::string result_wrong_size(unsigned long long size, unsigned long long expected);
extern const std::string_view kResultNotRegularFile;
std::string result_open_failed(const char* reason);
// A result.txt of the right size whose line `tid` is not as the tool writes
// it: not started by its own number, no date-time entry, no CR LF at its end,
// or not readable to its end.
std::string result_number_damaged(unsigned tid);
std::string result_entry_damaged(unsigned tid);
std::string result_line_end_damaged(unsigned tid);
std::string result_line_unreadable(unsigned tid);

// A hex answer above the field's widest value `limit` (or no number): the
// hint that names the range.
std::string hex_range_hint(uint32_t limit);  // "半角の16進数(0から%Xまで)で入力してください"

// Why config.txt is not used: one line before "config.txtの読み込み失敗".
std::string config_too_large(unsigned long long size, unsigned long long limit);
extern const std::string_view kConfigNotRegularFile;
std::string config_open_failed(const char* reason);
extern const std::string_view kConfigReadBrokenOff;
extern const std::string_view kConfigNoValues;
extern const std::string_view kConfigMacPieces;
// The value `name` (one of the names below) is missing, not a hexadecimal
// number, or above `limit`.
std::string config_value_missing(std::string_view name);
std::string config_value_not_hex(std::string_view name);
std::string config_value_too_large(std::string_view name, uint32_t limit);
// Names of config.txt's values in those lines.
extern const std::string_view kFieldVCount;
extern const std::string_view kFieldTimer0;
extern const std::string_view kFieldTimer0Drift;
extern const std::string_view kFieldTimer0Frequent;
extern const std::string_view kFieldGxStat;
extern const std::string_view kFieldFrame;
extern const std::string_view kFieldMac;
extern const std::string_view kFieldVersion;
extern const std::string_view kFieldNazo;
std::string mac_piece_name(unsigned piece);  // "MACアドレスの%u番目", piece 1-6

// Command line: the usage shown by --help, the version line of --version and the error for an
// argument the tool does not take; the error's two openings stand before the argument as typed, the
// close after it.
extern const std::string_view kUsage;
std::string version_line(const char* version);  // "tidlist %s\n"
// The second line of --version: the boot kernel and the thread count a walk would use here.
std::string version_walk_line(const char* kernel, unsigned threads);
extern const std::string_view kUnknownOptionOpening;
extern const std::string_view kExtraArgumentOpening;
extern const std::string_view kBadArgumentClose;
// After the error, when the tool is alone in its console window (a
// double-click, a file dropped onto it): what to do instead, then the prompt
// that holds the window open until Enter.
extern const std::string_view kAloneInWindowHint;
extern const std::string_view kPressEnterToClose;

// Searches for every entry of chosen IDs (tidlist find, f at the lookup
// prompt): the announcement with the boot messages and the time they take
// (both as ASCII text), the live progress on standard error, a stop by
// Ctrl-C, one header per ID, one line per entry.
std::string search_announce(const std::string& messages, const std::string& duration);
std::string search_progress(double percent, const std::string& time_left);
// About how long `seconds` are: "12秒", "3分", "1.5時間"; "0秒" for none
// (a search's last progress line), "1秒" for less than that.
std::string duration_text(double seconds);
// "h:mm:ss" for a number of seconds (rounded up), "--:--:--" when it is not
// finite or negative.
std::string time_left_text(double seconds);
// `value` with commas between groups of three digits: "3,153,600".
std::string grouped_digits(unsigned long long value);
extern const std::string_view kSearchStopped;
// The header of an ID: entries that `values` > 1 Timer0 values give under at
// least two of them (or the one value), found and shown.
std::string find_id_header(unsigned tid, unsigned values, unsigned long long found, size_t shown);
// Entries of one Timer0 value alone, found and shown.
std::string find_singles_line(unsigned long long found, size_t shown);
extern const std::string_view kFindNoEntry;
// "  <result line>  キー:<keys>  Timer0:<values>  SID:<sids>\n"
std::string find_entry_line(const std::string& result_line, const std::string& keys,
                            const std::string& values, const std::string& sids);
extern const std::string_view kKeysNone;
extern const std::string_view kSearchNoParameters;
// An argument of `tidlist find` or `tidlist miss` the tool does not take:
// what was wrong, then where the usage is.
std::string search_argument_error(const char* command, const std::string& what);
extern const std::string_view kErrorIds;
extern const std::string_view kErrorTimer0;
extern const std::string_view kErrorDates;
extern const std::string_view kErrorSeconds;
extern const std::string_view kErrorNoLimit;
extern const std::string_view kErrorKeys;
extern const std::string_view kErrorKeysImpossible;
extern const std::string_view kErrorCount;
// The IDs times --max and --single together above what one search keeps.
extern const std::string_view kErrorTooManyKept;
extern const std::string_view kErrorAimed;
extern const std::string_view kErrorObtained;
extern const std::string_view kErrorSpread;
extern const std::string_view kErrorNoAimedLine;
extern const std::string_view kErrorAimedSecondUnsettable;
std::string error_unknown_option(const std::string& option);

// What did I hit? (tidlist miss, m at the lookup prompt): the aim and the ID
// obtained, what was tried, the combinations that give the ID, the advice.
std::string miss_aimed(const std::string& result_line, const std::string& keys);
std::string miss_obtained(unsigned tid);
std::string miss_obtained_with_sid(unsigned tid, unsigned sid);
std::string miss_tried(unsigned long long combinations, unsigned second_spread,
                       unsigned timer0_spread, unsigned vcount_spread, double by_chance);
extern const std::string_view kMissNone;
std::string miss_found(size_t count, size_t shown);
// One combination: its rank, its result line, Timer0 (and whether config.txt
// has it), VCount and SID.
std::string miss_combination(size_t rank, const std::string& result_line, uint32_t timer0,
                             bool timer0_known, uint32_t vcount, unsigned sid);
extern const std::string_view kMissAdviceOpening;
std::string advice_started_late(int seconds);
std::string advice_started_early(int seconds);
std::string advice_timer0_unknown(uint32_t timer0);
std::string advice_timer0_other(uint32_t timer0);
std::string advice_no_too_many(int count);
std::string advice_no_too_few(int count);
std::string advice_vcount(uint32_t vcount);
extern const std::string_view kMissMaybeChance;
std::string calibration_updated(int old_lead_ms, int new_lead_ms, unsigned misses);
std::string calibration_write_failed(const char* reason);
extern const std::string_view kPromptAimedId;
extern const std::string_view kPromptObtainedId;
extern const std::string_view kPromptObtainedSid;
extern const std::string_view kMissIdHint;
extern const std::string_view kMissNoAimedLine;
extern const std::string_view kMissAimedSecondUnsettable;

// With every lookup answer at a terminal: when to start the game after
// confirming the clock (the seconds as ASCII text), with the lead and whether
// misses have measured it.
std::string start_timing_line(const std::string& wait_seconds, bool minute_before, int lead_ms,
                              unsigned misses);

// The lookup prompt's menu: the line after a hint at a terminal, and the menu.
extern const std::string_view kLookupMenuHint;
extern const std::string_view kLookupMenu;

}  // namespace tidlist::texts

#endif  // TIDLIST_TEXT_TEXTS_H_
