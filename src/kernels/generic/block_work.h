// BlockWork, the integer work of one block in the pipeline of
// pipeline.h, written once over a lane type: the boot offsets of
// the block's states, then (when matched) the cheap match test of every No
// count, step by step between the next block's rounds, and the stores of
// what the block gives. Linkage rules: see lanes.h.
//
// ScalarLanes and VectorLanes<U> below serve most kernels; a kernel with a
// cheaper test of its own (the sixteen-lane one's mask registers) brings its own.
#ifndef TIDLIST_KERNELS_GENERIC_BLOCK_WORK_H_
#define TIDLIST_KERNELS_GENERIC_BLOCK_WORK_H_

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "src/boot/boot_message.h"
#include "src/kernels/generic/lanes.h"
#include "src/kernels/generic/match.h"
#include "src/kernels/generic/offset.h"
#include "src/kernels/generic/pipeline.h"

namespace tidlist::kernels::internal {
namespace {  // internal linkage: one copy per variant file

// How the block work runs on one kind of state register:
//   - State: uint64_t, or a GCC vector of them, kWidth states in one;
//   - offset_stage<Stage>(s, pending): a boot offset stage (offset.h), with
//     what the stage leaves for the next in `pending`;
//   - maybe_counts<kFirst, kLast>(drift, frequent, maybe): the cheap match
//     test (match.h) of No counts kFirst .. kLast of a pair, kCountsPerMatchStep
//     of them a step (the first step sets `maybe`);
//   - none(maybe): no lane passed at any count (false: maybe some);
//   - candidates<kLimit>(maybe, lane): the counts up to kLimit to decide
//     exactly in lane `lane`, as bits (0: none).
template <typename L>
concept Lanes = requires(typename L::State s, typename L::Pending pending, typename L::Maybe maybe,
                         size_t lane) {
  { L::kWidth } -> std::convertible_to<size_t>;
  { L::kCountsPerMatchStep } -> std::convertible_to<unsigned>;
  L::template offset_stage<0>(s, pending);
  L::template maybe_counts<0, 0>(s, s, maybe);
  { L::none(maybe) } -> std::same_as<bool>;
  { L::template candidates<0>(maybe, lane) } -> std::same_as<uint64_t>;
};

// What the branch-free lane types below share: every boot offset stage in
// the selecting form, nothing pending between stages, and every No count
// tested in one step.
struct SelectingStages {
  static constexpr unsigned kCountsPerMatchStep = kMaxNoCount + 1;
  struct Pending {};

  template <size_t Stage, typename U>
  [[gnu::always_inline]] static inline void offset_stage(U& s, Pending&) {
    s = boot_offset_stage<Stage>(s);
  }
};

// One state per lane, in the integer units: the boot offsets in the
// single-lane stages with a pending advance, the cheap test two No counts
// to a step, each a branch almost never taken.
struct ScalarLanes {
  using State = uint64_t;
  static constexpr size_t kWidth = 1;
  static constexpr unsigned kCountsPerMatchStep = 2;
  using Pending = int64_t;  // see boot_offset_stage_pending
  using Maybe = uint64_t;   // bit N: No count N passed

  template <size_t Stage>
  [[gnu::always_inline]] static inline void offset_stage(State& s, Pending& drawn) {
    boot_offset_stage_pending<Stage>(s, drawn);
  }

  template <unsigned kFirst, unsigned kLast>
  [[gnu::always_inline]] static inline void maybe_counts(State drift, State frequent,
                                                         Maybe& maybe) {
    if constexpr (kFirst == 0) maybe = 0;
    maybe |= maybe_match_bit<kFirst>(drift, frequent);
    if constexpr (kLast > kFirst) maybe |= maybe_match_bit<kFirst + 1>(drift, frequent);
    static_assert(kLast <= kFirst + 1);
  }

  [[gnu::always_inline]] static inline bool none(const Maybe& maybe) { return maybe == 0; }

  template <unsigned kLimit>
  [[gnu::always_inline]] static inline uint64_t candidates(const Maybe& maybe, size_t) {
    return maybe;
  }
};

// One state per lane, every stage in the form of the vector lanes and every
// No count tested in one step without branches: for targets whose compilers
// make the pending stages' table lookups and the tests' branches dearer
// than the instructions they save (WebAssembly, bench/web_walk_bench.mjs).
struct BranchFreeScalarLanes : SelectingStages {
  using State = uint64_t;
  static constexpr size_t kWidth = 1;
  using Maybe = uint64_t;  // bit N: No count N passed

