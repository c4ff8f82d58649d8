/*
 * Lists the key sets a search may try and converts between key masks and names. The bit positions
 * come from kKeyNames, so names and masks agree in both directions.
 */
#include "src/search/keys.h"

#include <algorithm>
#include <bit>
#include <cctype>

namespace tidlist::search {

std::vector<KeyMask> key_combinations(KeyMask allowed) {
  allowed &= kAllKeys;
  std::vector<KeyMask> combinations;
  // Every subset of `allowed`, counting down through its bits.
  for (unsigned subset = allowed;; subset = (subset - 1) & allowed) {
    if (keys_possible(static_cast<KeyMask>(subset))) {
      combinations.push_back(static_cast<KeyMask>(subset));
    }
    // Subset 0 has to end the loop here: (0 - 1) & allowed is `allowed` again. For allowed 0b101
    // the subsets run 5, 4, 1, 0.
    if (subset == 0) break;
  }
  std::sort(combinations.begin(), combinations.end(), [](KeyMask a, KeyMask b) {
    const int held_a = std::popcount(a);
    const int held_b = std::popcount(b);
    return held_a != held_b ? held_a < held_b : a < b;
  });
  return combinations;
}

std::optional<KeyMask> key_named(std::string_view name) {
  for (unsigned k = 0; k < kKeyCount; ++k) {
    const std::string_view known = kKeyNames[k];
    // The sizes are compared first because std::equal reads as many characters of `name` as
    // `known` has.
    if (known.size() == name.size() &&
        std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
          return std::tolower(static_cast<unsigned char>(a)) ==
                 std::tolower(static_cast<unsigned char>(b));
        })) {
      return static_cast<KeyMask>(1u << k);
    }
  }
  return std::nullopt;
}

std::string key_names(KeyMask keys) {
  if (keys == 0) return "-";
  std::string names;
  for (unsigned k = 0; k < kKeyCount; ++k) {
    if ((keys >> k & 1) == 0) continue;
    if (!names.empty()) names += '+';
    names += kKeyNames[k];
  }
  return names;
}

}  // namespace tidlist::search
