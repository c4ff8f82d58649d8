// Folder src/boot: the boot message and what is computed from it alone, the
// leaf that the kernels, the walk and the results all build on. This header
// holds the message's layout and the tool's limits of a list; beside it lie
// the message and the boot state (boot_state.h), SHA-1 and the order of the
// date-time walk. It uses only rnglib.
#ifndef TIDLIST_BOOT_BOOT_MESSAGE_H_
#define TIDLIST_BOOT_BOOT_MESSAGE_H_

#include <cstddef>
#include <cstdint>

namespace tidlist {

// A boot message is one SHA-1 block of this many 32-bit words.
inline constexpr std::size_t kBootMessageWords = 16;
// The word that holds the Timer0 value: the only one in which the drift and
// the frequent message of one date-time differ.
inline constexpr std::size_t kTimer0Word = 5;
// The word that holds the hour, minute and second (time_word()): the only one
// that changes within a day.
inline constexpr std::size_t kTimeWord = 9;
static_assert(kTimer0Word < kTimeWord && kTimeWord < kBootMessageWords);

// The tool's limits of what a list is made of, checked where a list's making
// is put together (the dialogue, the page, the list's record) and trusted
// below: the highest No limit, the highest No count the walk tries...
inline constexpr uint32_t kMaxNoCount = 9;
// ...and the highest second a bound of the seconds range may name: the time
// word holds the second as two BCD digits (a console's clock shows 0-59).
inline constexpr uint32_t kMaxSecondBound = 99;
// One bit per No count 0..kMaxNoCount in a kernel's 16-bit match mask.
static_assert(kMaxNoCount < 16);

}  // namespace tidlist

#endif  // TIDLIST_BOOT_BOOT_MESSAGE_H_
