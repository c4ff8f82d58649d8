// Feeds arbitrary bytes to the reader of the timing calibration (timing.txt)
// and checks what it accepts: a lead within a minute either way, and a
// calibration that the writer's text gives back unchanged.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_require.h"
#include "src/search/calibration.h"

using tidlist::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using tidlist::search::Calibration;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<Calibration> calibration = tidlist::search::parse_calibration(text);
  if (!calibration) return 0;
  require(calibration->lead_ms >= -tidlist::search::kMaxLeadMs &&
              calibration->lead_ms <= tidlist::search::kMaxLeadMs,
          "a lead within a minute either way");
  const std::string written = tidlist::search::format_calibration(*calibration);
  require(tidlist::search::parse_calibration(written) == calibration,
          "the written text reads back the same");
  // Any further miss keeps the lead within its bounds.
  for (const int offset : {-60, -1, 0, 1, 60}) {
    const Calibration next = tidlist::search::with_miss(*calibration, calibration->lead_ms, offset);
    require(
        next.lead_ms >= -tidlist::search::kMaxLeadMs && next.lead_ms <= tidlist::search::kMaxLeadMs,
        "a miss keeps the lead within a minute either way");
    require(next.misses == std::min(calibration->misses + 1, tidlist::search::kMaxMisses),
            "a miss counts once, up to the most a file holds");
    require(tidlist::search::parse_calibration(tidlist::search::format_calibration(next)) == next,
            "what a miss makes reads back");
  }
  return 0;
}
