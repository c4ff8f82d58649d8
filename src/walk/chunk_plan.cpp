/*
 * Cuts a walk into chunk bounds, then caps the threads at the chunk count.
 */
#include "src/walk/chunk_plan.h"

#include <algorithm>

namespace tidlist::walk {

ChunkPlan::ChunkPlan(uint64_t date_times, unsigned threads, uint64_t chunk_size) {
  const uint64_t wanted_threads = std::max(1u, threads);
  uint64_t begin = 0;
  for (uint64_t k = 0; begin < date_times; ++k) {
    begins_.push_back(begin);
    const uint64_t left = date_times - begin;
    uint64_t size = chunk_size;
    if (size == 0) {
      // With 8 threads and 800000 positions left, a later chunk takes 800000 / 16 = 50000.
      size = k < kSmallChunkCount
                 ? kSmallChunkSize
                 : std::clamp(left / (2 * wanted_threads), kSmallChunkSize, kLargeChunkSize);
    }
    begin += std::min(left, size);
  }
  // For an empty walk this is the only bound, 0: no chunks, one thread.
  begins_.push_back(date_times);
  threads_ = static_cast<unsigned>(
      std::min<uint64_t>(wanted_threads, std::max<uint64_t>(chunk_count(), 1)));
}

}  // namespace tidlist::walk
