// The portable variant: one date-time a block in ordinary integer arithmetic,
// on the pipeline of the vector kernels, whose overlap of one block's rounds
// with the integer work of the block before pays on one lane too
// (boot_kernel_bench). Every native build has it; the web build has
// wasm_scalar.cpp in its place.
#include "src/kernels/generic/block_work.h"
#include "src/kernels/generic/match.h"
#include "src/kernels/generic/offset.h"
#include "src/kernels/generic/sha1.h"
#include "src/kernels/generic/time_rows.h"
#include "src/kernels/pipelined_entry.h"

namespace tidlist::kernels::internal {
namespace {

// Blocks of one date-time for the pipeline: the rounds of one block run
// while the integer work of the one before takes its steps between them.
// Runs that step one byte of the time word read the schedule from rows.
template <Hashed kHashed, MatchCounts kMatch>
struct OneLaneBlocks {
  static constexpr size_t kDateTimes = 1;
  static constexpr size_t kMessages = kHashed == Hashed::kPair ? 2 : 1;
  using Work = BlockWork<ScalarLanes, 1, kHashed, kMatch>;
  struct Digests {
    uint32_t h0[kMessages], h1[kMessages];
  };

  BlockInput input;
  MessagePrecompute frequent, drift;
  TimeByteSteps steps;
  mutable TimeRowCursor cursor;

  explicit OneLaneBlocks(const BlockInput& input)
      : input(input),
        frequent(precompute_message(message_words(input.frequent_message))),
        drift(precompute_message(message_words(input.drift_message))),
        steps(kMessages == 1 ? time_byte_steps(input.time_words, input.count)
                             : TimeByteSteps{kSecondShift, false}),
        cursor(kHashed == Hashed::kDrift ? drift : frequent, steps.shift) {}

  [[gnu::always_inline]] inline Digests hash(size_t first, Work& work) const {
    Digests digests;
    const uint32_t word = input.time_words[first];
    if constexpr (kMessages == 2) {
      auto tail = Sha1Tail<uint32_t, 2>::of(&frequent, &drift);
      tail.run(word, digests.h0, digests.h1, work);
    } else {
      const MessagePrecompute* message = kHashed == Hashed::kDrift ? &drift : &frequent;
      if (steps.use_rows) {
        cursor.seek(word);
        auto tail = Sha1Tail<uint32_t, 1, true>::from_rows(message, cursor.base(), cursor.row());
        tail.run(word, digests.h0, digests.h1, work);
      } else {
        auto tail = Sha1Tail<uint32_t>::of(message);
        tail.run(word, digests.h0, digests.h1, work);
      }
    }
    return digests;
  }

  [[gnu::always_inline]] inline void start(const Digests& digests, size_t first, Work& work) const {
    for (size_t p = 0; p < kMessages; ++p) {
      work.states[p] = (static_cast<uint64_t>(byte_swap_lanes(digests.h1[p])) << 32) |
                       byte_swap_lanes(digests.h0[p]);
    }
    if constexpr (kHashed == Hashed::kDrift) work.give_frequent(input.frequent + first, 1);
  }
};

}  // namespace

// One message costs it far less than a message pair, so hashing only the
// drift messages still needed pays from the first batch on, and a search
// takes its two states of a date-time from two runs of one message.
const KernelEntry kPortableEntry = pipelined_entry<OneLaneBlocks>(
    "portable", [] { return true; }, DriftHashing::kAdaptive, 2, nullptr, keys_entry<KeysOneByOne>,
    pipelined_pair_states_apart<OneLaneBlocks>);

}  // namespace tidlist::kernels::internal
