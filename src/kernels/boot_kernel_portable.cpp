// The plain variant: one date-time a block in ordinary integer arithmetic, on
// the pipeline of the vector kernels, whose overlap of one block's rounds with
// the integer work of the block before pays on one lane too
// (boot_kernel_bench). Every machine runs it.
#include "src/kernels/boot_kernel_block_work.h"
#include "src/kernels/boot_kernel_entry.h"
#include "src/kernels/boot_kernel_match.h"
#include "src/kernels/boot_kernel_offset.h"
#include "src/kernels/boot_kernel_pipeline.h"
#include "src/kernels/boot_kernel_sha1.h"
#include "src/kernels/boot_kernel_time_rows.h"

namespace tidlist::kernels::internal {
namespace {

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

}  // namespace

// One message costs it far less than a message pair, so hashing only the
// drift messages still needed pays from the first batch on.
const KernelEntry kPortableEntry = pipelined_entry<OneLaneBlocks>(
    "portable", [] { return true; }, DriftHashing::kAdaptive, 2);

}  // namespace tidlist::kernels::internal
