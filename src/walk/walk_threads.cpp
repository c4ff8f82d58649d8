/*
 * Starts the parts of a walk and lets them wait for one another. run_parts() tries every start
 * first, then gives the gate the number that succeeded and only then runs part 0 itself, so parts
 * already waiting at the gate learn the final count there.
 */
#include "src/walk/walk_threads.h"

#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "src/platform/processors.h"
#include "src/walk/allocation_scope.h"

namespace tidlist::walk {

void ArrivalGate::expect(unsigned count) {
  std::lock_guard lock(mutex_);
  expected_ = count;
  // The expected threads may all be waiting already; no later arrival would then wake them, so
  // this call must.
  if (arrived_ >= expected_) all_arrived_.notify_all();
}

Share ArrivalGate::arrive_and_wait() {
  std::unique_lock lock(mutex_);
  // Arrival order, not the part number: if part 2 of 4 fails to start, parts 0, 1 and 3 still get
  // indexes 0 to 2 without a gap.
  const unsigned index = arrived_++;
  if (expected_ != 0 && arrived_ >= expected_) {
    all_arrived_.notify_all();
  } else {
    all_arrived_.wait(lock, [&] { return expected_ != 0 && arrived_ >= expected_; });
  }
  return {index, expected_};
}

unsigned usable_cpus() { return usable_processor_count(); }

unsigned run_parts(unsigned planned, const ThreadStarter& start_thread, ArrivalGate& gate,
                   const std::function<void(unsigned part)>& body) {
  std::vector<Thread> threads;
  threads.reserve(planned > 0 ? planned - 1 : 0);
  for (unsigned part = 1; part < planned; ++part) {
    try {
      const AllocationFailureHandled handled;
      std::function<void()> run_part = [&body, part] { body(part); };
      Thread thread =
          start_thread ? start_thread(std::move(run_part)) : Thread(std::move(run_part));
      if (thread.joinable()) threads.push_back(std::move(thread));
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
  }
  const unsigned running = static_cast<unsigned>(threads.size()) + 1;
  gate.expect(running);
  body(0);
  threads.clear();  // joins them
  return running;
}

}  // namespace tidlist::walk
