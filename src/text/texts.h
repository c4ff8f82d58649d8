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
#include <string_view>

namespace tidlist::texts {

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

// Echo of the parameters read from config.txt (printf formats).
extern const char* const kEchoNazo;
extern const char* const kEchoMac;
extern const char* const kEchoVCount;
extern const char* const kEchoTimer0Frequent;
extern const char* const kEchoTimer0Shifted;
extern const char* const kEchoFrame;
extern const char* const kEchoGxStat;

// Parameter entry.
extern const std::string_view kEnterTimer0;
extern const std::string_view kPromptTimer0Frequent;
extern const std::string_view kPromptTimer0Shifted;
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
extern const char* const kProgressFormat;  // "進捗 %u\r"
extern const char* const kClosingFormat;   // "要件を満たした割合 %u / 65536\n\n"
// Live progress line on a terminal: found count, share done (%), date-times
// per second and time left (the last two given as ASCII text).
extern const char* const kLiveProgressFormat;
// The same when the length of the walk is unknown: found count, date-times
// visited and date-times per second (both given as ASCII text).
extern const char* const kLiveProgressUnknownTotalFormat;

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

// Texts of this tool's own for faults and input it cannot take.
extern const char* const kWriteFailedFormat;  // one %s: the reason
extern const std::string_view kHexHint;
extern const std::string_view kSecondsHint;
extern const std::string_view kNoCountHint;
extern const std::string_view kLookupHint;

// Why result.txt is not used as it is: one line before "result.txtの読み込み失敗".
extern const char* const kResultWrongSizeFormat;  // two %llu: the size found, the size expected
extern const std::string_view kResultNotRegularFile;
extern const char* const kResultOpenFailedFormat;  // one %s: the reason

// Command line: the usage shown by --help, the version line of --version (one
// %s: the version) and the error for an argument the tool does not take; the
// error's two openings stand before the argument as typed, the close after it.
extern const std::string_view kUsage;
extern const char* const kVersionFormat;
extern const std::string_view kUnknownOptionOpening;
extern const std::string_view kExtraArgumentOpening;
extern const std::string_view kBadArgumentClose;

}  // namespace tidlist::texts

#endif  // TIDLIST_TEXT_TEXTS_H_
