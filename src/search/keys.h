// Keys held at boot: the key-input word of the boot message and the
// combinations a player may hold.
//
// A set of keys is a 12-bit mask, bit k for key k of kKeyNames (A first). The
// message's key word is 0x2FFF with the bit of every held key cleared; it
// enters the message byte-swapped (write_boot_message). Up with Down, Left
// with Right and L + R + Start + Select together cannot give a boot of their
// own (the last is the soft reset), so no search offers them.
#ifndef TIDLIST_SEARCH_KEYS_H_
#define TIDLIST_SEARCH_KEYS_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tidlist::search {

using KeyMask = uint16_t;

inline constexpr uint32_t kNoKeyWord = 0x2FFF;
inline constexpr unsigned kKeyCount = 12;
inline constexpr KeyMask kAllKeys = (1u << kKeyCount) - 1;

// The keys by bit, as the command line and the outputs name them.
inline constexpr std::array<std::string_view, kKeyCount> kKeyNames = {
    "A", "B", "Select", "Start", "Right", "Left", "Up", "Down", "R", "L", "X", "Y"};

// The key-input word of a boot with `keys` held.
constexpr uint32_t key_word(KeyMask keys) { return kNoKeyWord & ~static_cast<uint32_t>(keys); }

// Whether `keys` can be held at boot (see above).
constexpr bool keys_possible(KeyMask keys) {
  constexpr KeyMask kUpDown = (1u << 6) | (1u << 7);
  constexpr KeyMask kLeftRight = (1u << 4) | (1u << 5);
  constexpr KeyMask kSoftReset = (1u << 2) | (1u << 3) | (1u << 8) | (1u << 9);
  return (keys & ~kAllKeys) == 0 && (keys & kUpDown) != kUpDown &&
         (keys & kLeftRight) != kLeftRight && (keys & kSoftReset) != kSoftReset;
}

// Every possible combination of the keys in `allowed`, no key held among
// them: fewest keys first, then by mask.
std::vector<KeyMask> key_combinations(KeyMask allowed);

// The key of that name (any case); nullopt for none.
std::optional<KeyMask> key_named(std::string_view name);

// The keys joined by '+' ("A+Up"), or "-" for none.
std::string key_names(KeyMask keys);

}  // namespace tidlist::search

#endif  // TIDLIST_SEARCH_KEYS_H_
