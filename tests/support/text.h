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

// The bytes of UTF-8 text in `codeset`, converted by the C library; aborts on
// text that has no form there, which would be a fault in the test itself.
inline std::string utf8_to(const char* codeset, std::string_view utf8) {
  iconv_t descriptor = iconv_open(codeset, "UTF-8");
  if (descriptor == reinterpret_cast<iconv_t>(-1)) {
    std::fprintf(stderr, "no UTF-8 to %s converter\n", codeset);
    std::abort();
  }
  std::string out(utf8.size() * 2 + 4, '\0');
  char* in = const_cast<char*>(utf8.data());
  size_t in_left = utf8.size();
  char* out_next = out.data();
  size_t out_left = out.size();
  if (iconv(descriptor, &in, &in_left, &out_next, &out_left) == static_cast<size_t>(-1)) {
    std::fprintf(stderr, "no %s form for \"%.*s\"\n", codeset, static_cast<int>(utf8.size()),
                 utf8.data());
    std::abort();
  }
  iconv_close(descriptor);
  out.resize(out.size() - out_left);
  return out;
}

// CP932 bytes of UTF-8 text (see utf8_to()).
inline std::string utf8_to_cp932(std::string_view utf8) { return utf8_to("CP932", utf8); }

// `text` written `times` times over.
inline std::string repeated(std::string_view text, uint64_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (uint64_t i = 0; i < times; ++i) out.append(text);
  return out;
}

}  // namespace tidlist::test_support

#endif  // TIDLIST_TESTS_SUPPORT_TEXT_H_
