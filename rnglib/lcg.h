// The game's 64-bit linear congruential generator and its draw rule.
//
// A state advances by s' = s * kMultiplier + kIncrement (mod 2^64). A draw over
// a range n reads only the upper half of a state: (hi32(s) * n) >> 32.
#ifndef RNGLIB_LCG_H_
#define RNGLIB_LCG_H_

#include <cstdint>

namespace RNGLib {

inline constexpr uint64_t kMultiplier = 0x5D588B656C078965ULL;
inline constexpr uint64_t kIncrement = 0x269EC3ULL;

// One LCG step.
constexpr uint64_t lcg_next(uint64_t state) { return state * kMultiplier + kIncrement; }

// A draw over `range`: always in 0..range-1; the state is not changed.
constexpr uint32_t draw(uint64_t state, uint32_t range) {
  return static_cast<uint32_t>(((state >> 32) * static_cast<uint64_t>(range)) >> 32);
}

// k consecutive steps as one affine map s -> s * multiplier + increment.
struct LcgJump {
  uint64_t multiplier;
  uint64_t increment;

  constexpr uint64_t operator()(uint64_t state) const { return state * multiplier + increment; }
};

// The jump of k steps, built by composing single steps (k = 0 is the identity).
constexpr LcgJump lcg_jump(unsigned k) {
  LcgJump jump{1, 0};
  for (unsigned i = 0; i < k; ++i) {
    jump = {jump.multiplier * kMultiplier, jump.increment * kMultiplier + kIncrement};
  }
  return jump;
}

// The state after k steps from `state`.
constexpr uint64_t lcg_advance(uint64_t state, unsigned k) { return lcg_jump(k)(state); }

}  // namespace RNGLib

#endif  // RNGLIB_LCG_H_
