// The plain variant: one date-time a block in ordinary integer arithmetic, on
// the pipeline of the vector kernels, whose overlap of one block's rounds with
// the integer work of the block before pays on one lane too
// (boot_kernel_bench); in WebAssembly one date-time at a time. Every machine
// runs it.
#include "src/kernels/boot_kernel_block_work.h"
#include "src/kernels/boot_kernel_entry.h"
#include "src/kernels/boot_kernel_match.h"
#include "src/kernels/boot_kernel_offset.h"
#include "src/kernels/boot_kernel_pipeline.h"
#include "src/kernels/boot_kernel_sha1.h"
#include "src/kernels/boot_kernel_time_rows.h"

namespace tidlist::kernels::internal {
namespace {

#if defined(__wasm__)
// WebAssembly: one date-time at a time, which its runtimes run faster than
// the pipeline's interleaved work of one lane (bench/web_walk_bench.mjs).
uint64_t boot_state_of_digest(uint32_t h0, uint32_t h1) {
  const uint64_t seed = (static_cast<uint64_t>(byte_swap_lanes(h1)) << 32) | byte_swap_lanes(h0);
  return boot_offset_state(seed);
}

// The state after the boot offset of one message with time word `time_word`.
uint64_t boot_state_of(const PassPrecompute& pass, uint32_t time_word) {
  uint32_t h0, h1;
  sha1_tail(pass, time_word, h0, h1);
  return boot_state_of_digest(h0, h1);
}

// The same with the schedule from `cursor`, which has sought `time_word`.
uint64_t boot_state_of(const PassPrecompute& pass, const TimeRowCursor& cursor,
                       uint32_t time_word) {
  Sha1Tail<uint32_t, 1, true> tail{{&pass}, {}, {}, {},
                                   {},      {}, {}, {{cursor.base()}, cursor.row()}};
  uint32_t h0, h1;
  tail.run(time_word, &h0, &h1);
  return boot_state_of_digest(h0, h1);
}

// Calls state_of(i, state) with the state of `pass` for every time word, by rows
// where the words step through one byte.
template <typename StateOf>
[[gnu::always_inline]] inline void for_each_state(const PassPrecompute& pass,
                                                  const uint32_t* time_words, size_t count,
                                                  StateOf&& state_of) {
  const TimeByteWalk walk = time_byte_walk(time_words, count);
  if (!walk.use_rows) {
    for (size_t i = 0; i < count; ++i) state_of(i, boot_state_of(pass, time_words[i]));
    return;
  }
  TimeRowCursor cursor(pass, walk.shift);
  for (size_t i = 0; i < count; ++i) {
    cursor.seek(time_words[i]);
    state_of(i, boot_state_of(pass, cursor, time_words[i]));
  }
}

void boot_match_portable(const DayMessages& day, const uint32_t* time_words, size_t count,
                         unsigned no_count_limit, uint16_t* masks, uint64_t* frequent_out) {
  const PassPrecompute drift = precompute_pass(message_words(day.drift));
  const PassPrecompute frequent = precompute_pass(message_words(day.frequent));
  with_no_count_limit(no_count_limit, [&]<unsigned Limit>() {
    for (size_t i = 0; i < count; ++i) {
      const uint64_t frequent_state = boot_state_of(frequent, time_words[i]);
      frequent_out[i] = frequent_state;
      // Equal states draw equal TIDs at every No count.
      masks[i] = day.same_timer0 ? full_mask(Limit)
                                 : static_cast<uint16_t>(match_mask<Limit>(
                                       boot_state_of(drift, time_words[i]), frequent_state));
    }
  });
}

void frequent_states_portable(const DayMessages& day, const uint32_t* time_words, size_t count,
                              uint64_t* frequent_out) {
  const PassPrecompute frequent = precompute_pass(message_words(day.frequent));
  for_each_state(frequent, time_words, count,
                 [&](size_t i, uint64_t state) { frequent_out[i] = state; });
}

void drift_match_portable(const DayMessages& day, const uint32_t* time_words,
                          const uint64_t* frequent, size_t count, unsigned no_count_limit,
                          uint16_t* masks) {
  const PassPrecompute drift = precompute_pass(message_words(day.drift));
  with_no_count_limit(no_count_limit, [&]<unsigned Limit>() {
    for_each_state(drift, time_words, count, [&](size_t i, uint64_t state) {
      masks[i] = static_cast<uint16_t>(match_mask<Limit>(state, frequent[i]));
    });
  });
}

#else
// Blocks of one date-time for the pipeline: the rounds of one block run
// while the integer work of the one before takes its steps between them.
// Walks that step one byte of the time word read the schedule from rows.
template <Hashed kHashed, MatchCounts kMatch>
struct OneLaneBlocks {
  static constexpr size_t kDateTimes = 1;
  static constexpr size_t kPasses = kHashed == Hashed::kPair ? 2 : 1;
  using Work = BlockWork<ScalarLanes, 1, kHashed, kMatch>;
  struct Digests {
    uint32_t h0[kPasses], h1[kPasses];
  };

