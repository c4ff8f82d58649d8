// The SHA-NI variant: the CPU's SHA-1 round and schedule instructions, with
// several independent messages interleaved so that their latencies overlap.
// The LCG part runs in scalar 64-bit multiplies on the integer units, in
// parallel with the vector units doing the rounds. The round instructions
// have only legacy SSE encodings, which stall while a 256-bit register's upper
// half holds data, so no AVX2 rounds run beside them; SSE rounds beside them
// gain nothing, both sharing the vector pipes (boot_kernel_bench).
#include <immintrin.h>

#include "src/kernels/generic/block_work.h"
#include "src/kernels/generic/sha1.h"
#include "src/kernels/pipelined_entry.h"

namespace tidlist::kernels::internal {
namespace {

// Messages hashed side by side, in blocks of message pairs (two date-times)
// and of single messages (one date-time each): enough to hide the latency of the round
// instructions without running out of registers; more spill, fewer leave the
// latency bare (boot_kernel_bench).
constexpr size_t kPairMessages = 4;
constexpr size_t kSingleMessages = 4;

// One message's day part in the layout of the round instructions: a word group
// holds W[4g] in lane 3 down to W[4g+3] in lane 0, and ABCD holds a in lane 3.
struct ShaNiMessage {
  __m128i abcd;        // a..d before round 8
  __m128i e;           // e before round 8, in lane 3
  __m128i groups[4];   // W0..W15 with W9 = 0
  __m128i schedule01;  // sha1msg1 of groups 0 and 1, which never change
};

ShaNiMessage prepare_message(const MessageWords& message) {
  const uint32_t* words = message.at;
  uint32_t a = kSha1Initial[0], b = kSha1Initial[1], c = kSha1Initial[2], d = kSha1Initial[3],
           e = kSha1Initial[4];
  for (size_t t = 0; t < 8; ++t) {
    const uint32_t next = rotl<5>(a) + (d ^ (b & (c ^ d))) + e + kSha1RoundConstants[0] + words[t];
    e = d;
    d = c;
    c = rotl<30>(b);
    b = a;
    a = next;
  }
  ShaNiMessage prepared;
  prepared.abcd = _mm_set_epi32(static_cast<int>(a), static_cast<int>(b), static_cast<int>(c),
                                static_cast<int>(d));
  prepared.e = _mm_set_epi32(static_cast<int>(e), 0, 0, 0);
  for (size_t g = 0; g < 4; ++g) {
    const auto word = [&](size_t t) { return static_cast<int>(t == kTimeWord ? 0 : words[t]); };
    prepared.groups[g] =
        _mm_set_epi32(word(4 * g), word(4 * g + 1), word(4 * g + 2), word(4 * g + 3));
  }
  prepared.schedule01 = _mm_sha1msg1_epu32(prepared.groups[0], prepared.groups[1]);
  return prepared;
}

// Schedule groups 4..19 (words 16..79) of a message that is zero but for
// word 5, which holds the two messages' difference.
void timer0_difference_schedule(const MessageWords& frequent, const MessageWords& drift,
                                __m128i groups[16]) {
  uint32_t w[80] = {};
  for (size_t t = 0; t < 16; ++t) w[t] = drift.at[t] ^ frequent.at[t];
  w[kTimeWord] = 0;  // the same in both
  extend_schedule(w);
  for (size_t g = 0; g < 16; ++g) {
    const uint32_t* four = w + 4 * (g + 4);
    groups[g] = _mm_set_epi32(static_cast<int>(four[0]), static_cast<int>(four[1]),
                              static_cast<int>(four[2]), static_cast<int>(four[3]));
  }
}

// Digest words H0 and H1 of kMessages messages, interleaved group by group.
// After round group 2 + k, side.step<k>() runs (for k below Side::kSteps),
// so the integer units can do another block's boot offsets meanwhile.
template <bool kPair, size_t kMessages>
struct ShaNiTail {
  // For message pairs, message n + kMessages / 2 is message n with the other
  // Timer0 value: word 5 differs, and the schedule being linear in the words,
  // its words are message n's XOR those of the difference alone, a constant.
  static constexpr size_t kScheduled = kPair ? kMessages / 2 : kMessages;
  __m128i abcd[kMessages], previous[kMessages], e[kMessages], groups[kScheduled][4];
  const __m128i* timer0_difference;  // schedule groups 4..19 of the word-5 difference

  // Rounds 4G..4G+3 of every message; also extends the schedule for group G + 1.
  template <size_t G>
  [[gnu::always_inline]] inline void group() {
    for (size_t n = 0; n < kMessages; ++n) {
      if constexpr (G > 2) {
        if (n < kScheduled) {
          e[n] = _mm_sha1nexte_epu32(previous[n], groups[n][G % 4]);
        } else if constexpr (G == 3) {
          e[n] = _mm_sha1nexte_epu32(previous[n], groups[n - kScheduled][G % 4]);
        } else {
          e[n] = _mm_sha1nexte_epu32(previous[n],
                                     _mm_xor_si128(groups[n - kScheduled][G % 4],
                                                   _mm_load_si128(timer0_difference + (G - 4))));
        }
      }
      previous[n] = abcd[n];
      abcd[n] = _mm_sha1rnds4_epu32(abcd[n], e[n], G / 5);
      if (n >= kScheduled) continue;
      if constexpr (G + 1 >= 4 && G + 1 < 20) {
        constexpr size_t h = G + 1;
        __m128i* ring = groups[n];
        if constexpr (h > 4) ring[h % 4] = _mm_sha1msg1_epu32(ring[h % 4], ring[(h + 1) % 4]);
        ring[h % 4] =
            _mm_sha1msg2_epu32(_mm_xor_si128(ring[h % 4], ring[(h + 2) % 4]), ring[(h + 3) % 4]);
      }
    }
  }

