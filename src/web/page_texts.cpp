/*
 * Composes the texts the page shows and holds one of them at a time. Each setter builds its text
 * and passes it to keep(), which replaces the shared buffer and returns the length in bytes;
 * last_text() then gives the text itself. A caller has to take the text before the next setter
 * runs, because that one overwrites it.
 */
#include "src/web/page_texts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

#include "src/results/drift_hold.h"
#include "src/search/search_lines.h"
#include "src/text/texts.h"

namespace tidlist::web::page_texts {
namespace {

std::string text;

uint32_t keep(std::string value) {
  text = std::move(value);
  // The length is read from `text`, since `value` has been moved from by now.
  return static_cast<uint32_t>(text.size());
}

// The names the page calls the fixed texts by, in the order of TextId.
constexpr std::string_view kTextNames[] = {
    "about",
    "enterFromKeyboard",
    "promptNazo",
    "promptMac1",
    "promptMac2",
    "promptMac3",
    "promptMac4",
    "promptMac5",
    "promptMac6",
    "promptVCount",
    "promptTimer0Frequent",
    "promptTimer0Drift",
    "promptFrame",
    "promptGxStat",
    "driftQuestion",
    "promptSecondLower",
    "promptSecondUpper",
    "promptNoCount",
    "secondsHint",
    "noCountHint",
    "lookupHint",
    "lookupPrompt",
    "creatingResult",
    "writingFile",
    "createdResult",
    "resultReadOk",
    "lookupMode",
    "hexHint",
    "promptObtainedId",
    "missIdHint",
};
// Checks the number of names only; two names in swapped places would still compile and name each
// other's texts.
static_assert(std::size(kTextNames) == kTextCount, "a name for every fixed text");

// A console message: the text and its line end.
void message(std::string& out, std::string_view line) {
  out.append(line);
  out.push_back('\n');
}

std::string_view fixed_text(int id) {
  // The six MAC prompts have consecutive ids and share one array, so the offset from the first is
  // the index: kPromptMac1 + 2 gives kPromptMac[2].
  if (id >= kPromptMac1 && id < kPromptMac1 + 6) return texts::kPromptMac[id - kPromptMac1];
  switch (id) {
    case kAbout:
      return texts::kAbout;
    case kEnterFromKeyboard:
      return texts::kEnterFromKeyboard;
    case kPromptNazo:
      return texts::kPromptNazo;
    case kPromptVCount:
      return texts::kPromptVCount;
    case kPromptTimer0Frequent:
      return texts::kPromptTimer0Frequent;
    case kPromptTimer0Drift:
      return texts::kPromptTimer0Drift;
    case kPromptFrame:
      return texts::kPromptFrame;
    case kPromptGxStat:
      return texts::kPromptGxStat;
    case kDriftQuestion:
      return texts::kDriftQuestion;
    case kPromptSecondLower:
      return texts::kPromptSecondLower;
    case kPromptSecondUpper:
      return texts::kPromptSecondUpper;
    case kPromptNoCount:
      return texts::kPromptNoCount;
    case kSecondsHint:
      return texts::kSecondsHint;
    case kNoCountHint:
      return texts::kNoCountHint;
    case kLookupHint:
      return texts::kLookupHint;
    case kLookupPrompt:
      return texts::kLookupPrompt;
    case kCreatingResult:
      return texts::kCreatingResult;
    case kWritingFile:
      return texts::kWritingFile;
    case kCreatedResult:
      return texts::kCreatedResult;
    case kResultReadOk:
      return texts::kResultReadOk;
    case kLookupMode:
      return texts::kLookupMode;
    case kHexHint:
      return texts::kHexHint;
    case kPromptObtainedId:
      return texts::kPromptObtainedId;
    case kMissIdHint:
      return texts::kMissIdHint;
    default:
      break;
  }
  // An id without a text gives an empty view, so set() returns length 0 for it.
  return {};
}

}  // namespace

const std::string& last_text() { return text; }

uint32_t set(int id) { return keep(std::string(fixed_text(id))); }

// UINT32_MAX selects the fixed hint; for a smaller limit the hint is made from that limit.
uint32_t set_hex_hint(uint32_t limit) {
  return keep(limit == UINT32_MAX ? std::string(texts::kHexHint) : texts::hex_range_hint(limit));
}

// Outcome 0 reports the problem and the failure; every other value reports success and echoes the
// parameters. Outcome 2 then adds the request for Timer0 and 3 the BW2 notice, and both 0 and 3
// end with the line about keyboard entry.
uint32_t set_config_report(const ParseVardelConfig& config, int outcome) {
  std::string out;
  message(out, texts::kReadingConfig);
  if (outcome == 0) {
    // Added as it comes, without message(), so no line end is put after it here; the echo lines
    // below are treated the same way.
    out += config_problem_text(config.problem);
    message(out, texts::kConfigReadFailed);
  } else {
    message(out, texts::kConfigReadOk);
    message(out, texts::kCurrentParameters);
    out += texts::echo_nazo(config.nazo[0]);
    out += texts::echo_mac(config.mac);
    out += texts::echo_vcount(config.vcount);
    out += texts::echo_timer0_frequent(config.timer0_frequent);
    out += texts::echo_timer0_drift(config.timer0_shifted);
    out += texts::echo_frame(config.frame);
    out += texts::echo_gxstat(config.gxstat);
    if (outcome == 2) message(out, texts::kEnterTimer0);
    if (outcome == 3) message(out, texts::kConfigIsBw2);
  }
  if (outcome == 0 || outcome == 3) message(out, texts::kEnterFromKeyboard);
  return keep(std::move(out));
}

uint32_t set_result_report(const ResultFileProbe& probe) {
  std::string out;
  message(out, texts::kReadingResult);
  // A complete file ends the report here with the lookup mode line; otherwise the reason comes
  // before the failure line.
  if (probe.complete()) {
    message(out, texts::kResultReadOk);
    message(out, texts::kLookupMode);
    return keep(std::move(out));
  }
  out += unusable_result_file_text(probe);
  message(out, texts::kResultReadFailed);
  return keep(std::move(out));
}

// For 500 of 2000 positions after 2 seconds this shows 25 percent, a rate of 250 per second and
// 1500 / 250 = 6 seconds left.
uint32_t set_progress(uint32_t found_count, double visited, double total, double elapsed_seconds) {
  // A total of 0 shows as 0 percent instead of dividing by it, and the clamp keeps the share
  // within 0 to 100 percent if visited passes total.
  const double share = total > 0 ? std::clamp(visited / total, 0.0, 1.0) : 0.0;
  std::string rate = "--";
  std::string left = "--:--:--";
  // In the first quarter of a second the rate and time left stay as dashes. Requiring visited
  // above 0 also keeps per_second from being 0 where the time left is divided by it.
  if (elapsed_seconds >= 0.25 && visited > 0) {
    const double per_second = visited / elapsed_seconds;
    rate = texts::grouped_digits(static_cast<uint64_t>(per_second));
    left = texts::time_left_text(std::max(0.0, total - visited) / per_second);
  }
  return keep(texts::live_progress(found_count, share * 100, rate, left));
}

// Shows 100 percent and no time left whatever was visited, since a walk can finish early once
// every TID is found. The rate still comes from the positions really visited, or is dashes when no
// time has passed.
uint32_t set_final_progress(uint32_t found_count, double visited, double elapsed_seconds) {
  const std::string rate =
      elapsed_seconds > 0 ? texts::grouped_digits(static_cast<uint64_t>(visited / elapsed_seconds))
                          : "--";
  return keep(texts::live_progress(found_count, 100, rate, texts::time_left_text(0)));
}

// One name per line, in the order of the array, so the place of a line tells which fixed text it
// names.
uint32_t set_text_names() {
  std::string out;
  for (const std::string_view name : kTextNames) message(out, name);
  return keep(std::move(out));
}

uint32_t keep_text(std::string value) { return keep(std::move(value)); }

uint32_t set_closing(uint32_t found_count) { return keep(texts::closing_lines(found_count)); }

uint32_t set_search_announce(uint64_t messages, double rate) {
  return keep(search::announce_line(messages, rate));
}

uint32_t set_search_progress(uint64_t done, uint64_t messages, double elapsed_seconds,
                             double rate) {
  return keep(search::progress_line(done, messages, elapsed_seconds, rate));
}

// The line goes out alone when `record` is null or the marker is empty; the line break is added
// only together with a marker, so the text never ends in an empty second line of its making.
uint32_t set_lookup(const std::string& line, const ListRecord* record, uint32_t tid) {
  std::string out = line;
  if (record != nullptr) {
    const std::string_view marker = drift_marker(drift_hold(*record, tid, line));
    if (!marker.empty()) {
      out += '\n';
      out += marker;
    }
  }
  return keep(std::move(out));
}

}  // namespace tidlist::web::page_texts
