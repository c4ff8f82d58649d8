// The portable variant: SHA-1 of four messages side by side in GCC vectors
// of 128 bits (SSE2 on every x86-64 CPU, the target's own vectors or plain
// words elsewhere), and the LCG part in ordinary 64-bit integer arithmetic,
// which the integer units run beside the vector rounds; each block's boot
// offsets and match test run between the next block's rounds. The frequent
// message alone hashes two vectors of date-times at once, whose rounds
// overlap; the drift message alone reads the time word's part of the
// schedule from lane rows where its lanes step by one. Every native build
// has it; the web build has wasm_scalar.cpp in its place.
#include "src/kernels/generic/block_work.h"
#include "src/kernels/generic/vector_blocks.h"
#include "src/kernels/pipelined_entry.h"

namespace tidlist::kernels::internal {
namespace {

using U32x4 = uint32_t __attribute__((vector_size(16)));

template <Hashed kHashed, MatchCounts kMatch>
using FourLaneBlocks =
    VectorBlocks<U32x4, ScalarLanes, kHashed, kMatch, LaneRowUse::kSingleMessages,
                 kHashed == Hashed::kFrequent ? 2 : 1>;

}  // namespace

// A frequent run and a drift run of all date-times cost it about one and a
// half message pairs, so hashing only the drift messages still needed pays
// once fewer than about 0.3 of the date-times need them.
const KernelEntry kPortableEntry = pipelined_entry<FourLaneBlocks>(
    "portable", [] { return true; }, DriftHashing::kAdaptive, 0.3);

}  // namespace tidlist::kernels::internal
