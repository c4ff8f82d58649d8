// Where the walk handles a failed allocation itself: a thread whose start
// runs out of memory is left out, as one the system cannot start (fast_walk.h).
// The program's handler of failed allocations (end_on_allocation_failure in
// src/console/front_end.h) throws std::bad_alloc within such a scope and ends
// the tool outside one.
#ifndef TIDLIST_WALK_ALLOCATION_SCOPE_H_
#define TIDLIST_WALK_ALLOCATION_SCOPE_H_

namespace tidlist::walk {

inline thread_local unsigned handled_allocation_depth = 0;

// Marks the calling thread's allocations, for the object's life, as ones
// whose failure the code around catches as std::bad_alloc.
class AllocationFailureHandled {
 public:
  AllocationFailureHandled() { ++handled_allocation_depth; }
  ~AllocationFailureHandled() { --handled_allocation_depth; }
  AllocationFailureHandled(const AllocationFailureHandled&) = delete;
  AllocationFailureHandled& operator=(const AllocationFailureHandled&) = delete;
};

// Whether the calling thread is within an AllocationFailureHandled.
inline bool allocation_failure_handled() { return handled_allocation_depth > 0; }

}  // namespace tidlist::walk

#endif  // TIDLIST_WALK_ALLOCATION_SCOPE_H_
