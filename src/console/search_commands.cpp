/*
 * Answers the find and miss searches, both as commands with arguments and at the lookup prompt.
 * Arguments or typed answers become a FindRequest or MissRequest, console_parameters() chooses the
 * boot parameters, and find_for() or miss_for() runs the search and writes the answer as text, CSV
 * or JSON. An aim given by ID has to pass through resolve_aim() first, because miss_for() takes
 * the aimed date-time and No count from the query. The argument parsers print nothing: they return
 * an error text, which the command functions report. What one miss leaves for later calls is the
 * timing calibration.
 */
#include "src/console/search_commands.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstring>
#include <string_view>
#include <tuple>
#include <utility>

#include "src/config/parse_vardel_config.h"
#include "src/console/command_line.h"
#include "src/console/front_end.h"
#include "src/console/input.h"
#include "src/platform/interrupt.h"
#include "src/platform/terminal.h"
#include "src/results/result_file.h"
#include "src/results/result_line.h"
#include "src/search/calibration.h"
#include "src/search/keys.h"
#include "src/search/search_lines.h"
#include "src/search/search_output.h"
#include "src/text/texts.h"
#include "src/walk/fast_walk.h"

namespace tidlist {
namespace {

// The record beside result.txt, when it describes that list as it is now.
std::optional<ListRecord> record_of_the_list() {
  const std::optional<uint64_t> checksum = result_file_checksum(kResultFileName);
  if (!checksum) return std::nullopt;
  return read_list_record(kListRecordFileName, *checksum);
}

using RNGLib::DateTime;
using search::KeyMask;

// Entries shown per ID unless --max says otherwise.
constexpr size_t kDefaultShown = 100;
// The most entries one search may keep: the IDs times --max and --single
// together (the error names it). Every ID at --max's default fits, in the
// memory of an ordinary PC.
constexpr uint64_t kMaxKept = 8000000;

// Accepts the text only when digits fill it and the value is at most `max`. from_chars() takes no
// sign for an unsigned type and no leading blank, and it stops at the first other character, so
// "12a" fails because `end` falls short of the text's end.
std::optional<uint64_t> parse_decimal(std::string_view text, uint64_t max) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > max) {
    return std::nullopt;
  }
  return value;
}

std::optional<uint32_t> parse_hex(std::string_view text) {
  // from_chars() does not know the 0x prefix, so it is removed here. The size must exceed 2: a
  // bare "0x" keeps its 'x', which then stops the parse and fails the whole-text test.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    text.remove_prefix(2);
  uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      value > RNGLib::kMaxTimer0) {
    return std::nullopt;
  }
  return value;
}

// Cuts `text` at each separator and keeps empty pieces: "a,,b" gives "a", "" and "b", and an empty
// text gives one empty piece. Callers can therefore rely on a first piece, and stray separators
// reach their parsers instead of vanishing. The pieces are views into `text` and live only as long
// as its characters do.
std::vector<std::string_view> split(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> pieces;
  size_t at = 0;
  for (;;) {
    const size_t next = text.find_first_of(separators, at);
    // When no separator is left, `next` is npos and the length is huge; substr() cuts it to the
    // rest of the text.
    pieces.push_back(text.substr(at, next - at));
    if (next == std::string_view::npos) return pieces;
    at = next + 1;
  }
}

// "c79,c7a" or "c78-c7b" (pieces joined by ','), each value once.
std::optional<std::vector<uint32_t>> parse_timer0_list(std::string_view text) {
  std::vector<uint32_t> values;
  for (const std::string_view piece : split(text, ",")) {
    const size_t dash = piece.find('-');
    const std::optional<uint32_t> low = parse_hex(piece.substr(0, dash));
    const std::optional<uint32_t> high =
        dash == std::string_view::npos ? low : parse_hex(piece.substr(dash + 1));
    // The width is tested before the loop below, so a wide range is refused without being
    // expanded. The order test comes first because `*high - *low` is unsigned and would wrap.
    if (!low || !high || *low > *high || *high - *low >= search::kMaxTimer0Values) {
      return std::nullopt;
    }
    for (uint32_t t = *low; t <= *high; ++t) {
      // Values keep the order in which they first appear: "c79,c78-c7a" gives c79, c78, c7a.
      if (std::find(values.begin(), values.end(), t) == values.end()) values.push_back(t);
    }
  }
  // Tested again on the total, since several pieces can each be narrow enough and still add up to
  // too many values.
  if (values.empty() || values.size() > search::kMaxTimer0Values) return std::nullopt;
  return values;
}

