// The AVX2 variant: SHA-1 of eight messages side by side in 256-bit
// registers, the rounds as loops of five so that the block's code stays small
// (the fully unrolled rounds beside the side work overflowed the CPU's
// instruction caches, and the kernel ran at the rate of its decoders). The
// LCG part runs in the integer units, one state at a time: in 256-bit
// registers each 64-bit multiply takes three 32-bit ones and their shifts,
// and the vector units, which the rounds keep busy, bound this kernel. Each
// block's boot offsets and match test run between the next block's rounds.
#include <immintrin.h>

#include <cstring>
#include <utility>

#include "src/kernels/avx2_tag_test.h"
#include "src/kernels/generic/block_work.h"
#include "src/kernels/generic/match.h"
#include "src/kernels/generic/offset.h"
#include "src/kernels/generic/sha1.h"
#include "src/kernels/pipelined_entry.h"

namespace tidlist::kernels::internal {
namespace {

using U32x8 = uint32_t __attribute__((vector_size(32)));
constexpr size_t kLanes = 8;

[[gnu::always_inline]] inline U32x8 load_lanes(const uint32_t* words) {
  U32x8 v;
  std::memcpy(&v, words, sizeof v);
  return v;
}

using U64x4 = uint64_t __attribute__((vector_size(32)));

// The initial seeds of eight digests, lanes 0-3 and 4-7.
[[gnu::always_inline]] inline void seeds_of(U32x8 h0, U32x8 h1, U64x4& seeds_low,
                                            U64x4& seeds_high) {
  const __m256i low = reinterpret_cast<__m256i>(byte_swap_lanes(h0));
  const __m256i high = reinterpret_cast<__m256i>(byte_swap_lanes(h1));
  // Interleave into 64-bit seeds; the unpacks work per 128-bit half.
  const __m256i seeds_0145 = _mm256_unpacklo_epi32(low, high);
  const __m256i seeds_2367 = _mm256_unpackhi_epi32(low, high);
  seeds_low = reinterpret_cast<U64x4>(_mm256_permute2x128_si256(seeds_0145, seeds_2367, 0x20));
  seeds_high = reinterpret_cast<U64x4>(_mm256_permute2x128_si256(seeds_0145, seeds_2367, 0x31));
}

// The time words of the block starting at `first`, padded with zeros past `count`.
[[gnu::always_inline]] inline U32x8 block_time_words(const uint32_t* time_words, size_t first,
                                                     size_t count) {
  if (first + kLanes <= count) return load_lanes(time_words + first);
  uint32_t padded[kLanes] = {};
  copy_items(time_words + first, count - first, padded);
  return load_lanes(padded);
}

// One message's day constants as vectors: the schedule with word 9 = 0 and the
// state after round 9 without the time word (see MessagePrecompute).
struct MessageVectors {
  U32x8 schedule[80];
  U32x8 round9_base, b, c, d, e;
};

inline MessageVectors message_vectors(const MessagePrecompute& pre) {
  MessageVectors vectors;
  for (size_t t = 0; t < 80; ++t) vectors.schedule[t] = U32x8{} + pre.schedule[t];
  vectors.round9_base = U32x8{} + pre.round9_base;
  vectors.b = U32x8{} + pre.b;
  vectors.c = U32x8{} + pre.c;
  vectors.d = U32x8{} + pre.d;
  vectors.e = U32x8{} + pre.e;
  return vectors;
}

// The time-word part of the schedule of one block (zero where a word does
// not depend on word 9), built from word 9 with the terms that are zero left out.
struct TimeSchedule {
  U32x8 at[80];

