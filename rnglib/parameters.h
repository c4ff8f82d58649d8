// The console's boot parameters and the boot date-times that the ID list walks.
#ifndef RNGLIB_PARAMETERS_H_
#define RNGLIB_PARAMETERS_H_

#include <array>
#include <cstdint>

namespace RNGLib {

// A boot date-time; `year` 0-99 stands for 2000-2099.
struct DateTime {
  uint32_t year;
  uint32_t month;
  uint32_t day;
  uint32_t hour;
  uint32_t minute;
  uint32_t second;

  friend constexpr bool operator==(const DateTime&, const DateTime&) = default;
};

// Six independent field ranges from `begin` to `end`; the walk visits their
// product and stops when it meets `end`, which itself is never visited.
struct DateTimeRange {
  DateTime begin;
  DateTime end;
};

// Ten compile-time constants a parameter record may be tagged with. The tool
// uses one instantiation with all of them 0; nothing reads them.
template <unsigned C0, unsigned C1, unsigned C2, unsigned C3, unsigned C4, unsigned C5, unsigned C6,
          unsigned C7, unsigned C8, unsigned C9>
struct ConstantParameters5Gen {
  static constexpr std::array<unsigned, 10> values{C0, C1, C2, C3, C4, C5, C6, C7, C8, C9};
};

// The 24 words of boot parameters that go into the console's boot message.
template <typename Constants>
struct Parameters5Gen {
  std::array<uint32_t, 5> nazo{};
  uint32_t vcount = 0;
  uint32_t gxstat = 0;
  uint32_t frame = 0;
  uint32_t timer0_shifted = 0;   // the Timer0 value the console drifts to
  uint32_t timer0_frequent = 0;  // the Timer0 value the console shows most often
  uint32_t timer0 = 0;           // the Timer0 value of the message being built
  std::array<uint32_t, 6> mac{};
  DateTime date_time{};
  uint32_t key_input = 0x2FFF;
};

// The same record tagged with other constants (the layout does not depend on them).
template <typename To, typename From>
constexpr Parameters5Gen<To> with_constants(const Parameters5Gen<From>& from) {
  return {from.nazo,           from.vcount,          from.gxstat, from.frame,
          from.timer0_shifted, from.timer0_frequent, from.timer0, from.mac,
          from.date_time,      from.key_input};
}

using DefaultConstants = ConstantParameters5Gen<0, 0, 0, 0, 0, 0, 0, 0, 0, 0>;
using Parameters = Parameters5Gen<DefaultConstants>;

static_assert(sizeof(Parameters) == 24 * sizeof(uint32_t));

// The five nazo words from one base value: N, N+0xFC, N+0xFC, N+0x148, N+0x148.
constexpr std::array<uint32_t, 5> nazo_from_base(uint32_t base) {
  return {base, base + 0xFCu, base + 0xFCu, base + 0x148u, base + 0x148u};
}

// The widest value a console has in each field. The boot message gives Timer0
// the low half of word 5 below VCount, and each MAC byte, GxStat and Frame one
// byte (GxStat and Frame are XORed over the MAC bytes of word 7), so a wider
// value would change a neighbouring field. VCount, in the upper half of word
// 5, is a byte on the consoles as well. The nazo base takes all 32 bits.
inline constexpr uint32_t kMaxMacByte = 0xFF;
inline constexpr uint32_t kMaxVCount = 0xFF;
inline constexpr uint32_t kMaxGxStat = 0xFF;
inline constexpr uint32_t kMaxFrame = 0xFF;
inline constexpr uint32_t kMaxTimer0 = 0xFFFF;

}  // namespace RNGLib

#endif  // RNGLIB_PARAMETERS_H_