  template <typename Side, size_t... G>
  [[gnu::always_inline]] inline void groups_from_2(Side& side, std::index_sequence<G...>) {
    (
        [&]() __attribute__((always_inline)) {
          group<G + 2>();
          if constexpr (G < Side::kSteps) side.template step<G>();
        }(),
        ...);
  }

  template <typename Side>
  [[gnu::always_inline]] inline void run(const ShaNiMessage* const messages[kMessages],
                                         const uint32_t time_words[kMessages],
                                         uint64_t seeds[kMessages], Side& side) {
    for (size_t n = 0; n < kMessages; ++n) {
      const ShaNiMessage& message = *messages[n];
      abcd[n] = message.abcd;
      const __m128i group2 =
          _mm_insert_epi32(message.groups[2], static_cast<int>(time_words[n]), 2);
      e[n] = _mm_add_epi32(group2, message.e);
      if (n >= kScheduled) continue;
      groups[n][0] = message.schedule01;  // only ever read as sha1msg1 of groups 0 and 1
      groups[n][1] = message.groups[1];
      groups[n][2] = group2;
      groups[n][3] = message.groups[3];
    }
    groups_from_2(side, std::make_index_sequence<18>{});
    // H0 = a + initial (lane 3) and H1 = b + initial (lane 2), each byte-swapped
    // by one shuffle that also puts H0 in the low half of the seed.
    const __m128i initial =
        _mm_set_epi32(static_cast<int>(kSha1Initial[0]), static_cast<int>(kSha1Initial[1]), 0, 0);
    const __m128i to_seed =
        _mm_set_epi8(-1, -1, -1, -1, -1, -1, -1, -1, 8, 9, 10, 11, 12, 13, 14, 15);
    for (size_t n = 0; n < kMessages; ++n) {
      seeds[n] = static_cast<uint64_t>(
          _mm_cvtsi128_si64(_mm_shuffle_epi8(_mm_add_epi32(abcd[n], initial), to_seed)));
    }
  }
};

// Blocks of kMessages messages for the pipeline: a block of message pairs is
// two date-times (frequent messages, then drift ones), a block of single
// messages four date-times.
template <Hashed kHashed, MatchCounts kMatch>
struct ShaNiBlocks {
  static constexpr bool kPair = kHashed == Hashed::kPair;
  static constexpr size_t kMessages = kPair ? kPairMessages : kSingleMessages;
  static constexpr size_t kDateTimes = kPair ? kMessages / 2 : kMessages;
  using Work = BlockWork<ScalarLanes, kDateTimes, kHashed, kMatch>;
  static_assert(Work::kSteps <= 18, "every step must fit behind a round group");
  struct Digests {
    uint64_t seeds[kMessages];
  };

  BlockInput input;
  ShaNiMessage drift, frequent;
  alignas(16) __m128i timer0_difference[16];

  explicit ShaNiBlocks(const BlockInput& input)
      : input(input),
        drift(prepare_message(message_words(input.drift_message))),
        frequent(prepare_message(message_words(input.frequent_message))) {
    timer0_difference_schedule(message_words(input.frequent_message),
                               message_words(input.drift_message), timer0_difference);
  }

  [[gnu::always_inline]] inline Digests hash(size_t first, Work& work) const {
    const ShaNiMessage* messages[kMessages];
    uint32_t words[kMessages] = {};
    for (size_t n = 0; n < kMessages; ++n) {
      if constexpr (kPair) {
        messages[n] = n < kDateTimes ? &frequent : &drift;
      } else {
        messages[n] = kHashed == Hashed::kDrift ? &drift : &frequent;
      }
      const size_t index = first + n % kDateTimes;
      words[n] = index < input.count ? input.time_words[index] : 0;
    }
    Digests digests;
    ShaNiTail<kPair, kMessages> tail;
    tail.timer0_difference = timer0_difference;
    tail.run(messages, words, digests.seeds, work);
    return digests;
  }

  [[gnu::always_inline]] inline void start(const Digests& digests, size_t first, Work& work) const {
    copy_items(digests.seeds, kMessages, work.states);
    if constexpr (kHashed == Hashed::kDrift) {
      work.give_frequent(input.frequent + first, smaller(kDateTimes, input.count - first));
    }
  }
};

// The test of a few tags in AVX2's vectors where this CPU runs them: a state
// at a time in the integer units it took longer than hashing the messages
// (boot_kernel_bench). Not in AVX-512's: with that code between the round
// instructions the long job took twice the processor time (whole_run_bench).
// AVX2's code clears the registers' upper halves before it returns, so the
// round instructions after it do not stall.
size_t tags_in_avx2_vectors(const uint64_t* states, size_t count, unsigned no_count_limit,
                            const uint16_t* tags, size_t tag_count, uint32_t* picked) {
  if (cpu_runs_avx2()) {
    return kAvx2Entry.date_times_with_tags(states, count, no_count_limit, tags, tag_count, picked);
  }
  return tags_entry<TagsOneByOne>(states, count, no_count_limit, tags, tag_count, picked);
}

}  // namespace

// A message pair shares its schedule, so the split pays only below its
// break-even.
const KernelEntry kShaNiEntry = pipelined_entry<ShaNiBlocks>(
    "sha-ni", cpu_runs_sha_ni, DriftHashing::kAdaptive, 0.45, nullptr, tags_in_avx2_vectors);

}  // namespace tidlist::kernels::internal
