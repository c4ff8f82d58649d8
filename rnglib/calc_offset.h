// CalcOffset counts the LCG advances that a title consumes at boot (the boot
// offset) and keeps the state after them.
//
// Every advance goes through next(), execute_pt() or execute_extra() and is
// counted in offset, so after a run get_seed() is always the run's initial
// state advanced get_offset() times. The object holds six plain values, owns
// nothing and allocates nothing; one object serves any number of runs.
#ifndef RNGLIB_CALC_OFFSET_H_
#define RNGLIB_CALC_OFFSET_H_

#include <array>
#include <cstdint>

#include "rnglib/lcg.h"

namespace RNGLib {

// Percentages walked row by row by the PT step; 100 ends a row without an advance.
inline constexpr std::array<std::array<uint32_t, 5>, 6> pt_table{{
    {50, 100, 100, 100, 100},
    {50, 50, 100, 100, 100},
    {30, 50, 100, 100, 100},
    {25, 30, 50, 100, 100},
    {20, 25, 33, 50, 100},
    {100, 100, 100, 100, 100},
}};

class CalcOffset {
 public:
  // Both titles' flags set: the call operator runs bw1 with five PT steps.
  constexpr CalcOffset() : CalcOffset(true, true, true, true) {}
  constexpr CalcOffset(bool use_bw1, bool five_pt, bool skip_pt, bool skip_advance)
      : use_bw1(use_bw1), five_pt(five_pt), skip_pt(skip_pt), skip_advance(skip_advance) {}

  // One counted advance.
  constexpr uint64_t next(uint64_t state) {
    ++offset;
    return lcg_next(state);
  }

  // k counted advances without draws, applied as one jump.
  constexpr uint64_t advance(uint64_t state, unsigned k) {
    offset += k;
    return lcg_advance(state, k);
  }

  // The PT step: 5 to 12 counted advances, decided by draws over 101.
  constexpr uint64_t execute_pt(uint64_t state) {
    for (const auto& row : pt_table) {
      for (uint32_t percent : row) {
        if (percent == 100) break;
        state = next(state);
        if (draw(state, 101) <= percent) break;
      }
    }
    return state;
  }

  // The extra step: attempts of three draws over 15 until all three differ.
  constexpr uint64_t execute_extra(uint64_t state) {
    for (;;) {
      state = next(state);
      const uint32_t a = draw(state, 15);
      state = next(state);
      const uint32_t b = draw(state, 15);
      state = next(state);
      const uint32_t c = draw(state, 15);
      if (a != b && b != c && a != c) return state;
    }
  }

  // First title: five PT steps, or (skip_pt leaving out the first) three PT
  // steps followed by three plain advances. Returns the boot offset.
  constexpr uint64_t bw1(uint64_t state, bool use_five_pt, bool use_skip_pt) {
    seed = state;
    offset = 0;
    if (use_five_pt) {
      for (int i = 0; i < 5; ++i) state = execute_pt(state);
    } else {
      if (!use_skip_pt) state = execute_pt(state);
      state = execute_pt(state);
      state = execute_pt(state);
      state = advance(state, 3);
    }
    seed = state;
    return offset;
  }

  // Second title: PT steps, plain advances and (long sequence) the extra step.
  constexpr uint64_t bw2(uint64_t state, bool use_five_pt, bool use_skip_pt,
                         bool use_skip_advance) {
    seed = state;
    offset = 0;
    state = execute_pt(state);
    if (use_five_pt) {
      state = advance(state, use_skip_advance ? 2 : 3);
      for (int i = 0; i < 4; ++i) state = execute_pt(state);
      state = execute_extra(state);
    } else {
      state = advance(state, (use_skip_pt && !use_skip_advance) ? 3 : 2);
      state = execute_pt(state);
      state = advance(state, 2);
      if (!use_skip_pt) {
        state = advance(state, 2);
        state = execute_pt(state);
        state = advance(state, 2);
      }
      state = advance(state, 3);
    }
    seed = state;
    return offset;
  }

  // Runs the title and flags chosen at construction.
  constexpr uint64_t operator()(uint64_t state) {
    offset = use_bw1 ? bw1(state, five_pt, skip_pt) : bw2(state, five_pt, skip_pt, skip_advance);
    return offset;
  }

  constexpr uint64_t get_seed() const { return seed; }
  constexpr uint64_t get_offset() const { return offset; }

 private:
  uint64_t offset = 0;
  uint64_t seed = 0;
  bool use_bw1;
  bool five_pt;
  bool skip_pt;
  bool skip_advance;
};

}  // namespace RNGLib

#endif  // RNGLIB_CALC_OFFSET_H_