// "2079-04-25" as a day (`last`: a year alone means its last day, else its first).
std::optional<DateTime> parse_day(std::string_view text, bool last) {
  const std::vector<std::string_view> parts = split(text, "-");
  // Either a year alone or a full date; "2079-04" is refused.
  if (parts.size() != 1 && parts.size() != 3) return std::nullopt;
  const std::optional<uint64_t> year = parse_decimal(parts[0], 2099);
  // The length test refuses padded years such as "02079", whose value alone would pass.
  if (!year || *year < 2000 || parts[0].size() != 4) return std::nullopt;
  // DateTime counts years from 2000, so 2079 is stored as 79.
  const uint32_t y = static_cast<uint32_t>(*year - 2000);
  if (parts.size() == 1) return last ? DateTime{y, 12, 31, 0, 0, 0} : DateTime{y, 1, 1, 0, 0, 0};
  const std::optional<uint64_t> month = parse_decimal(parts[1], 12);
  if (!month || *month < 1) return std::nullopt;
  const uint32_t m = static_cast<uint32_t>(*month);
  const std::optional<uint64_t> day = parse_decimal(parts[2], search::calendar_days_in_month(y, m));
  if (!day || *day < 1) return std::nullopt;
  return DateTime{y, m, static_cast<uint32_t>(*day), 0, 0, 0};
}

// Compares the calendar day alone; the hour, minute and second are ignored.
bool earlier_day(const DateTime& a, const DateTime& b) {
  return std::tie(a.year, a.month, a.day) < std::tie(b.year, b.month, b.day);
}

// "0-59" or "5".
std::optional<std::pair<uint32_t, uint32_t>> parse_second_range(std::string_view text) {
  const size_t dash = text.find('-');
  // Without a dash, substr(0, npos) is the whole text and `high` copies `low`, so "5" is the range
  // 5 to 5.
  const std::optional<uint64_t> low = parse_decimal(text.substr(0, dash), 59);
  const std::optional<uint64_t> high =
      dash == std::string_view::npos ? low : parse_decimal(text.substr(dash + 1), 59);
  if (!low || !high || *low > *high) return std::nullopt;
  return std::pair{static_cast<uint32_t>(*low), static_cast<uint32_t>(*high)};
}

// "A,B+Up": keys joined by ',' or '+'.
std::optional<KeyMask> parse_keys(std::string_view text) {
  KeyMask keys = 0;
  for (const std::string_view name : split(text, ",+")) {
    const std::optional<KeyMask> key = search::key_named(name);
    if (!key) return std::nullopt;
    keys |= *key;
  }
  return keys;
}

std::optional<uint16_t> parse_tid(std::string_view text) {
  const std::optional<uint64_t> tid = parse_decimal(text, 65535);
  if (!tid) return std::nullopt;
  return static_cast<uint16_t>(*tid);
}

// The value of an option at args[i + 1], stepping past it; nullopt at the end.
std::optional<std::string_view> option_value(const std::vector<std::string>& args, size_t& i) {
  // Advancing the caller's `i` makes its loop skip the value. Whatever follows is taken as the
  // value, even when it starts with '-'.
  if (i + 1 >= args.size()) return std::nullopt;
  return std::string_view(args[++i]);
}

// The console's boot parameters, and the list's seconds and No limit where
// there is a list of this console (else every second and No count 0-9).
struct Console {
  RNGLib::Parameters params;
  std::vector<uint32_t> timer0_values;  // the two the console takes, or one
  uint32_t lower_second = 0;
  uint32_t upper_second = 59;
  unsigned no_count_limit = 9;
};

std::vector<uint32_t> values_of(uint32_t frequent, uint32_t drift) {
  // Equal values are listed once, so the search does not go through the same Timer0 twice.
  if (frequent == drift) return {frequent};
  return {frequent, drift};
}

