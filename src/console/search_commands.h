// The console's searches: `tidlist find` (every entry for chosen IDs),
// `tidlist miss` (what a boot that missed its entry hit instead), and the
// same from the lookup prompt (f and m). The boot parameters come from
// config.txt, else from the list's record (result_params.txt).
//
//   tidlist find ID... [--timer0 LIST] [--dates FROM..TO] [--seconds A-B]
//                      [--no-limit N] [--keys LIST] [--single N] [--max N]
//                      [--csv | --json]
//   tidlist miss --got ID [--sid SID] (--aimed DATE-TIME --no N | --id ID)
//                [--keys LIST] [--seconds N] [--timer0-spread N]
//                [--no-calibrate] [--csv | --json]
//
// Results go to standard output, the announcement and progress of a search
// to standard error, so that --csv and --json give their text alone (a
// miss's change to timing.txt too).
#ifndef TIDLIST_CONSOLE_SEARCH_COMMANDS_H_
#define TIDLIST_CONSOLE_SEARCH_COMMANDS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "rnglib/parameters.h"
#include "src/results/list_record.h"
#include "src/search/diagnosis.h"
#include "src/search/search.h"

namespace tidlist {

// Exit status of a search that has no boot parameters to work with.
inline constexpr int kNoParametersStatus = 6;

enum class SearchFormat { kText, kCsv, kJson };

// A `tidlist find` command line read: the query (its Timer0 values left
// empty when not given: the console's own) and the output format.
struct FindRequest {
  search::SearchQuery query;
  SearchFormat format = SearchFormat::kText;
};

// A `tidlist miss` command line read: the query, or the ID whose
// result.txt line is the aim, whether a miss by seconds updates the
// calibration, and the output format.
struct MissRequest {
  search::MissQuery query;
  std::optional<uint32_t> aimed_id;
  bool calibrate = true;
  SearchFormat format = SearchFormat::kText;
};

// The arguments after "find" / "miss"; an error text (CP932) for what they
// get wrong.
std::variant<FindRequest, std::string> parse_find_arguments(const std::vector<std::string>& args);
std::variant<MissRequest, std::string> parse_miss_arguments(const std::vector<std::string>& args);

// The same date-time written as "2079-04-25T14:04:00" (or with a space for T).
std::optional<RNGLib::DateTime> parse_iso_date_time(const std::string& text);

// Runs `tidlist find` / `tidlist miss` with the arguments after the command
// word; returns the exit status.
int run_find_command(const std::vector<std::string>& args);
int run_miss_command(const std::vector<std::string>& args);

// The seconds a search at the lookup prompt walks for a list made for the
// seconds `lower` to `upper` (0-99): those of them a console's clock can
// show, or every second when the list has none of those.
std::pair<uint32_t, uint32_t> settable_seconds(uint32_t lower, uint32_t upper);

// At the lookup prompt: a search for `tids` over the century with the list's
// Timer0 values, seconds and No limit (`record`, else config.txt).
void find_at_prompt(const std::vector<uint16_t>& tids, const ListRecord* record);

// At the lookup prompt: asks the ID looked up, the ID obtained and its SID,
// then diagnoses. Returns false at the end of input.
bool miss_at_prompt(const ListRecord* record);

// The line that says when to start the game for the entry of `tid`'s line of
// the result file, with the calibration in the working directory; empty for a
// line of no entry.
std::string start_timing_text(const std::string& file_line, uint32_t tid);

}  // namespace tidlist

#endif  // TIDLIST_CONSOLE_SEARCH_COMMANDS_H_
