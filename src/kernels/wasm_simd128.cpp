// The WebAssembly SIMD variant: SHA-1 of four messages side by side in
// 128-bit vectors, and the LCG part in scalar 64-bit multiplies without
// branches, which the runtimes make single instructions where i64x2.mul
// becomes several (bench/web_walk_bench.mjs); each block's boot
// offsets and match test run between the next block's rounds. Blocks of one
// message whose lanes step through neighbouring seconds (or minutes) read the
// time word's part of the schedule from lane rows. Built only
// into an engine compiled with -msimd128 (the web build), where every runtime
// that loads the engine runs it.
#include "src/kernels/generic/block_work.h"
#include "src/kernels/generic/vector_blocks.h"
#include "src/kernels/pipelined_entry.h"

namespace tidlist::kernels::internal {
namespace {

using U32x4 = uint32_t __attribute__((vector_size(16)));
using U64x2 = uint64_t __attribute__((vector_size(16)));

template <Hashed kHashed, MatchCounts kMatch>
using FourLaneBlocks =
    VectorBlocks<U32x4, BranchFreeScalarLanes, kHashed, kMatch, LaneRowUse::kSingleMessages>;

bool runs_everywhere() { return true; }

}  // namespace

// Blocks of one message read lane rows and blocks of a message pair do not,
// so a frequent run and a drift run of the same date-times cost it no more
// than a run of the pair: it splits every batch (the one-engine walk of the
// page, bench/web_walk_bench.mjs).
const KernelEntry kWasmSimd128Entry =
    pipelined_entry<FourLaneBlocks>("wasm-simd128", runs_everywhere, DriftHashing::kAdaptive, 2);

}  // namespace tidlist::kernels::internal
