// VectorBlocks, the blocks of the pipeline (pipeline.h) for the
// kernels that hash one message per lane of a GCC vector of 32-bit words,
// with the rounds unrolled (sha1.h), and run the block work on
// 64-bit vectors of the same size: the sixteen-lane kernel (512-bit) and the
// WebAssembly one (128-bit). Linkage rules: see lanes.h.
#ifndef TIDLIST_KERNELS_GENERIC_VECTOR_BLOCKS_H_
#define TIDLIST_KERNELS_GENERIC_VECTOR_BLOCKS_H_

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

#include "src/kernels/generic/block_work.h"
#include "src/kernels/generic/lanes.h"
#include "src/kernels/generic/pipeline.h"
#include "src/kernels/generic/sha1.h"
#include "src/kernels/generic/time_rows.h"

namespace tidlist::kernels::internal {
namespace {  // internal linkage: one copy per variant file

// The time words of the block starting at `first`, padded with zeros past
// `count`. A full block is loaded whole: read back from the padded copy, the
// vector waits for as many smaller stores as it has lanes (boot_kernel_bench).
template <typename U32>
[[gnu::always_inline]] inline U32 block_time_words(const uint32_t* time_words, size_t first,
                                                   size_t count) {
  constexpr size_t kLanes = sizeof(U32) / sizeof(uint32_t);
  U32 v;
  if (first + kLanes <= count) {
    std::memcpy(&v, time_words + first, sizeof v);
    return v;
  }
  uint32_t padded[kLanes] = {};
  if (first < count) copy_items(time_words + first, smaller(count - first, kLanes), padded);
  std::memcpy(&v, padded, sizeof v);
  return v;
}

// The initial seeds of the lanes kHalf * width .. of digests with words H0
// and H1 byte-swapped in `low` and `high`, as a vector U64 of that width: the
// two words of each lane side by side, one shuffle.
template <typename U64, size_t kHalf, typename U32>
[[gnu::always_inline]] inline U64 seeds_of_half(U32 low, U32 high) {
  constexpr size_t kLanes = sizeof(U32) / sizeof(uint32_t);
  constexpr size_t kWidth = sizeof(U64) / sizeof(uint64_t);
  return [&]<size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
    U64 seeds;
    const U32 words =
        __builtin_shufflevector(low, high, (kHalf * kWidth + I / 2 + (I % 2 == 0 ? 0 : kLanes))...);
    std::memcpy(&seeds, &words, sizeof seeds);
    return seeds;
  }
  (std::make_index_sequence<kLanes>{});
}

// byte_swap_lanes (sha1.h) as one byte shuffle where the CPU has one for
// the width (the shifts and masks take ten instructions a vector there).
template <typename U32>
[[gnu::always_inline]] inline U32 byte_swap_words(U32 x) {
#if defined(__AVX512BW__)
  if constexpr (sizeof(U32) == 64) {
    using U8 = uint8_t __attribute__((vector_size(64)));
    U8 bytes;
    std::memcpy(&bytes, &x, sizeof bytes);
    const U8 swapped = [&]<size_t... I>(std::index_sequence<I...>) __attribute__((always_inline)) {
      return __builtin_shufflevector(bytes, bytes, (I / 4 * 4 + 3 - I % 4)...);
    }
    (std::make_index_sequence<64>{});
    std::memcpy(&x, &swapped, sizeof x);
    return x;
  }
#endif
  return byte_swap_lanes(x);
}

// Where a kernel's blocks take the time word's part of the schedule from
// lane rows (time_rows.h): never, or in blocks of one message
// per lane whose lanes step by one (the others by the recurrence). Blocks of
// message pairs keep the recurrence: shared by the two messages, it runs
// faster there than rows with a base for each message.
enum class LaneRowUse { kNever, kSingleMessages };

// Blocks of as many date-times as U32 has lanes, or for one message alone
// kInFlight times as many, as independent chains of rounds (a vector of
// date-times each) whose latencies overlap as a message pair's do; their
// work runs on the lane type L: 64-bit vectors of U32's size, two to a
// vector of date-times, or scalar states in the integer units.
template <typename U32, Lanes L, Hashed kHashed, MatchCounts kMatch,
          LaneRowUse kRowUse = LaneRowUse::kNever, size_t kInFlight = 1>
struct VectorBlocks {
  static constexpr size_t kVectorLanes = sizeof(U32) / sizeof(uint32_t);
  // Vectors of date-times, and chains of rounds: two messages of one vector, or one of each.
  static constexpr size_t kStreams = kHashed == Hashed::kPair ? 1 : kInFlight;
  static constexpr size_t kMessages = kHashed == Hashed::kPair ? 2 : kInFlight;
  static constexpr size_t kDateTimes = kVectorLanes * kStreams;
  using Work = BlockWork<L, kDateTimes, kHashed, kMatch>;
  static constexpr size_t kMessageVectors = Work::kMessageVectors;
  struct Digests {
    U32 h0[kMessages], h1[kMessages];
  };
  static constexpr bool kFromLaneRows =
      kRowUse == LaneRowUse::kSingleMessages && kHashed != Hashed::kPair && kInFlight == 1;
  struct NoCursor {
    explicit NoCursor(const MessagePrecompute&) {}
  };
  using Cursor = std::conditional_t<kFromLaneRows, LaneRowCursor<U32>, NoCursor>;