// The list's record when the caller has one (the lookup prompt: the list's
// own console), else config.txt of the first title, else the record in the
// working directory; nullopt, after saying so, when none.
std::optional<Console> console_parameters(const ListRecord* record) {
  Console console;
  std::optional<ListRecord> read;
  ParseVardelConfig config;
  // A record passed in wins: config.txt is not even loaded then, so the prompt searches the
  // console its list was made for whatever config.txt now says.
  if (record == nullptr && config.load_config() && config.is_bw1()) {
    console.params.nazo = config.nazo;
    console.params.vcount = config.vcount;
    console.params.gxstat = config.gxstat;
    console.params.frame = config.frame;
    console.params.mac = config.mac;
    console.params.timer0_frequent = config.timer0_frequent;
    console.params.timer0_shifted = config.timer0_shifted;
    read = record_of_the_list();
    // The list's bounds only where it is this console's.
    if (read && read->walk_parameters().nazo == console.params.nazo &&
        read->mac == console.params.mac && read->vcount == console.params.vcount) {
      // Points into the local `read`, which is why `read` is declared at the top of the function:
      // it has to outlive its use for the bounds below.
      record = &*read;
    }
  } else {
    if (record == nullptr) {
      read = record_of_the_list();
      if (read) record = &*read;
    }
    if (record == nullptr) {
      terminal::write_error(texts::kSearchNoParameters);
      return std::nullopt;
    }
    console.params = record->walk_parameters();
    // Taken from the record directly, so that both of the list's Timer0 values reach values_of()
    // below.
    console.params.timer0_shifted = record->timer0_drift;
  }
  console.timer0_values = values_of(console.params.timer0_frequent, console.params.timer0_shifted);
  // Reached without a record when config.txt describes a console other than the list's, or there
  // is no usable list; the defaults in Console stay in force then.
  if (record != nullptr) {
    std::tie(console.lower_second, console.upper_second) =
        settable_seconds(record->lower_second, record->upper_second);
    console.no_count_limit = record->no_count_limit;
  }
  return console;
}

// Says what a search will hash and about how long, runs it with live
// progress on standard error at a terminal, and keeps what was found when a
// first Ctrl-C stops it.
search::SearchResult run_search_shown(const RNGLib::Parameters& params,
                                      const search::SearchQuery& query) {
  // From before the announcement on: a Ctrl-C after it stops the walk.
  const InterruptStops stops;
  const uint64_t messages = search::search_messages(query);
  const unsigned threads = walk::usable_cpus();
  const double rate = search::measured_messages_per_second(params, query, threads);
  // The announcement and the progress go to standard error, so that redirected standard output
  // holds nothing but the answer.
  terminal::write_error(search::announce_line(messages, rate));
  const bool live = terminal::is_error_terminal();
  const auto start = std::chrono::steady_clock::now();
  search::SearchRun run;
  // The search watches this flag while it runs; `stops` above has to stay alive until run_search()
  // returns.
  run.stop = &InterruptStops::requested();
  run.progress = [&](uint64_t done) {
    // With no messages there is no share to show, and when standard error is redirected the
    // carriage returns would only clutter it.
    if (!live || messages == 0) return;
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::string line(1, '\r');
    line += search::progress_line(done, messages, elapsed, rate);
    // The blanks cover the last characters of a previous line that was up to two longer.
    line.append(2, ' ');
    terminal::write_error(line);
  };
  search::SearchResult result = search::run_search(params, query, run);
  // Ends the live line, so that what follows does not overwrite it.
  if (live) terminal::write_error("\n");
  if (result.stopped) terminal::write_error(texts::kSearchStopped);
  return result;
}

// Runs a find request for `console`; the status.
int find_for(const Console& console, FindRequest request) {
  // `request` is taken by value because the console's Timer0 values are filled in here when none
  // were asked for. The console's seconds and No limit are not applied: a caller that wants them
  // sets them in the query, as find_at_prompt() does.
  search::SearchQuery& query = request.query;
  if (query.timer0_values.empty()) query.timer0_values = console.timer0_values;
  const search::SearchResult result = run_search_shown(console.params, query);
  switch (request.format) {
    case SearchFormat::kText:
      terminal::write(search::found_lines(result, query));
      break;
    case SearchFormat::kCsv:
      terminal::write(search::search_csv(result, query));
      break;
    case SearchFormat::kJson:
      terminal::write(search::search_json(result, query));
      break;
  }
  terminal::flush();
  // Tested after the flush, because buffered output may fail only when it is actually written. A
  // failed write outranks a stopped search.
  if (std::ferror(stdout) != 0) return kOutputFailedStatus;
  // 130 is the shell's usual status for a program ended by Ctrl-C: 128 plus 2, the number of
  // SIGINT. The results found before the stop have been written by then.
  return result.stopped ? 130 : 0;
}

