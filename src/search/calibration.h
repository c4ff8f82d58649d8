// How early a console's player starts the game, kept per console in a small
// file beside config.txt and corrected by every miss that names another
// second.
//
// The lead is the time from pressing start to the moment the console reads
// its clock for the boot message, in milliseconds: to boot on second S of the
// minute, the game is started S seconds minus the lead after the clock's
// setting is confirmed (the seconds count from 00 at that moment). Until a
// miss has measured it, the lead is the one second players report, which
// differs by console and by how the game is started.
#ifndef TIDLIST_SEARCH_CALIBRATION_H_
#define TIDLIST_SEARCH_CALIBRATION_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tidlist::search {

inline constexpr const char* kCalibrationFileName = "timing.txt";
// The lead players report, used until a miss measures this console's.
inline constexpr int kReportedLeadMs = 1000;
// Leads a file may hold: a minute either way.
inline constexpr int kMaxLeadMs = 60000;
// Misses a file may count; a mean of more stays one of this many.
inline constexpr unsigned kMaxMisses = 1000000;

struct Calibration {
  int lead_ms = kReportedLeadMs;  // signed: a negative lead starts the game after the second
  unsigned misses = 0;            // misses averaged into lead_ms; 0 for the reported lead

  friend bool operator==(const Calibration&, const Calibration&) = default;
};

// The calibration after a miss that booted `second_offset` seconds after the
// aimed second (negative: before it) with `lead_used` as the lead: that miss
// measures the lead as lead_used + 1000 * second_offset, and the lead becomes
// the mean of every miss's measure.
Calibration with_miss(const Calibration& calibration, int lead_used, int second_offset);

// When to start the game for second `second` (0-59) of the minute: the wait
// after confirming the clock, in milliseconds, and whether the clock is set
// one minute before the aimed one (a lead longer than the second leaves no
// wait within the aimed minute).
struct StartTiming {
  int wait_ms;
  bool minute_before;
};
StartTiming start_timing(unsigned second, int lead_ms);

// The file's text and its reading (nullopt when damaged).
std::string format_calibration(const Calibration& calibration);
std::optional<Calibration> parse_calibration(std::string_view text);

// The calibration in `path`; the reported lead when the file is missing or damaged.
Calibration read_calibration(const std::string& path = kCalibrationFileName);

// Writes it atomically (replace_file); 0 or the errno of the failure.
int write_calibration(const Calibration& calibration,
                      const std::string& path = kCalibrationFileName);

}  // namespace tidlist::search

#endif  // TIDLIST_SEARCH_CALIBRATION_H_
