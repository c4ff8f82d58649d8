// One boot message of a day, as the kernels' frequent pass takes it.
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

}  // namespace tidlist::search

#endif  // TIDLIST_SEARCH_ONE_MESSAGE_H_
