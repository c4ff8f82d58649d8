// A barrier at which test threads meet before they race, so that they run
// the racing part at the same moment. Those that arrive early spin (yielding)
// instead of sleeping: a thread woken from a sleep would start late, after the
// others had done their part alone.
#ifndef TIDLIST_TESTS_SUPPORT_SPIN_BARRIER_H_
#define TIDLIST_TESTS_SUPPORT_SPIN_BARRIER_H_

#include <atomic>
#include <cstdint>
#include <thread>

namespace tidlist::test_support {

class SpinBarrier {
 public:
  explicit SpinBarrier(unsigned threads) : threads_(threads) {}

  // Returns once all `threads` have arrived; reusable at once for the next meeting.
  void arrive_and_wait() {
    const uint64_t generation = generation_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == threads_) {
      arrived_.store(0, std::memory_order_relaxed);
      generation_.store(generation + 1, std::memory_order_release);
      return;
    }
    while (generation_.load(std::memory_order_acquire) == generation) std::this_thread::yield();
  }

 private:
  const unsigned threads_;
  std::atomic<unsigned> arrived_{0};
  std::atomic<uint64_t> generation_{0};
};

}  // namespace tidlist::test_support

#endif  // TIDLIST_TESTS_SUPPORT_SPIN_BARRIER_H_
