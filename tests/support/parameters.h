// Boot parameters for tests: the example console, and consoles drawn at
// random for comparisons of one walk or kernel against another.
#ifndef TIDLIST_TESTS_SUPPORT_PARAMETERS_H_
#define TIDLIST_TESTS_SUPPORT_PARAMETERS_H_

#include <cstdint>

#include "rnglib/parameters.h"

namespace tidlist::test_support {

// The example console: nazo base 0x02215F10, VCount 0x60, GxStat 6, Frame 8,
// MAC 0A-1B-2C-3D-4E-5F, drift Timer0 0xC7A, frequent Timer0 0xC79.
inline RNGLib::Parameters example_parameters() {
  RNGLib::Parameters params;
  params.nazo = RNGLib::nazo_from_base(0x02215F10u);
  params.vcount = 0x60;
  params.gxstat = 0x06;
  params.frame = 0x08;
  params.mac = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
  params.timer0_shifted = 0xC7A;
  params.timer0_frequent = 0xC79;
  params.timer0 = 0xC79;
  return params;
}

// The example console with the drift Timer0 set to the frequent one, as a "No"
// to the drift question leaves it: every TID matches at its first draw, so a
// walk over the century finds all 65536 within months and ends early.
inline RNGLib::Parameters example_parameters_with_equal_timer0() {
  RNGLib::Parameters params = example_parameters();
  params.timer0_shifted = params.timer0_frequent;
  return params;
}

// A console drawn from `random` (any standard random bit generator): every
// field within its width, the frequent Timer0 near the usual 0xC79, the drift
// Timer0 one above it or, with `same_timer0`, equal to it. The date-time and
// the Timer0 of the message are left for the caller to set.
template <typename Random>
RNGLib::Parameters random_parameters(Random& random, bool same_timer0 = false) {
  RNGLib::Parameters params;
  params.nazo = RNGLib::nazo_from_base(static_cast<uint32_t>(random()));
  params.vcount = static_cast<uint32_t>(random() % 0x100);
  params.gxstat = static_cast<uint32_t>(random() % 0x10);
  params.frame = static_cast<uint32_t>(random() % 0x10);
  params.timer0_frequent = 0xC00 + static_cast<uint32_t>(random() % 0x100);
  params.timer0_shifted = same_timer0 ? params.timer0_frequent : params.timer0_frequent + 1;
  for (uint32_t& byte : params.mac) byte = static_cast<uint32_t>(random() % 0x100);
  return params;
}

}  // namespace tidlist::test_support

#endif  // TIDLIST_TESTS_SUPPORT_PARAMETERS_H_
