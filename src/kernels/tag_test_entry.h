// The entry point date_times_with_tags of a variant from a form of the test
// of a few tags (generic/tag_test.h, or a variant's own). Linkage rules: see
// generic/lanes.h.
#ifndef TIDLIST_KERNELS_TAG_TEST_ENTRY_H_
#define TIDLIST_KERNELS_TAG_TEST_ENTRY_H_

#include <cstddef>
#include <cstdint>

#include "src/kernels/generic/tag_test.h"
#include "src/kernels/no_count_limit.h"

namespace tidlist::kernels::internal {
namespace {  // internal linkage: one copy per variant file

using DateTimesWithTags = size_t (*)(const uint64_t*, size_t, unsigned, const uint16_t*, size_t,
                                     uint32_t*);

// The entry point date_times_with_tags of a form: a type with
// template <unsigned kLimit> static size_t pick(states, count, tags,
// tag_count, picked), for No counts 0 .. kLimit.
template <typename Form>
size_t tags_entry(const uint64_t* states, size_t count, unsigned no_count_limit,
                  const uint16_t* tags, size_t tag_count, uint32_t* picked) {
  size_t picks = 0;
  if (tag_count == 0) return 0;
  with_no_count_limit(no_count_limit, [&]<unsigned Limit>() {
    picks = Form::template pick<Limit>(states, count, tags, tag_count, picked);
  });
  return picks;
}

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_TAG_TEST_ENTRY_H_