  BlockInput input;
  MessagePrecompute frequent, drift;
  [[no_unique_address]] mutable Cursor cursor;

  explicit VectorBlocks(const BlockInput& input)
      : input(input),
        frequent(precompute_message(message_words(input.frequent_message))),
        drift(precompute_message(message_words(input.drift_message))),
        cursor(*single_message()) {}

  [[gnu::always_inline]] inline Digests hash(size_t first, Work& work) const {
    if constexpr (kStreams > 1) {
      U32 words[kStreams];
      for (size_t v = 0; v < kStreams; ++v) {
        words[v] = block_time_words<U32>(input.time_words, first + v * kVectorLanes, input.count);
        opaque_here(words[v]);
      }
      Digests digests;
      [&]<size_t... M>(std::index_sequence<M...>) __attribute__((always_inline)) {
        using Tail = Sha1Tail<U32, kMessages, false, 1, kMessages>;
        Tail tail = Tail::of(((void)M, single_message())...);
        tail.run_words(words, digests.h0, digests.h1, work);
      }
      (std::make_index_sequence<kMessages>{});
      return digests;
    }
    U32 words = block_time_words<U32>(input.time_words, first, input.count);
    opaque_here(words);
    if constexpr (kFromLaneRows) {
      if (first + kDateTimes <= input.count && cursor.seek(input.time_words + first)) {
        return hash_with<true>(words, work);
      }
    }
    return hash_with<false>(words, work);
  }

  [[gnu::always_inline]] inline void start(const Digests& digests, size_t first, Work& work) const {
    for (size_t p = 0; p < kMessages; ++p) {
      const U32 low = byte_swap_words(digests.h0[p]);
      const U32 high = byte_swap_words(digests.h1[p]);
      if constexpr (Work::kWidth == 1) {
        for (size_t lane = 0; lane < kVectorLanes; ++lane) {
          work.states[p * kVectorLanes + lane] = uint64_t{high[lane]} << 32 | low[lane];
        }
      } else {
        using U64 = typename L::State;
        static_assert(sizeof(U64) == sizeof(U32) && kMessageVectors == 2 * kStreams);
        work.states[2 * p] = seeds_of_half<U64, 0>(low, high);
        work.states[2 * p + 1] = seeds_of_half<U64, 1>(low, high);
      }
    }
    if constexpr (kHashed == Hashed::kDrift) {
      work.give_frequent(input.frequent + first, smaller(kDateTimes, input.count - first));
    }
  }

 private:
  [[gnu::always_inline]] inline const MessagePrecompute* single_message() const {
    return kHashed == Hashed::kDrift ? &drift : &frequent;
  }

  // Rounds 9-79 of the block, the schedule from the cursor's rows or by the recurrence.
  template <bool kFromRows>
  [[gnu::always_inline]] inline Digests hash_with(U32 words, Work& work) const {
    Digests digests;
    using Tail = Sha1Tail<U32, kMessages, kFromRows, kFromRows ? kDecimalValues : 1>;
    if constexpr (kFromRows) {
      Tail tail = Tail::from_rows(single_message(), cursor.base(), cursor.row());
      tail.run(words, digests.h0, digests.h1, work);
    } else if constexpr (kMessages == 2) {
      Tail tail = Tail::of(&frequent, &drift);
      tail.run(words, digests.h0, digests.h1, work);
    } else {
      Tail tail = Tail::of(single_message());
      tail.run(words, digests.h0, digests.h1, work);
    }
    return digests;
  }
};

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_GENERIC_VECTOR_BLOCKS_H_
