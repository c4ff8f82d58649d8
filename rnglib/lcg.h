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

// The jump of k steps (k = 0 is the identity), composed by repeated squaring
// of the single step so that any k costs at most 64 squarings.
constexpr LcgJump lcg_jump(uint64_t k) {
  LcgJump jump{1, 0};
  LcgJump power{kMultiplier, kIncrement};  // the jump of 2^i steps
  for (; k != 0; k >>= 1) {
    if (k & 1)
      jump = {jump.multiplier * power.multiplier,
              jump.increment * power.multiplier + power.increment};
    power = {power.multiplier * power.multiplier,
             power.increment * power.multiplier + power.increment};
  }
  return jump;
}

// The state after k steps from `state`.
constexpr uint64_t lcg_advance(uint64_t state, uint64_t k) { return lcg_jump(k)(state); }

}  // namespace RNGLib

#endif  // RNGLIB_LCG_H_
