// Where a walk reports how far it has got: after the date-times it visits,
// the found count, and at its end the final one. The front end decides what
// the user sees of it (src/console/progress_display.h); the walk only counts.
#ifndef TIDLIST_WALK_PROGRESS_SINK_H_
#define TIDLIST_WALK_PROGRESS_SINK_H_

#include <cstdint>
#include <type_traits>

namespace tidlist {

// A reference to any receiver with after_date_times(uint64_t, uint32_t) and
// finish(uint32_t), called through two plain function pointers (no virtual
// operations, no allocation). The receiver must outlive the sink. Not
// thread-safe: one thread at a time makes the calls.
class ProgressSink {
 public:
  template <typename Receiver>
  requires(!std::is_same_v<std::remove_cv_t<Receiver>, ProgressSink>) explicit ProgressSink(
      Receiver& receiver)
      : receiver_(&receiver),
        after_date_times_([](void* to, uint64_t count, uint32_t found_count) {
          static_cast<Receiver*>(to)->after_date_times(count, found_count);
        }),
        finish_([](void* to, uint32_t found_count) {
          static_cast<Receiver*>(to)->finish(found_count);
        }) {}

  // `count` consecutive date-times were visited and after each of them the
  // found count was `found_count` (< 65536).
  void after_date_times(uint64_t count, uint32_t found_count) {
    after_date_times_(receiver_, count, found_count);
  }

  // One date-time visited; the found count after it.
  void after_date_time(uint32_t found_count) { after_date_times(1, found_count); }

  // The walk is over with `found_count` TIDs settled.
  void finish(uint32_t found_count) { finish_(receiver_, found_count); }

 private:
  void* receiver_;
  void (*after_date_times_)(void*, uint64_t, uint32_t);
  void (*finish_)(void*, uint32_t);
};

}  // namespace tidlist

#endif  // TIDLIST_WALK_PROGRESS_SINK_H_
