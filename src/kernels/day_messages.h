// The two boot messages of one day, as the boot kernels take them.
#ifndef TIDLIST_KERNELS_DAY_MESSAGES_H_
#define TIDLIST_KERNELS_DAY_MESSAGES_H_

#include "rnglib/parameters.h"
#include "src/boot/boot_state.h"
#include "src/kernels/boot_kernel.h"

namespace tidlist::kernels {

// The messages of `params` on the day of `day` (its year, month and day) with
// the drift and the frequent Timer0 value; their time word is left for the
// kernels to fill in.
inline DayMessages day_messages(const RNGLib::Parameters& params, const RNGLib::DateTime& day) {
  DayMessages messages{};
  const RNGLib::DateTime midnight{day.year, day.month, day.day, 0, 0, 0};
  write_boot_message(params, params.timer0_shifted, midnight, messages.drift.data());
  write_boot_message(params, params.timer0_frequent, midnight, messages.frequent.data());
  messages.same_timer0 = params.timer0_shifted == params.timer0_frequent;
  return messages;
}

}  // namespace tidlist::kernels

#endif  // TIDLIST_KERNELS_DAY_MESSAGES_H_
