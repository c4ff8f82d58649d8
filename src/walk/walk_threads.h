// The threads of a multi-core walk, for any use of the walk core
// (walk_core.h): the calling thread and the threads started beside it, each
// running its part, and a gate at which they wait for one another when how
// many run is known only once every start has been tried.
//
// A thread that cannot be started is left out: the parts that run take its
// work. No C++20 atomic waits (std::latch and the like), which hang under
// Wine: threads wait on a mutex and a condition variable.
#ifndef TIDLIST_WALK_WALK_THREADS_H_
#define TIDLIST_WALK_WALK_THREADS_H_

#include <condition_variable>
#include <functional>
#include <mutex>

#include "src/walk/walk_options.h"

namespace tidlist::walk {

// One participant's place among all of them.
struct Share {
  unsigned index;
  unsigned count;
};

// Lets the threads of a walk wait until all of them have arrived, when how
// many there are is known only once every start has been tried.
class ArrivalGate {
 public:
  // `count` participants will arrive.
  void expect(unsigned count);

  // Waits until every expected participant has arrived; returns this one's
  // place in the order of arrival.
  Share arrive_and_wait();

 private:
  std::mutex mutex_;
  std::condition_variable all_arrived_;
  unsigned expected_ = 0;  // 0 until expect()
  unsigned arrived_ = 0;
};

// The number of CPUs this process may run on (its affinity mask), at least 1.
unsigned usable_cpus();

// Runs body(1) .. body(planned - 1) on threads started through `start_thread`
// (empty: std::jthread), leaving out those that cannot be started, tells
// `gate` how many parts run, then runs body(0) on the calling thread. Returns
// once every part has returned: the number of parts that ran, the calling
// thread's among them.
unsigned run_parts(unsigned planned, const ThreadStarter& start_thread, ArrivalGate& gate,
                   const std::function<void(unsigned part)>& body);

}  // namespace tidlist::walk

#endif  // TIDLIST_WALK_WALK_THREADS_H_
