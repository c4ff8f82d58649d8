#include "src/web/page_texts.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "src/list/drift_hold.h"
#include "src/text/texts.h"

namespace tidlist::web::page_texts {
namespace {

std::string text;

uint32_t keep(std::string value) {
  text = std::move(value);
  return static_cast<uint32_t>(text.size());
}

// A console message: the text and its line end.
void message(std::string& out, std::string_view line) {
  out.append(line);
  out.push_back('\n');
}

std::string_view fixed_text(int id) {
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
    default:
      break;
  }
  return {};
}

// The name of a config.txt value in the reasons of a failed read, as the console gives it.
std::string field_name(const ConfigProblem& problem) {
  switch (problem.field) {
    case ConfigField::kVCount:
      return std::string(texts::kFieldVCount);
    case ConfigField::kTimer0:
      return std::string(texts::kFieldTimer0);
    case ConfigField::kTimer0Drift:
      return std::string(texts::kFieldTimer0Drift);
    case ConfigField::kTimer0Frequent:
      return std::string(texts::kFieldTimer0Frequent);
    case ConfigField::kGxStat:
      return std::string(texts::kFieldGxStat);
    case ConfigField::kFrame:
      return std::string(texts::kFieldFrame);
    case ConfigField::kMac:
      return problem.mac_piece != 0 ? texts::mac_piece_name(problem.mac_piece)
                                    : std::string(texts::kFieldMac);
    case ConfigField::kVersion:
      return std::string(texts::kFieldVersion);
    case ConfigField::kNazoBase:
      return std::string(texts::kFieldNazo);
  }
  return {};
}

// Why config.txt could not be read; a missing one needs no word.
void config_problem(std::string& out, const ConfigProblem& problem) {
  using Kind = ConfigProblem::Kind;
  switch (problem.kind) {
    case Kind::kNone:
    case Kind::kMissing:
      return;
    case Kind::kNotRegular:
      return message(out, texts::kConfigNotRegularFile);
    case Kind::kReadFailed:
      return message(out, texts::kConfigReadBrokenOff);
    case Kind::kNoWords:
      return message(out, texts::kConfigNoValues);
    case Kind::kMacPieces:
      return message(out, texts::kConfigMacPieces);
    case Kind::kOpenFailed:
      out += texts::config_open_failed(std::strerror(problem.error));
      return;
    case Kind::kTooLarge:
      out += texts::config_too_large(problem.size, ParseVardelConfig::kMaxConfigBytes);
      return;
    case Kind::kMissingValue:
      out += texts::config_value_missing(field_name(problem));
      return;
    case Kind::kNotANumber:
      out += texts::config_value_not_hex(field_name(problem));
      return;
    case Kind::kOutOfRange:
      out += texts::config_value_too_large(field_name(problem), problem.limit);
      return;
  }
}

std::string damage_report(LineDamage damage, unsigned tid) {
  switch (damage) {
    case LineDamage::kNumber:
      return texts::result_number_damaged(tid);
    case LineDamage::kEntry:
      return texts::result_entry_damaged(tid);
    case LineDamage::kLineEnd:
      return texts::result_line_end_damaged(tid);
    case LineDamage::kNone:
    case LineDamage::kUnreadable:
      break;
  }
  return texts::result_line_unreadable(tid);
}

std::string_view drift_marker(DriftHold hold) {
  switch (hold) {
    case DriftHold::kBothTimer0:
      return texts::kDriftMarkerBoth;
    case DriftHold::kFrequentOnly:
      return texts::kDriftMarkerFrequentOnly;
    case DriftHold::kDriftNotConsidered:
      return texts::kDriftMarkerNotConsidered;
    case DriftHold::kUnknown:
      break;
  }
  return {};
}

// A whole number with a comma between groups of three digits.
std::string with_commas(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i != 0 && (digits.size() - i) % 3 == 0) grouped.push_back(',');
    grouped.push_back(digits[i]);
  }
  return grouped;
}

// "h:mm:ss", rounded up.
std::string time_left(double seconds) {
  const uint64_t whole = static_cast<uint64_t>(std::ceil(seconds));
  return texts::format_text("%llu:%02u:%02u", static_cast<unsigned long long>(whole / 3600),
                            static_cast<unsigned>(whole / 60 % 60),
                            static_cast<unsigned>(whole % 60));
}

}  // namespace

const std::string& last_text() { return text; }

uint32_t set(int id) { return keep(std::string(fixed_text(id))); }

uint32_t set_hex_hint(uint32_t limit) {
  return keep(limit == UINT32_MAX ? std::string(texts::kHexHint) : texts::hex_range_hint(limit));
}

uint32_t set_config_report(const ParseVardelConfig& config, int outcome) {
  std::string out;
  message(out, texts::kReadingConfig);
  if (outcome == 0) {
    config_problem(out, config.problem);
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
  using State = ResultFileProbe::State;
  std::string out;
  message(out, texts::kReadingResult);
  switch (probe.state) {
    case State::kComplete:
      message(out, texts::kResultReadOk);
      message(out, texts::kLookupMode);
      return keep(std::move(out));
    case State::kMissing:
      break;
    case State::kWrongSize:
      out += texts::result_wrong_size(probe.size, kResultFileBytes);
      break;
    case State::kNotRegular:
      message(out, texts::kResultNotRegularFile);
      break;
    case State::kOpenFailed:
      out += texts::result_open_failed(std::strerror(probe.error));
      break;
    case State::kDamaged:
      out += damage_report(probe.damage, probe.damaged_tid);
      break;
  }
  message(out, texts::kResultReadFailed);
  return keep(std::move(out));
}

uint32_t set_progress(uint32_t found_count, double visited, double total, double elapsed_seconds) {
  const double share = total > 0 ? std::clamp(visited / total, 0.0, 1.0) : 0.0;
  std::string rate = "--";
  std::string left = "--:--:--";
  if (elapsed_seconds >= 0.25 && visited > 0) {
    const double per_second = visited / elapsed_seconds;
    rate = with_commas(static_cast<uint64_t>(per_second));
    left = time_left(std::max(0.0, total - visited) / per_second);
  }
  return keep(texts::live_progress(found_count, share * 100, rate, left));
}

uint32_t set_closing(uint32_t found_count) { return keep(texts::closing_lines(found_count)); }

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