  template <unsigned kFirst, unsigned kLast>
  [[gnu::always_inline]] static inline void maybe_counts(State drift, State frequent,
                                                         Maybe& maybe) {
    static_assert(kFirst == 0);
    const uint64_t difference = drift - frequent;
    maybe = [&]<size_t... N>(std::index_sequence<N...>) __attribute__((always_inline)) {
      return ((static_cast<uint64_t>(
                   match_test_outside(difference * kOffsetConstants.multiplier[N]) == 0)
               << N) |
              ...);
    }
    (std::make_index_sequence<kLast + 1>{});
  }

  [[gnu::always_inline]] static inline bool none(const Maybe& maybe) { return maybe == 0; }

  template <unsigned kLimit>
  [[gnu::always_inline]] static inline uint64_t candidates(const Maybe& maybe, size_t) {
    return maybe;
  }
};

// A GCC vector of 64-bit states: every stage on all lanes at once, every No
// count tested in one step, the passing counts kept per lane as bits.
template <typename U>
struct VectorLanes : SelectingStages {
  using State = U;
  static constexpr size_t kWidth = sizeof(U) / sizeof(uint64_t);
  using Maybe = U;

  template <unsigned kFirst, unsigned kLast>
  [[gnu::always_inline]] static inline void maybe_counts(State drift, State frequent,
                                                         Maybe& maybe) {
    static_assert(kFirst == 0);
    const U difference = drift - frequent;
    maybe = [&]<size_t... N>(std::index_sequence<N...>) __attribute__((always_inline)) {
      return (
          (static_cast<U>(match_test_outside(difference * kOffsetConstants.multiplier[N]) == 0) &
           (uint64_t{1} << N)) |
          ...);
    }
    (std::make_index_sequence<kLast + 1>{});
  }

  // Gathering the lanes to say so costs more than testing them one by one.
  [[gnu::always_inline]] static inline bool none(const Maybe&) { return false; }

  template <unsigned kLimit>
  [[gnu::always_inline]] static inline uint64_t candidates(const Maybe& maybe, size_t lane) {
    return maybe[lane];
  }
};

// The integer work of one block of kDateTimes date-times: their states are
// those of the one message hashed, or with two messages the frequent ones, then
// the drift ones, kWidth to a State.
template <Lanes L, size_t kBlockDateTimes, Hashed kHashed, MatchCounts kMatch>
struct BlockWork {
  using State = typename L::State;
  static constexpr size_t kDateTimes = kBlockDateTimes;
  static constexpr size_t kWidth = L::kWidth;
  static constexpr size_t kMessageVectors = kDateTimes / kWidth;
  static constexpr size_t kVectors = (kHashed == Hashed::kPair ? 2 : 1) * kMessageVectors;
  static constexpr size_t kMatchSteps =
      kMatch.any ? (kMatch.limit + L::kCountsPerMatchStep) / L::kCountsPerMatchStep : 0;
  static constexpr size_t kSteps = kBootOffsetStages + kMatchSteps;
  static_assert(kDateTimes % kWidth == 0);
  static_assert(kHashed == Hashed::kPair || kMatch.any == (kHashed == Hashed::kDrift),
                "the drift message alone is always matched, the frequent one never");

  State states[kVectors];
  typename L::Pending pending[kVectors];
  State given[kHashed == Hashed::kDrift ? kMessageVectors : 1];  // the caller's frequent states
  typename L::Maybe maybe[kMessageVectors];

  // The drift and the frequent states of vector `v` of the block.
  [[gnu::always_inline]] inline State drift(size_t v) const {
    return kHashed == Hashed::kPair ? states[kMessageVectors + v] : states[v];
  }
  [[gnu::always_inline]] inline State frequent(size_t v) const {
    if constexpr (kHashed == Hashed::kDrift) {
      return given[v];
    } else {
      return states[v];
    }
  }

  [[gnu::always_inline]] static inline uint64_t lane_of(const State& s, size_t lane) {
    if constexpr (kWidth == 1) {
      return s;
    } else {
      return s[lane];
    }
  }

  // Hashed::kDrift: the frequent states of the `lanes` date-times of the
  // block; the lanes past them match whatever they hold, and are not read.
  [[gnu::always_inline]] inline void give_frequent(const uint64_t* frequent_states, size_t lanes) {
    if constexpr (kHashed == Hashed::kDrift) {
      if constexpr (kWidth > 1) {
        if (lanes == kDateTimes) {
          std::memcpy(given, frequent_states, sizeof given);
          return;
        }
      }
      for (size_t lane = 0; lane < kDateTimes; ++lane) {
        const uint64_t value = lane < lanes ? frequent_states[lane] : 0;
        if constexpr (kWidth == 1) {
          given[lane] = value;
        } else {
          given[lane / kWidth][lane % kWidth] = value;
        }
      }
    }
  }

