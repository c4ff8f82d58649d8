// Texts for tests: the CP932 bytes of the UTF-8 texts the tests are written
// in, and texts made of repeats.
#ifndef TIDLIST_TESTS_SUPPORT_TEXT_H_
#define TIDLIST_TESTS_SUPPORT_TEXT_H_

#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace tidlist::test_support {

// CP932 bytes of UTF-8 text, converted by the C library; aborts on text that
// has no CP932 form, which would be a fault in the test itself.
inline std::string utf8_to_cp932(std::string_view utf8) {
  iconv_t descriptor = iconv_open("CP932", "UTF-8");
  if (descriptor == reinterpret_cast<iconv_t>(-1)) {
    std::fputs("no UTF-8 to CP932 converter\n", stderr);
    std::abort();
  }
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* out_next = out.data();
  size_t out_left = out.size();
  if (iconv(descriptor, &in, &in_left, &out_next, &out_left) == static_cast<size_t>(-1)) {
    std::fprintf(stderr, "no CP932 form for \"%.*s\"\n", static_cast<int>(utf8.size()),
                 utf8.data());
    std::abort();
  }
  iconv_close(descriptor);
  out.resize(out.size() - out_left);
  return out;
}

// `text` written `times` times over.
inline std::string repeated(std::string_view text, uint64_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (uint64_t i = 0; i < times; ++i) out.append(text);
  return out;
}

}  // namespace tidlist::test_support

#endif  // TIDLIST_TESTS_SUPPORT_TEXT_H_