  template <size_t... T>
  [[gnu::always_inline]] inline void fill(U32x8 time_word, std::index_sequence<T...>) {
    at[kTimeWord] = time_word;
    (
        [&]() __attribute__((always_inline)) {
          constexpr size_t kT = T + 10;
          if constexpr (!depends_on_time(kT)) {
            at[kT] = U32x8{};
          } else if constexpr (kT >= 16) {
            U32x8 x = U32x8{};
            if constexpr (depends_on_time(kT - 3)) x ^= at[kT - 3];
            if constexpr (depends_on_time(kT - 8)) x ^= at[kT - 8];
            if constexpr (depends_on_time(kT - 14)) x ^= at[kT - 14];
            if constexpr (depends_on_time(kT - 16)) x ^= at[kT - 16];
            at[kT] = rotl<1>(x);
          }
        }(),
        ...);
  }
};

struct RoundState {
  U32x8 a, b, c, d, e;
};

enum class Mix { kChoose, kParity, kMajority };

template <Mix kMix>
[[gnu::always_inline]] inline U32x8 mix(U32x8 b, U32x8 c, U32x8 d) {
  if constexpr (kMix == Mix::kChoose) {
    return d ^ (b & (c ^ d));
  } else if constexpr (kMix == Mix::kParity) {
    return b ^ c ^ d;
  } else {
    return (b & c) | (d & (b | c));
  }
}

// One round with the state's names turned instead of its values moved: the
// new `a` lands in e's place and the next round reads (e, a, b, c, d).
template <Mix kMix>
[[gnu::always_inline]] inline void round_of(U32x8 a, U32x8& b, U32x8 c, U32x8 d, U32x8& e,
                                            U32x8 word_plus_k) {
  e += rotl<5>(a) + mix<kMix>(b, c, d) + word_plus_k;
  b = rotl<30>(b);
}

template <size_t kFirst, size_t kCount, typename Work>
[[gnu::always_inline]] inline void steps_of(Work& work) {
  [&]<size_t... S>(std::index_sequence<S...>) __attribute__((always_inline)) {
    (
        [&]() __attribute__((always_inline)) {
          if constexpr (kFirst + S < Work::kSteps) work.template step<kFirst + S>();
        }(),
        ...);
  }
  (std::make_index_sequence<kCount>{});
}

// Steps kFirst + segment * kPerSegment .. of `work`, those the loop's
// segment-th iteration of five rounds takes along (segments kSegment and on).
// A recursion rather than a pack in a lambda: clang 14 crashes on the latter.
template <size_t kFirst, size_t kPerSegment, size_t kSegments, size_t kSegment = 0, typename Work>
[[gnu::always_inline]] inline void steps_of_segment(Work& work, size_t segment) {
  if constexpr (kPerSegment > 0 && kSegment < kSegments) {
    if (segment == kSegment) steps_of<kFirst + kSegment * kPerSegment, kPerSegment>(work);
    steps_of_segment<kFirst, kPerSegment, kSegments, kSegment + 1>(work, segment);
  }
}

// Rounds first .. last - 1 (a multiple of five of them) of kMessages messages, as
// a loop of five rounds: the rounds of a block fully unrolled would not fit
// the CPU's instruction caches beside the side work.
template <Mix kMix, size_t kFirst, size_t kLast, size_t kFirstStep, size_t kStepsPerSegment,
          size_t kMessages, typename Work>
[[gnu::always_inline]] inline void rounds_of(RoundState (&state)[kMessages],
                                             const MessageVectors* const (&messages)[kMessages],
                                             const TimeSchedule& time, uint32_t k, Work& work) {
  constexpr size_t kSegments = (kLast - kFirst) / 5;
#pragma GCC unroll 1
  for (size_t segment = 0; segment < kSegments; ++segment) {
    const size_t t = kFirst + 5 * segment;
    steps_of_segment<kFirstStep, kStepsPerSegment, kSegments>(work, segment);
    const auto word = [&](size_t p, size_t r) __attribute__((always_inline)) {
      return (time.at[t + r] ^ messages[p]->schedule[t + r]) + k;
    };
    for (size_t p = 0; p < kMessages; ++p) {
      RoundState& s = state[p];
      round_of<kMix>(s.a, s.b, s.c, s.d, s.e, word(p, 0));
    }
    for (size_t p = 0; p < kMessages; ++p) {
      RoundState& s = state[p];
      round_of<kMix>(s.e, s.a, s.b, s.c, s.d, word(p, 1));
    }
    for (size_t p = 0; p < kMessages; ++p) {
      RoundState& s = state[p];
      round_of<kMix>(s.d, s.e, s.a, s.b, s.c, word(p, 2));
    }
    for (size_t p = 0; p < kMessages; ++p) {
      RoundState& s = state[p];
      round_of<kMix>(s.c, s.d, s.e, s.a, s.b, word(p, 3));
    }
    for (size_t p = 0; p < kMessages; ++p) {
      RoundState& s = state[p];
      round_of<kMix>(s.b, s.c, s.d, s.e, s.a, word(p, 4));
    }
  }
}

// Rounds 9-79 of kMessages messages of eight time words, H0 and H1 of each, while
// the steps of `work` run between the groups of rounds.
template <size_t kMessages, typename Work>
[[gnu::always_inline]] inline void hash_rolled(const MessageVectors* const (&messages)[kMessages],
                                               U32x8 time_word, U32x8 (&h0)[kMessages],
                                               U32x8 (&h1)[kMessages], Work& work) {
  static_assert(Work::kSteps <= 18);
  TimeSchedule time;
  time.fill(time_word, std::make_index_sequence<70>{});
  RoundState state[kMessages];
  for (size_t p = 0; p < kMessages; ++p) {
    state[p] = {time_word + messages[p]->round9_base, messages[p]->b, messages[p]->c,
                messages[p]->d, messages[p]->e};
  }
  if constexpr (kMessages == 2) {
    // A step inside each iteration of five rounds; the integer units run it beside the
    // vector rounds, whose registers it leaves alone.
    rounds_of<Mix::kChoose, 10, 20, 0, 1>(state, messages, time, kSha1RoundConstants[0], work);
    rounds_of<Mix::kParity, 20, 40, 2, 1>(state, messages, time, kSha1RoundConstants[1], work);
    rounds_of<Mix::kMajority, 40, 60, 6, 1>(state, messages, time, kSha1RoundConstants[2], work);
    rounds_of<Mix::kParity, 60, 80, 10, 1>(state, messages, time, kSha1RoundConstants[3], work);
    steps_of<14, 4>(work);
  } else {
    rounds_of<Mix::kChoose, 10, 20, 0, 2>(state, messages, time, kSha1RoundConstants[0], work);
    rounds_of<Mix::kParity, 20, 40, 4, 1>(state, messages, time, kSha1RoundConstants[1], work);
    rounds_of<Mix::kMajority, 40, 60, 8, 1>(state, messages, time, kSha1RoundConstants[2], work);
    rounds_of<Mix::kParity, 60, 80, 12, 2>(state, messages, time, kSha1RoundConstants[3], work);
  }
  for (size_t p = 0; p < kMessages; ++p) {
    h0[p] = state[p].a + kSha1Initial[0];
    h1[p] = state[p].b + kSha1Initial[1];
  }
}

// Blocks of eight date-times for the pipeline: their states are those of the
// one message hashed (0-7), or with two messages the frequent ones (0-7), then
// the drift ones (8-15).
template <Hashed kHashed, MatchCounts kMatch>
struct EightLaneBlocks {
  static constexpr size_t kDateTimes = kLanes;
  static constexpr size_t kMessages = kHashed == Hashed::kPair ? 2 : 1;
  using Work = BlockWork<ScalarLanes, kLanes, kHashed, kMatch>;
  struct Digests {
    U32x8 h0[kMessages], h1[kMessages];
  };