// Diagnoses `request` for `console` and writes the answer; a miss by seconds
// updates the calibration when asked. False when timing.txt could not be
// written (a line has said so).
bool miss_for(const Console& console, const MissRequest& request) {
  const search::MissQuery& query = request.query;
  const bool text = request.format == SearchFormat::kText;
  const search::Diagnosis diagnosis = search::diagnose_miss(console.params, query);
  if (text) terminal::write(search::miss_lines(query, diagnosis, console.params));
  // Only a miss by the second alone measures the timing. For scripts its
  // line goes to standard error, beside their text.
  const auto say = text ? terminal::write : terminal::write_error;
  std::optional<search::CalibrationChange> change;
  bool calibration_written = true;
  // Only the first explanation can change the calibration. With none, the timing stays as it is
  // and the answer is still written.
  if (!diagnosis.explanations.empty()) {
    const search::Explanation& likely = diagnosis.explanations.front();
    if (request.calibrate && search::measures_lead(likely, query.aimed_no_count)) {
      const search::Calibration before = search::read_calibration();
      const search::Calibration after =
          search::with_miss(before, before.lead_ms, likely.second_offset);
      // A nonzero result is an errno value, which strerror() turns into words for the message.
      if (const int error = search::write_calibration(after)) {
        say(texts::calibration_write_failed(std::strerror(error)));
        calibration_written = false;
      } else {
        say(texts::calibration_updated(before.lead_ms, after.lead_ms, after.misses));
        // Set only after the file was written, so the JSON never reports a change that did not
        // reach it.
        change = search::CalibrationChange{before, after};
      }
    }
  }
  if (request.format == SearchFormat::kCsv) {
    terminal::write(search::miss_csv(diagnosis, query, console.params.vcount));
  } else if (request.format == SearchFormat::kJson) {
    // Written after the calibration step, since the JSON includes its outcome; the null pointer
    // says that nothing changed.
    terminal::write(
        search::miss_json(diagnosis, query, console.params.vcount, change ? &*change : nullptr));
  }
  terminal::flush();
  return calibration_written;
}

// Separates the two ways an ID can fail to give an aim, so that callers can print a different
// message for each.
enum class AimRead { kRead, kNoEntry, kSecondUnsettable };

// The aim of `request` from its result.txt line when given by ID: none when
// that line names no entry, nor when its second (60-99) is none a clock shows.
AimRead resolve_aim(MissRequest& request) {
  // Without an ID, the aim already stands in the query, put there by --aimed and --no.
  if (!request.aimed_id) return AimRead::kRead;
  const std::optional<ResultEntry> entry = parse_result_file_line(
      read_result_line(kResultFileName, *request.aimed_id), *request.aimed_id);
  if (!entry) return AimRead::kNoEntry;
  if (entry->when.second > 59) return AimRead::kSecondUnsettable;
  request.query.aimed = entry->when;
  request.query.aimed_no_count = entry->no_count;
  return AimRead::kRead;
}

}  // namespace

// Accepts "2079-04-25T10:20:30", or a blank in place of the T. The part before it goes to
// parse_day() and the part after it must be exactly three numbers in clock range; the fields are
// then filled into the parsed day.
std::optional<DateTime> parse_iso_date_time(const std::string& text) {
  const size_t t = text.find_first_of("T ");
  if (t == std::string::npos) return std::nullopt;
  std::optional<DateTime> day = parse_day(std::string_view(text).substr(0, t), false);
  const std::vector<std::string_view> parts = split(std::string_view(text).substr(t + 1), ":");
  // parse_day() also takes a year alone, which would turn "2079T10:20:30" into January 1;
  // requiring a dash refuses that.
  if (!day || text.find('-') == std::string::npos || parts.size() != 3) return std::nullopt;
  const std::optional<uint64_t> hour = parse_decimal(parts[0], 23);
  const std::optional<uint64_t> minute = parse_decimal(parts[1], 59);
  const std::optional<uint64_t> second = parse_decimal(parts[2], 59);
  if (!hour || !minute || !second) return std::nullopt;
  day->hour = static_cast<uint32_t>(*hour);
  day->minute = static_cast<uint32_t>(*minute);
  day->second = static_cast<uint32_t>(*second);
  return day;
}

