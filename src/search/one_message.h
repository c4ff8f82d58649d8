// One boot message of a day, as the kernels' frequent pass takes it, and two
// as their message pairs take them.
#ifndef TIDLIST_SEARCH_ONE_MESSAGE_H_
#define TIDLIST_SEARCH_ONE_MESSAGE_H_

#include "rnglib/parameters.h"
#include "src/boot/boot_state.h"
#include "src/kernels/boot_kernel.h"
#include "src/search/keys.h"

namespace tidlist::search {

// The message of `params` (its VCount too) on the day of `day` with Timer0
// `timer0` and `keys` held; its time word is left for the kernels.
inline kernels::DayMessages one_message(RNGLib::Parameters params, const RNGLib::DateTime& day,
                                        uint32_t timer0, KeyMask keys) {
  kernels::DayMessages messages{};
  params.key_input = key_word(keys);
  write_boot_message(params, timer0, {day.year, day.month, day.day, 0, 0, 0},
                     messages.frequent.data());
  messages.drift = messages.frequent;
  messages.same_timer0 = true;
  return messages;
}

// The messages of Timer0 values `first` (the frequent message) and `second`
// (the drift message) of that day, for the kernels' message pairs.
inline kernels::DayMessages pair_messages(const RNGLib::Parameters& params,
                                          const RNGLib::DateTime& day, uint32_t first,
                                          uint32_t second, KeyMask keys) {
  kernels::DayMessages pair = one_message(params, day, first, keys);
  pair.drift = one_message(params, day, second, keys).frequent;
  pair.same_timer0 = false;
  return pair;
}

}  // namespace tidlist::search

#endif  // TIDLIST_SEARCH_ONE_MESSAGE_H_