  // The mask of lane `lane` of vector `v` once every step has run.
  [[gnu::always_inline]] inline uint16_t mask(size_t v, size_t lane) const {
    const uint64_t counts = L::template candidates<kMatch.limit>(maybe[v], lane);
    return counts == 0 ? 0
                       : static_cast<uint16_t>(exact_match_mask(
                             lane_of(drift(v), lane), lane_of(frequent(v), lane), counts));
  }

  // Lanes `first` .. `first + lanes - 1` of vector `v` of the one message whose
  // vectors `vectors` gives (the frequent or the drift ones).
  template <typename Vectors>
  [[gnu::always_inline]] inline void store_vector(Vectors&& vectors, size_t v, size_t lanes,
                                                  uint64_t* out) const {
    if constexpr (kWidth > 1) {
      const State s = vectors(v);
      if (lanes == kWidth) {
        std::memcpy(out, &s, sizeof s);
        return;
      }
      uint64_t all[kWidth];
      std::memcpy(all, &s, sizeof s);
      copy_items(all, lanes, out);
    } else if (lanes > 0) {
      out[0] = vectors(v);
    }
  }

  [[gnu::always_inline]] inline void store_vector_masks(size_t v, size_t lanes,
                                                        uint16_t* out) const {
    if (L::none(maybe[v])) [[likely]] {
      fill_items(out, lanes, uint16_t{0});
      return;
    }
    for (size_t lane = 0; lane < lanes; ++lane) out[lane] = mask(v, lane);
  }

  // Of the first `lanes` date-times, once every step has run (see
  // pipeline.h), vector by vector, each by fixed indices into
  // the work: a variable index would keep it out of registers.
  template <typename Each>
  [[gnu::always_inline]] inline void for_each_vector(size_t lanes, Each&& each) const {
    for (size_t v = 0; v < kMessageVectors; ++v) {
      if (v * kWidth >= lanes) break;
      each(v, smaller(kWidth, lanes - v * kWidth), v * kWidth);
    }
  }
  [[gnu::always_inline]] inline void store_frequent(size_t lanes, uint64_t* out) const {
    for_each_vector(
        lanes, [&](size_t v, size_t n, size_t first) __attribute__((always_inline)) {
          store_vector(
              [&](size_t i) __attribute__((always_inline)) { return frequent(i); }, v, n,
              out + first);
        });
  }
  [[gnu::always_inline]] inline void store_masks(size_t lanes, uint16_t* out) const {
    for_each_vector(
        lanes, [&](size_t v, size_t n, size_t first)
                   __attribute__((always_inline)) { store_vector_masks(v, n, out + first); });
  }
  // With two messages, both states in one sweep of the lanes.
  [[gnu::always_inline]] inline void store_frequent_and_drift(size_t lanes, uint64_t* frequent_out,
                                                              uint64_t* drift_out) const {
    static_assert(kHashed == Hashed::kPair);
    for_each_vector(
        lanes, [&](size_t v, size_t n, size_t first) __attribute__((always_inline)) {
          store_vector(
              [&](size_t i) __attribute__((always_inline)) { return frequent(i); }, v, n,
              frequent_out + first);
          store_vector(
              [&](size_t i) __attribute__((always_inline)) { return drift(i); }, v, n,
              drift_out + first);
        });
  }
  // Both in one sweep of the lanes.
  [[gnu::always_inline]] inline void store_frequent_and_masks(size_t lanes, uint64_t* states_out,
                                                              uint16_t* masks_out) const {
    for_each_vector(
        lanes, [&](size_t v, size_t n, size_t first) __attribute__((always_inline)) {
          store_vector(
              [&](size_t i) __attribute__((always_inline)) { return frequent(i); }, v, n,
              states_out + first);
          store_vector_masks(v, n, masks_out + first);
        });
  }

  template <size_t Step>
  [[gnu::always_inline]] inline void step() {
    if constexpr (Step < kBootOffsetStages) {
      for (size_t v = 0; v < kVectors; ++v) {
        L::template offset_stage<Step>(states[v], pending[v]);
      }
    } else {
      constexpr unsigned kFirst =
          static_cast<unsigned>(Step - kBootOffsetStages) * L::kCountsPerMatchStep;
      constexpr unsigned kLast = smaller(kFirst + L::kCountsPerMatchStep - 1, kMatch.limit);
      for (size_t v = 0; v < kMessageVectors; ++v) {
        L::template maybe_counts<kFirst, kLast>(drift(v), frequent(v), maybe[v]);
      }
    }
  }

  [[gnu::always_inline]] inline void run_all() {
    [&]<size_t... S>(std::index_sequence<S...>) __attribute__((always_inline)) { (step<S>(), ...); }
    (std::make_index_sequence<kSteps>{});
  }
};

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_GENERIC_BLOCK_WORK_H_
