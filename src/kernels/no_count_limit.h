// The No-count limit as a template argument: the kernels and the walk unroll
// their loops over the No counts 0..limit, so a run-time limit picks one of
// ten instantiations once per call.
#ifndef TIDLIST_KERNELS_NO_COUNT_LIMIT_H_
#define TIDLIST_KERNELS_NO_COUNT_LIMIT_H_

#include <utility>

#include "src/boot/boot_message.h"

namespace tidlist::kernels {

// Calls body.template operator()<Limit>() with Limit = no_count_limit, or
// kMaxNoCount for a larger one. Instantiated with a variant file's own lambdas, so every
// instantiation keeps that file's linkage (see generic/lanes.h).
template <typename Body>
[[gnu::always_inline]] inline void with_no_count_limit(unsigned no_count_limit, Body&& body) {
  const unsigned limit = no_count_limit < kMaxNoCount ? no_count_limit : kMaxNoCount;
  [&]<unsigned... Limit>(std::integer_sequence<unsigned, Limit...>) __attribute__((always_inline)) {
    // Once a kernel call: a chain of compares costs nothing beside the work.
    (void)((limit == Limit && (body.template operator()<Limit>(), true)) || ...);
  }
  (std::make_integer_sequence<unsigned, kMaxNoCount + 1>{});
}

}  // namespace tidlist::kernels

#endif  // TIDLIST_KERNELS_NO_COUNT_LIMIT_H_