// Narrows a list's seconds to those a clock shows: 20 to 75 becomes 20 to 59. When even the lower
// bound is past 59 nothing would remain, so the full 0 to 59 is returned instead.
std::pair<uint32_t, uint32_t> settable_seconds(uint32_t lower, uint32_t upper) {
  if (lower > 59) return {0, 59};
  return {lower, std::min<uint32_t>(upper, 59)};
}

std::variant<FindRequest, std::string> parse_find_arguments(const std::vector<std::string>& args) {
  FindRequest request;
  search::SearchQuery& q = request.query;
  q.entry_cap = kDefaultShown;
  KeyMask allowed = 0;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // IDs may stand anywhere among the options. An empty argument also goes this way and is
    // refused by parse_tid().
    if (arg.empty() || arg[0] != '-') {
      const std::optional<uint16_t> tid = parse_tid(arg);
      if (!tid) return std::string(texts::kErrorIds);
      q.tids.push_back(*tid);
      continue;
    }
    // The options without a value are handled before option_value(), which would otherwise swallow
    // the argument after them.
    if (arg == "--csv" || arg == "--json") {
      request.format = arg == "--csv" ? SearchFormat::kCsv : SearchFormat::kJson;
      continue;
    }
    // A missing value leaves this empty, and each option below answers that with its own error
    // text.
    const std::optional<std::string_view> value = option_value(args, i);
    if (arg == "--timer0") {
      const auto values = value ? parse_timer0_list(*value) : std::nullopt;
      if (!values) return std::string(texts::kErrorTimer0);
      q.timer0_values = *values;
    } else if (arg == "--dates") {
      // Without ".." the same text serves for both ends: "2079" is read once as January 1 and once
      // as December 31, which covers the whole year.
      const size_t dots = value ? value->find("..") : std::string_view::npos;
      const std::optional<DateTime> first =
          value ? parse_day(value->substr(0, dots), false) : std::nullopt;
      const std::optional<DateTime> last =
          value ? parse_day(dots == std::string_view::npos ? *value : value->substr(dots + 2), true)
                : std::nullopt;
      if (!first || !last || earlier_day(*last, *first)) return std::string(texts::kErrorDates);
      q.first_day = *first;
      q.last_day = *last;
    } else if (arg == "--seconds") {
      const auto range = value ? parse_second_range(*value) : std::nullopt;
      if (!range) return std::string(texts::kErrorSeconds);
      q.lower_second = range->first;
      q.upper_second = range->second;
    } else if (arg == "--no-limit") {
      const auto limit = value ? parse_decimal(*value, search::kMaxSearchNoCount) : std::nullopt;
      if (!limit) return std::string(texts::kErrorNoLimit);
      q.no_count_limit = static_cast<unsigned>(*limit);
    } else if (arg == "--keys") {
      const auto keys = value ? parse_keys(*value) : std::nullopt;
      if (!keys) return std::string(texts::kErrorKeys);
      // A repeated --keys adds to the allowed keys, whereas a repeated --timer0, --dates or
      // --seconds replaces the earlier value.
      allowed |= *keys;
    } else if (arg == "--single" || arg == "--max") {
      const auto count = value ? parse_decimal(*value, search::kMaxKeptPerId) : std::nullopt;
      if (!count || *count == 0) return std::string(texts::kErrorCount);
      (arg == "--single" ? q.single_cap : q.entry_cap) = static_cast<size_t>(*count);
    } else {
      return texts::error_unknown_option(arg);
    }
  }
  if (q.tids.empty()) return std::string(texts::kErrorIds);
  // One flag for each 16-bit ID, so that an ID typed twice counts once towards the limit; q.tids
  // itself keeps the repetition.
  std::vector<bool> seen(65536);
  uint64_t ids = 0;
  for (const uint16_t tid : q.tids) {
    ids += seen[tid] ? 0 : 1;
    seen[tid] = true;
  }
  // With all 65536 IDs the two caps may add up to 122, which is 7,995,392 entries; 123 would make
  // 8,060,928 and is refused.
  if (ids * (q.entry_cap + q.single_cap) > kMaxKept) return std::string(texts::kErrorTooManyKept);
  // Built after the loop, when every --keys has been added to the mask.
  q.key_sets = search::key_combinations(allowed);
  return request;
}