  BlockInput input;
  MessageVectors frequent, drift;

  explicit EightLaneBlocks(const BlockInput& input)
      : input(input),
        frequent(message_vectors(precompute_message(message_words(input.frequent_message)))),
        drift(message_vectors(precompute_message(message_words(input.drift_message)))) {}

  [[gnu::always_inline]] inline Digests hash(size_t first, Work& work) const {
    U32x8 words = block_time_words(input.time_words, first, input.count);
    opaque_here(words);
    Digests digests;
    if constexpr (kHashed == Hashed::kPair) {
      const MessageVectors* const messages[2] = {&frequent, &drift};
      hash_rolled(messages, words, digests.h0, digests.h1, work);
    } else {
      const MessageVectors* const messages[1] = {kHashed == Hashed::kDrift ? &drift : &frequent};
      hash_rolled(messages, words, digests.h0, digests.h1, work);
    }
    return digests;
  }

  [[gnu::always_inline]] inline void start(const Digests& digests, size_t first, Work& work) const {
    for (size_t p = 0; p < kMessages; ++p) {
      U64x4 seeds[2];
      seeds_of(digests.h0[p], digests.h1[p], seeds[0], seeds[1]);
      std::memcpy(&work.states[kLanes * p], seeds, sizeof seeds);
    }
    if constexpr (kHashed == Hashed::kDrift) {
      work.give_frequent(input.frequent + first, smaller(kLanes, input.count - first));
    }
  }
};

}  // namespace

// Its blocks of message pairs cost less than two one-message runs, so the
// split pays only once fewer than half the date-times still matter.
const KernelEntry kAvx2Entry = pipelined_entry<EightLaneBlocks>(
    "avx2", cpu_runs_avx2, DriftHashing::kAdaptive, 0.5, nullptr, tags_entry<TagsFourByFour>);

}  // namespace tidlist::kernels::internal