  BlockInput input;
  PassPrecompute frequent, drift;
  TimeByteWalk walk;
  mutable TimeRowCursor cursor;

  explicit OneLaneBlocks(const BlockInput& input)
      : input(input),
        frequent(precompute_pass(message_words(input.day.frequent))),
        drift(precompute_pass(message_words(input.day.drift))),
        walk(kPasses == 1 ? time_byte_walk(input.time_words, input.count)
                          : TimeByteWalk{kSecondShift, false}),
        cursor(kHashed == Hashed::kDrift ? drift : frequent, walk.shift) {}

  [[gnu::always_inline]] inline Digests hash(size_t first, Work& work) const {
    Digests digests;
    const uint32_t word = input.time_words[first];
    if constexpr (kPasses == 2) {
      Sha1Tail<uint32_t, 2> tail{{&frequent, &drift}, {}, {}, {}, {}, {}, {}};
      tail.run(word, digests.h0, digests.h1, work);
    } else {
      const PassPrecompute* pass = kHashed == Hashed::kDrift ? &drift : &frequent;
      if (walk.use_rows) {
        cursor.seek(word);
        Sha1Tail<uint32_t, 1, true> tail{{pass}, {}, {}, {},
                                         {},     {}, {}, {{cursor.base()}, cursor.row()}};
        tail.run(word, digests.h0, digests.h1, work);
      } else {
        Sha1Tail<uint32_t, 1> tail{{pass}, {}, {}, {}, {}, {}, {}};
        tail.run(word, digests.h0, digests.h1, work);
      }
    }
    return digests;
  }

  [[gnu::always_inline]] inline void start(const Digests& digests, size_t first, Work& work) const {
    for (size_t p = 0; p < kPasses; ++p) {
      work.states[p] = (static_cast<uint64_t>(byte_swap_lanes(digests.h1[p])) << 32) |
                       byte_swap_lanes(digests.h0[p]);
    }
    if constexpr (kHashed == Hashed::kDrift) work.give_frequent(input.frequent + first, 1);
  }
};

#endif

}  // namespace

// One message costs it far less than a message pair, so hashing only the
// drift messages still needed pays from the first batch on.
#if defined(__wasm__)
const KernelEntry kPortableEntry = {.name = "portable",
                                    .supported = [] { return true; },
                                    .drift_hashing = DriftHashing::kAdaptive,
                                    .split_below = 2,
                                    .boot_match = boot_match_portable,
                                    .frequent_states = frequent_states_portable,
                                    .drift_match = drift_match_portable};
#else
const KernelEntry kPortableEntry = pipelined_entry<OneLaneBlocks>(
    "portable", [] { return true; }, DriftHashing::kAdaptive, 2);
#endif

}  // namespace tidlist::kernels::internal