std::variant<MissRequest, std::string> parse_miss_arguments(const std::vector<std::string>& args) {
  MissRequest request;
  search::MissQuery& q = request.query;
  // These record which options were given, because the query's fields alone do not show whether a
  // value was set or is the default.
  bool aimed = false, counted = false, got = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--no-calibrate") {
      request.calibrate = false;
      continue;
    }
    if (arg == "--csv" || arg == "--json") {
      request.format = arg == "--csv" ? SearchFormat::kCsv : SearchFormat::kJson;
      continue;
    }
    // A value missing at the end is read as the empty text, which no
    // option takes: its error says what to type.
    const std::string_view value = option_value(args, i).value_or("");
    if (arg == "--aimed") {
      const std::optional<DateTime> when = parse_iso_date_time(std::string(value));
      if (!when) return std::string(texts::kErrorAimed);
      q.aimed = *when;
      aimed = true;
    } else if (arg == "--no") {
      const auto n = parse_decimal(value, search::kMaxSearchNoCount);
      if (!n) return std::string(texts::kErrorAimed);
      q.aimed_no_count = static_cast<unsigned>(*n);
      counted = true;
    } else if (arg == "--id") {
      const std::optional<uint16_t> tid = parse_tid(value);
      if (!tid) return std::string(texts::kErrorAimed);
      request.aimed_id = *tid;
    } else if (arg == "--got" || arg == "--sid") {
      const std::optional<uint16_t> id = parse_tid(value);
      if (!id) return std::string(texts::kErrorObtained);
      if (arg == "--got") {
        q.obtained_tid = *id;
        got = true;
      } else {
        q.obtained_sid = *id;
      }
    } else if (arg == "--keys") {
      const auto keys = parse_keys(value);
      if (!keys) return std::string(texts::kErrorKeys);
      // The names may each be valid while the keys cannot be held together, which gets an error of
      // its own.
      if (!search::keys_possible(*keys)) return std::string(texts::kErrorKeysImpossible);
      q.keys = *keys;
    } else if (arg == "--seconds" || arg == "--timer0-spread") {
      const auto spread = parse_decimal(value, 60);
      if (!spread) return std::string(texts::kErrorSpread);
      (arg == "--seconds" ? q.second_spread : q.timer0_spread) = static_cast<unsigned>(*spread);
    } else {
      // A bare number ends here as well, since this command takes no arguments outside its
      // options.
      return texts::error_unknown_option(arg);
    }
  }
  if (!got) return std::string(texts::kErrorObtained);
  // The aim is given in exactly one way: by --id alone, or by --aimed together with --no. So "--id
  // 5 --no 3" is refused, and so is --aimed without --no.
  if (request.aimed_id ? (aimed || counted) : !(aimed && counted)) {
    return std::string(texts::kErrorAimed);
  }
  return request;
}

int run_find_command(const std::vector<std::string>& args) {
  std::variant<FindRequest, std::string> request = parse_find_arguments(args);
  // The arguments are judged before any parameters are read, so a typing error is reported as such
  // even where no config.txt or list exists.
  if (const std::string* error = std::get_if<std::string>(&request)) {
    terminal::write_error(texts::search_argument_error("find", *error));
    return kUsageErrorStatus;
  }
  const std::optional<Console> console = console_parameters(nullptr);
  if (!console) return kNoParametersStatus;
  return find_for(*console, std::move(std::get<FindRequest>(request)));
}

int run_miss_command(const std::vector<std::string>& args) {
  std::variant<MissRequest, std::string> parsed = parse_miss_arguments(args);
  if (const std::string* error = std::get_if<std::string>(&parsed)) {
    terminal::write_error(texts::search_argument_error("miss", *error));
    return kUsageErrorStatus;
  }
  MissRequest& request = std::get<MissRequest>(parsed);
  // Has to run before miss_for(), which would otherwise diagnose against an aim that was never
  // filled in.
  if (const AimRead aim = resolve_aim(request); aim != AimRead::kRead) {
    terminal::write_error(texts::search_argument_error(
        "miss", std::string(aim == AimRead::kNoEntry ? texts::kErrorNoAimedLine
                                                     : texts::kErrorAimedSecondUnsettable)));
    return kUsageErrorStatus;
  }
  const std::optional<Console> console = console_parameters(nullptr);
  if (!console) return kNoParametersStatus;
  // The answer stands, but a timing.txt left as it was is no success.
  const bool written = miss_for(*console, request);
  // Checked first, though both failures end in the same status: it covers the answer itself,
  // `written` only the calibration.
  if (std::ferror(stdout) != 0) return kOutputFailedStatus;
  return written ? 0 : kOutputFailedStatus;
}

