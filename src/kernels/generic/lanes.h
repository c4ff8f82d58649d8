// Common ground of the generic kernel pieces, this folder (sha1.h,
// time_rows.h, offset.h, match.h, block_work.h, pipeline.h,
// vector_blocks.h), which every variant file (the folder above)
// instantiates with its own lane types: uint32_t / uint64_t for one message,
// or GCC vectors of them for several messages at once.
//
// Code built for one instruction set must never run on a CPU without it. The
// variant files are compiled with their own -m flags, and an inline function
// with outside linkage that such a file emits out of line (std::array's
// operator[], an rnglib helper: -O0 inlines neither) is a weak symbol: the
// linker keeps one of its copies for all the files that call it, the files
// that run on every CPU included. Two rules prevent that:
//   - every function of the kernel code has internal linkage: these headers
//     and the variant files put it in unnamed namespaces, so each file keeps
//     its own copy;
//   - the kernel code calls no inline function of another header at run
//     time: it reads the day's messages through plain arrays (message_words)
//     and its own constant tables, and touches std::array and rnglib only in
//     constant expressions. Compiler intrinsics are always inlined.
// The build checks the outcome on the objects themselves: a variant object
// that defines a code symbol visible outside fails the build
// (check_kernel_linkage.cmake).
//
// Helper lambdas are forced inline: left out of line, their state would live
// in memory instead of registers.
#ifndef TIDLIST_KERNELS_GENERIC_LANES_H_
#define TIDLIST_KERNELS_GENERIC_LANES_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tidlist::kernels::internal {
namespace {  // internal linkage: one copy per variant file

template <typename T>
inline void copy_items(const T* from, size_t count, T* to) {
  for (size_t i = 0; i < count; ++i) to[i] = from[i];
}

template <typename T>
inline void fill_items(T* to, size_t count, T value) {
  for (size_t i = 0; i < count; ++i) to[i] = value;
}

constexpr size_t smaller(size_t a, size_t b) { return a < b ? a : b; }

// The sixteen words of one of a day's boot messages.
struct MessageWords {
  uint32_t at[16];
};

// Copied out whole, so that no std::array member function runs in kernel code.
inline MessageWords message_words(const std::array<uint32_t, 16>& message) {
  static_assert(sizeof(message) == sizeof(MessageWords));
  MessageWords words;
  std::memcpy(&words, &message, sizeof words);
  return words;
}

// Makes the optimizer treat `value` as computed here, at no cost. The vector
// kernels pass their block's time words through it: the words come from a
// whole load or a padded one, and without this GCC computes the block's
// whole time-word schedule in both arms of that choice and carries it across
// the join. In the sixteen-lane kernel that either spilled some 200 vectors
// a block or moved every step of the side work behind the rounds, depending
// on the shape of the loop around it.
template <typename V>
[[gnu::always_inline]] inline void opaque_here(V& value) {
#if defined(__AVX512F__)
  constexpr size_t kRegisterBytes = 64;
#elif defined(__AVX__)
  constexpr size_t kRegisterBytes = 32;
#else
  constexpr size_t kRegisterBytes = 0;
#endif
  // A vector wider than the registers (the sixteen-lane logic build for AVX2) stays as it is.
#if defined(__x86_64__) || defined(__i386__)
  if constexpr (sizeof(V) <= kRegisterBytes) asm("" : "+v"(value));
#else
  // Other targets (WebAssembly) have no such register class; their compilers keep the
  // time words where they are.
  (void)kRegisterBytes;
  (void)value;
#endif
}

// Makes the loads through `pointer` wait for `value`, at no cost. WebAssembly's
// compiler moves the loads of a block's per-day words (a message's schedule, its
// rows) up to the block's start, and the engines keep what they loaded in
// stack slots until the round that reads it: a store and a load more for
// each. Passed through the round before, each load stays beside its round.
template <typename T, typename V>
[[gnu::always_inline]] inline void load_after(const T*& pointer, const V& value) {
#if defined(__wasm__)
  asm("" : "+r"(pointer) : "r"(value));
#else
  (void)pointer;
  (void)value;
#endif
}

}  // namespace
}  // namespace tidlist::kernels::internal

#endif  // TIDLIST_KERNELS_GENERIC_LANES_H_
