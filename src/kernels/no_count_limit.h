// The No-count limit as a template argument: the kernels and the walk unroll
// their loops over the No counts 0..limit, so a run-time limit picks one of
// ten instantiations once per call.
#ifndef TIDLIST_KERNELS_NO_COUNT_LIMIT_H_
#define TIDLIST_KERNELS_NO_COUNT_LIMIT_H_

namespace tidlist::kernels {

// Calls body.template operator()<Limit>() with Limit = no_count_limit, or 9
// for a larger one. Instantiated with a variant file's own lambdas, so every
// instantiation keeps that file's linkage (see boot_kernel_lanes.h).
template <typename Body>
[[gnu::always_inline]] inline void with_no_count_limit(unsigned no_count_limit, Body&& body) {
  switch (no_count_limit) {
    case 0:
      return body.template operator()<0>();
    case 1:
      return body.template operator()<1>();
    case 2:
      return body.template operator()<2>();
    case 3:
      return body.template operator()<3>();
    case 4:
      return body.template operator()<4>();
    case 5:
      return body.template operator()<5>();
    case 6:
      return body.template operator()<6>();
    case 7:
      return body.template operator()<7>();
    case 8:
      return body.template operator()<8>();
    default:
      return body.template operator()<9>();
  }
}

}  // namespace tidlist::kernels

#endif  // TIDLIST_KERNELS_NO_COUNT_LIMIT_H_