// The query is limited to the list's own seconds and No count, so the search covers what the list
// covers. The status of find_for() is dropped, as the prompt goes on either way.
void find_at_prompt(const std::vector<uint16_t>& tids, const ListRecord* record) {
  const std::optional<Console> console = console_parameters(record);
  if (!console) return;
  FindRequest request;
  request.query.tids = tids;
  request.query.lower_second = console->lower_second;
  request.query.upper_second = console->upper_second;
  request.query.no_count_limit = console->no_count_limit;
  request.query.entry_cap = kDefaultShown;
  find_for(*console, request);
  terminal::message("");
}

// Asks for the aimed ID, the obtained ID and an optional obtained SID, then diagnoses the miss.
// False means the input ended and the prompt cannot go on; true returns to the lookup, even after
// an empty first answer or when no parameters were found.
bool miss_at_prompt(const ListRecord* record) {
  // An ID typed alone on its line (full-width digits too); with `optional`
  // an empty line answers nothing. nullopt at the end of input.
  const auto ask_id = [](std::string_view prompt,
                         bool optional) -> std::optional<std::optional<uint16_t>> {
    for (;;) {
      terminal::write(prompt);
      terminal::flush();
      if (input::at_line_end()) {
        // at_line_end() is also true at the end of input; discard_line() tells the two apart, and
        // it consumes the line end that would otherwise answer the next question.
        if (!input::discard_line()) return std::nullopt;
        if (optional) return std::optional<uint16_t>{};
      } else {
        const input::NumberRead id = input::read_unsigned();
        if (id.status == input::ReadStatus::kEndOfInput) return std::nullopt;
        // Has to come before discard_line(), which consumes the evidence. It makes "123 4" fail as
        // a whole instead of answering 123.
        const bool alone = id.ok() && input::at_line_end();
        // A last line without a line end still counts: for "12345" followed by the end of input,
        // discard_line() returns false but `alone` is true, so the ID is used.
        if (!input::discard_line() && !alone) return std::nullopt;
        // A number too large for 32 bits needs no separate test, since its value saturates far
        // above 65535.
        if (alone && id.value <= 65535) return static_cast<uint16_t>(id.value);
      }
      terminal::message(texts::kMissIdHint);
    }
  };
  MissRequest request;
  for (;;) {
    // An empty line goes back to the lookup: m typed by mistake, or a list
    // whose lines name no second a clock can show, has a way out.
    const auto aimed = ask_id(texts::kPromptAimedId, true);
    if (!aimed) return false;
    if (!*aimed) {
      terminal::message("");
      return true;
    }
    request.aimed_id = **aimed;
    const AimRead aim = resolve_aim(request);
    // Otherwise the loop asks again, and the next answer replaces aimed_id.
    if (aim == AimRead::kRead) break;
    terminal::message(aim == AimRead::kNoEntry ? texts::kMissNoAimedLine
                                               : texts::kMissAimedSecondUnsettable);
  }
  const auto got = ask_id(texts::kPromptObtainedId, false);
  if (!got) return false;
  request.query.obtained_tid = **got;
  const auto sid = ask_id(texts::kPromptObtainedSid, true);
  if (!sid) return false;
  // Stays empty when the line was, and the diagnosis then works without an SID.
  request.query.obtained_sid = *sid;
  const std::optional<Console> console = console_parameters(record);
  // Without parameters, console_parameters() has already said so. The result of miss_for() is not
  // needed, since it reports a failed write itself.
  if (console) miss_for(*console, request);
  terminal::message("");
  return true;
}

// Builds the line on when to start the game for one result line, from its second and the stored
// lead. The text is empty when the line holds no entry for `tid` or names a second past 59, so
// there is nothing to show.
std::string start_timing_text(const std::string& line, uint32_t tid) {
  const std::optional<ResultEntry> entry = parse_result_file_line(line, tid);
  if (!entry || entry->when.second > 59) return {};
  const search::Calibration calibration = search::read_calibration();
  const search::StartTiming timing = search::start_timing(entry->when.second, calibration.lead_ms);
  // The wait is shown in seconds to one decimal: 12340 ms reads as 12.3.
  return texts::start_timing_line(texts::format_text("%.1f", timing.wait_ms / 1000.0),
                                  timing.minute_before, calibration.lead_ms, calibration.misses);
}

}  // namespace tidlist
