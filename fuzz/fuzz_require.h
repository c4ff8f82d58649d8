// What every fuzz target does with an invariant its input breaks: says which
// and aborts, so that libFuzzer keeps the input.
#ifndef TIDLIST_FUZZ_FUZZ_REQUIRE_H_
#define TIDLIST_FUZZ_FUZZ_REQUIRE_H_

#include <cstdio>
#include <cstdlib>

namespace tidlist::fuzz {

inline void require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

}  // namespace tidlist::fuzz

#endif  // TIDLIST_FUZZ_FUZZ_REQUIRE_H_
