// The page's texts: the console's own words (CP932), made into the one text
// the page reads back after each call (web_exports.cpp).
#ifndef TIDLIST_WEB_PAGE_TEXTS_H_
#define TIDLIST_WEB_PAGE_TEXTS_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "src/config/parse_vardel_config.h"
#include "src/results/list_record.h"
#include "src/results/result_file.h"

namespace tidlist::web::page_texts {

// The fixed texts the page shows, by number (the page's script uses the same numbers).
enum TextId {
  kAbout = 0,
  kEnterFromKeyboard,
  kPromptNazo,
  kPromptMac1,  // ... kPromptMac1 + 5
  kPromptVCount = kPromptMac1 + 6,
  kPromptTimer0Frequent,
  kPromptTimer0Drift,
  kPromptFrame,
  kPromptGxStat,
  kDriftQuestion,
  kPromptSecondLower,
  kPromptSecondUpper,
  kPromptNoCount,
  kSecondsHint,
  kNoCountHint,
  kLookupHint,
  kLookupPrompt,
  kCreatingResult,
  kWritingFile,
  kCreatedResult,
  kResultReadOk,
  kLookupMode,
  kHexHint,
  kPromptObtainedId,
  kMissIdHint,
  kTextCount,
};

// The text the last call made.
const std::string& last_text();

// Each makes the last text and returns its length.
uint32_t set(int id);
uint32_t set_hex_hint(uint32_t limit);
// What the console says after reading config.txt with `config` (its outcome as
// tidlist_read_config gives it).
uint32_t set_config_report(const ParseVardelConfig& config, int outcome);
// What the console says of a result.txt before its lookups.
uint32_t set_result_report(const ResultFileProbe& probe);
// The live progress line: the found count, `visited` of `total` date-times
// done, in `elapsed_seconds`; the rate and time left as dashes at first.
uint32_t set_progress(uint32_t found_count, double visited, double total, double elapsed_seconds);
// The progress line of a finished walk that visited `visited` date-times (fewer
// than all when every TID was found early): 100%, the real rate however short the
// walk, and no time left.
uint32_t set_final_progress(uint32_t found_count, double visited, double elapsed_seconds);
// The names of the fixed texts (TextId without its k, the first letter small),
// one a line in the order of their numbers.
uint32_t set_text_names();
// Makes `value` the last text.
uint32_t keep_text(std::string value);
// The closing lines of a walk.
uint32_t set_closing(uint32_t found_count);
// Before a search: its boot messages and about how long they take at
// `rate` messages a second; then its live progress, `done` of `messages` in
// `elapsed_seconds`, as the console says them.
uint32_t set_search_announce(uint64_t messages, double rate);
uint32_t set_search_progress(uint64_t done, uint64_t messages, double elapsed_seconds, double rate);
// The lookup's answer: `line` and, with `record`, the drift marker of `tid`.
uint32_t set_lookup(const std::string& line, const ListRecord* record, uint32_t tid);

}  // namespace tidlist::web::page_texts

#endif  // TIDLIST_WEB_PAGE_TEXTS_H_
