/*
 * Averages measured leads, turns a lead into a waiting time, and keeps the average as short
 * key=value text. Reading runs from the file through parse_calibration() to value_of(), and a
 * failure on that path ends in the default Calibration, so a caller cannot tell a first run from a
 * damaged file. Writing formats the text first and hands it to replace_file().
 */
#include "src/search/calibration.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "src/platform/file_access.h"

namespace tidlist::search {
namespace {

constexpr std::string_view kVersionLine = "tidlist-timing 1";
constexpr size_t kMaxFileBytes = 1024;

// The value after "key=" on the line that starts with it, or nullopt.
std::optional<long long> value_of(std::string_view text, std::string_view key) {
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == '=') {
      const std::string_view digits = line.substr(key.size() + 1);
      long long value = 0;
      const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
      // The first line with the key decides: an empty, overlong or trailing-text number gives
      // nullopt even if a later line is good.
      if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
      return value;
    }
    at = end + 1;
  }
  return std::nullopt;
}

}  // namespace

Calibration with_miss(const Calibration& calibration, int lead_used, int second_offset) {
  const double measured = lead_used + 1000.0 * second_offset;
  // Capped one below kMaxMisses so that the count returned is still one parse_calibration()
  // accepts.
  const unsigned misses = std::min(calibration.misses, kMaxMisses - 1);
  // With no misses the reported lead has weight 0 and drops out. A lead of 1000 from one miss and
  // a new measure of 2000 give (1000 * 1 + 2000) / 2 = 1500.
  const double mean = (static_cast<double>(calibration.lead_ms) * misses + measured) / (misses + 1);
  const double bounded = std::fmax(-kMaxLeadMs, std::fmin(kMaxLeadMs, mean));
  return {static_cast<int>(std::lround(bounded)), misses + 1};
}

StartTiming start_timing(unsigned second, int lead_ms) {
  const int wait = static_cast<int>(second) * 1000 - lead_ms;
  // Second 0 with a lead of 1000 gives -1000, so the wait is 59000 from a clock set one minute
  // earlier.
  if (wait < 0) return {wait + 60000, true};
  return {wait, false};
}

std::string format_calibration(const Calibration& calibration) {
  return std::string(kVersionLine) +
         "\r\n# how early the game is started before the aimed second, in ms\r\n"
         "lead_ms=" +
         std::to_string(calibration.lead_ms) + "\r\nmisses=" + std::to_string(calibration.misses) +
         "\r\n";
}

std::optional<Calibration> parse_calibration(std::string_view text) {
  if (text.substr(0, kVersionLine.size()) != kVersionLine) return std::nullopt;
  const std::optional<long long> lead = value_of(text, "lead_ms");
  const std::optional<long long> misses = value_of(text, "misses");
  // The ranges are checked as long long, so the narrowing casts below cannot change a value.
  if (!lead || !misses || *lead < -kMaxLeadMs || *lead > kMaxLeadMs || *misses < 0 ||
      *misses > kMaxMisses) {
    return std::nullopt;
  }
  return Calibration{static_cast<int>(*lead), static_cast<unsigned>(*misses)};
}

Calibration read_calibration(const std::string& path) {
  const RegularFile file(path);
  if (!file.is_open()) return {};
  const std::optional<std::string> text = file.read_all(kMaxFileBytes);
  if (!text) return {};
  return parse_calibration(*text).value_or(Calibration{});
}

int write_calibration(const Calibration& calibration, const std::string& path) {
  const std::string text = format_calibration(calibration);
  return replace_file(path, [&](OutputFile& out) { return out.write(text); });
}

}  // namespace tidlist::search
