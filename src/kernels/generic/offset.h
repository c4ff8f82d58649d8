// The boot offset without branches, over a lane type: from the initial seed
// of a SHA-1 digest, one LCG step, then bw1 with both flags false (PT, PT, PT,
// three advances), as a chain of stages that callers can interleave with
// other work. Linkage rules: see lanes.h.
#ifndef TIDLIST_KERNELS_GENERIC_OFFSET_H_
#define TIDLIST_KERNELS_GENERIC_OFFSET_H_

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

#include "rnglib/calc_offset.h"
#include "rnglib/lcg.h"
#include "src/kernels/generic/lanes.h"

namespace tidlist::kernels::internal {
namespace {  // internal linkage: one copy per variant file

// Jumps of 0..kMaxJump LCG steps; the boot offset and the No counts need at most 48.
inline constexpr unsigned kMaxJump = 48;

// Entry `draw` of PT row `row`; 100 ends a row.
// constexpr, not consteval: clang 14 (Emscripten's) refuses consteval calls
// in the templates below; every use is a constant expression all the same.
constexpr uint32_t pt_percent(size_t row, size_t draw) { return RNGLib::pt_table[row][draw]; }

constexpr unsigned draws_in_row(size_t row) {
  unsigned count = 0;
  while (count < 5 && pt_percent(row, count) != 100) ++count;
  return count;
}

// draw(s, 101) <= percent holds exactly when s < pt_bound(percent), for percent < 100.
// With h = s >> 32: draw <= p  <=>  floor(101 h / 2^32) <= p  <=>  101 h < (p + 1) 2^32
// <=>  h < ceil((p + 1) 2^32 / 101) =: H, and since s = h 2^32 + (s mod 2^32),
// h < H  <=>  s < H 2^32. For p < 100, H < 2^32, so H 2^32 fits in 64 bits.
constexpr uint64_t pt_bound(uint32_t percent) {
  const uint64_t high_bound = (((static_cast<uint64_t>(percent) + 1) << 32) + 100) / 101;
  return high_bound << 32;
}

// The LCG jumps of 0..kMaxJump steps and the PT bounds. Read directly they
// fold into constants; the scalar lanes read them through scalar_constants().
struct OffsetConstants {
  uint64_t multiplier[kMaxJump + 1];
  uint64_t increment[kMaxJump + 1];
  uint64_t bound[100];  // pt_bound(percent)
};

inline constexpr OffsetConstants kOffsetConstants = [] {
  OffsetConstants constants{};
  for (unsigned k = 0; k <= kMaxJump; ++k) {
    const RNGLib::LcgJump jump = RNGLib::lcg_jump(k);
    constants.multiplier[k] = jump.multiplier;
    constants.increment[k] = jump.increment;
  }
  for (uint32_t percent = 0; percent < 100; ++percent) constants.bound[percent] = pt_bound(percent);
  return constants;
}();

// The table through a pointer the optimizer cannot see through, so that the
// scalar lanes read the 64-bit constants as memory operands: as immediates
// each would take a 10-byte move of its own, and the scalar kernels are
// limited by how many instructions the CPU can issue, not by loads.
[[gnu::always_inline]] inline const OffsetConstants* scalar_constants() {
  const OffsetConstants* constants = &kOffsetConstants;
  asm("" : "+r"(constants));
  return constants;
}

// `candidate` where its draw over 101 is at most `Percent` (the state is
// below pt_bound(Percent)), else `otherwise`. The PT walk's choices are coin
// flips, so a branch would mispredict half the time; for a single lane the
// compiler may still turn a conditional expression into one (it likes to skip
// the work of the unused value), hence the explicit cmov.
template <uint32_t Percent, typename U>
[[gnu::always_inline]] inline U select_below(U candidate, U otherwise) {
  static_assert(Percent < 100);
  if constexpr (std::is_same_v<U, uint64_t>) {
#if defined(__x86_64__)
    asm("cmpq %[bound], %[candidate]\n\tcmovb %[candidate], %[result]"
        : [result] "+r"(otherwise)
        : [candidate] "r"(candidate), [bound] "m"(scalar_constants()->bound[Percent])
        : "cc");
    return otherwise;
#else
    const uint64_t take = uint64_t{0} - static_cast<uint64_t>(candidate < pt_bound(Percent));
    return (candidate & take) | (otherwise & ~take);
#endif
  } else {
    return candidate < pt_bound(Percent) ? candidate : otherwise;
  }
}

// -1 where the draw of `s` over 101 is at most `Percent`, else 0.
template <uint32_t Percent>
[[gnu::always_inline]] inline int64_t pass_mask(uint64_t s) {
  static_assert(Percent < 100);
#if defined(__x86_64__)
  int64_t mask;
  asm("cmpq %[bound], %[s]\n\tsbbq %[mask], %[mask]"
      : [mask] "=r"(mask)
      : [s] "r"(s), [bound] "m"(scalar_constants()->bound[Percent])
      : "cc");
  return mask;
#else
  return -static_cast<int64_t>(s < pt_bound(Percent));
#endif
}

// K LCG steps of every lane at once. U is uint64_t or a GCC vector of uint64_t.
template <unsigned K, typename U>
[[gnu::always_inline]] inline U jump(U s) {
  static_assert(K <= kMaxJump);
  if constexpr (K == 0) {
    return s;
  } else if constexpr (std::is_same_v<U, uint64_t>) {
    const OffsetConstants* constants = scalar_constants();
    return s * constants->multiplier[K] + constants->increment[K];
  } else {
    constexpr uint64_t kMultiplier = kOffsetConstants.multiplier[K];
    constexpr uint64_t kIncrement = kOffsetConstants.increment[K];
    return s * kMultiplier + kIncrement;
  }
}

// One PT row with M >= 2 draws, starting `Lead` plain advances before the
// row: the candidates are the states after Lead + 1 .. Lead + M advances, and
// the first whose draw passes its entry ends the row (the last always does).
template <unsigned Lead, size_t Row, typename U>
[[gnu::always_inline]] inline U pt_row(U s) {
  constexpr unsigned kDraws = draws_in_row(Row);
  U result = jump<Lead + kDraws>(s);
  [&]<size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
    // Later candidates first, so the earliest passing one is selected last.
    ((result =
          [&]() __attribute__((always_inline)) {
            constexpr unsigned kStep = kDraws - 1 - I;
            const U candidate = jump<Lead + kStep>(s);
            return select_below<pt_percent(Row, kStep - 1)>(candidate, result);
          }()),
     ...);
  }
  (std::make_index_sequence<kDraws - 1>{});
  return result;
}

// The stages: stage 4p + r is row r + 1 of PT step p (row 0 is a single
// pending advance folded into row 1), and the last stage makes the three
// advances.
inline constexpr size_t kPtRowsWithChoice = 4;
inline constexpr size_t kBootOffsetStages = 3 * kPtRowsWithChoice + 1;
static_assert(draws_in_row(0) == 1 && draws_in_row(1) >= 2 && draws_in_row(2) >= 2 &&
              draws_in_row(3) >= 2 && draws_in_row(4) >= 2 && draws_in_row(5) == 0);

template <size_t Stage, typename U>
[[gnu::always_inline]] inline U boot_offset_stage(U s) {
  static_assert(Stage < kBootOffsetStages);
  if constexpr (Stage == kBootOffsetStages - 1) {
    return jump<3>(s);
  } else {
    constexpr size_t kPt = Stage / kPtRowsWithChoice;
    constexpr size_t kRow = Stage % kPtRowsWithChoice + 1;
    // Row 1 also makes row 0's advance, and in the first PT step the initial LCG step.
    constexpr unsigned kLead = kRow == 1 ? (kPt == 0 ? 2 : 1) : 0;
    return pt_row<kLead, kRow>(s);
  }
}

// The state after the boot offset from an initial seed, without branches.
template <typename U>
[[gnu::always_inline]] inline U boot_offset_state(U initial_seed) {
  return [&]<size_t... S>(std::index_sequence<S...>) __attribute__((always_inline)) {
    U s = initial_seed;
    ((s = boot_offset_stage<S>(s)), ...);
    return s;
  }
  (std::make_index_sequence<kBootOffsetStages>{});
}

// The same stages for one scalar lane, in fewer instructions: a row whose
// outcome hangs on a single draw ends on the state of that draw, with a flag
// `drawn` saying whether the draw passed (-1) or the row's last advance is
// still to be made (0). The next stage folds that pending advance into its
// own jumps by indexing the jump table with the flag, so a one-draw row costs
// one jump instead of two. Rows with several draws that matter keep the
// selection above: chained through flags they would lengthen the dependency
// chain more than they save (boot_kernel_bench). Same results as
// boot_offset_stage.
template <size_t Stage>
[[gnu::always_inline]] inline void boot_offset_stage_pending(uint64_t& s, int64_t& drawn) {
  static_assert(Stage < kBootOffsetStages);
  const OffsetConstants* constants = scalar_constants();
  constexpr size_t kPt = Stage / kPtRowsWithChoice;
  constexpr size_t kRow = Stage % kPtRowsWithChoice + 1;
  constexpr unsigned kDraws = Stage == kBootOffsetStages - 1 ? 0 : draws_in_row(kRow);
  if constexpr (Stage == kBootOffsetStages - 1 || kDraws > 3) {
    // Entered with nothing pending: the row before has several draws.
    s = boot_offset_stage<Stage>(s);
  } else if constexpr (kDraws == 2 && kRow == 1) {
    // After a row with several draws: the draw's position is known.
    constexpr unsigned kLead = kPt == 0 ? 2 : 1;
    s = jump<kLead + 1>(s);
    drawn = pass_mask<pt_percent(kRow, 0)>(s);
  } else if constexpr (kDraws == 2) {
    s = s * constants->multiplier[2 + drawn] + constants->increment[2 + drawn];
    drawn = pass_mask<pt_percent(kRow, 0)>(s);
  } else {
    // Three candidates after 1..3 advances, each one later if one is pending.
    static_assert(kDraws == 3 && kRow > 1);
    const int64_t pending = 1 + drawn;
    const uint64_t first =
        s * constants->multiplier[1 + pending] + constants->increment[1 + pending];
    const uint64_t second =
        s * constants->multiplier[2 + pending] + constants->increment[2 + pending];
    const uint64_t third =
        s * constants->multiplier[3 + pending] + constants->increment[3 + pending];
    s = select_below<pt_percent(kRow, 0)>(first, select_below<pt_percent(kRow, 1)>(second, third));
  }
}

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_GENERIC_OFFSET_H_
