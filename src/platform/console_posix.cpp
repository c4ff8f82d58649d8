#include "src/platform/console.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace tidlist::console {
namespace {

bool locale_uses_utf8() {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset != nullptr &&
         (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
}

// One converter for the whole run; iconv descriptors carry state, so calls are
// serialized.
class Cp932ToUtf8 {
 public:
  Cp932ToUtf8() : descriptor_(iconv_open("UTF-8", "CP932")) {}
  ~Cp932ToUtf8() {
    if (usable()) iconv_close(descriptor_);
  }
  Cp932ToUtf8(const Cp932ToUtf8&) = delete;
  Cp932ToUtf8& operator=(const Cp932ToUtf8&) = delete;

  std::string convert(std::string_view cp932) {
    std::string utf8;
    if (!usable()) {
      // Without a converter, keep ASCII and mark everything else.
      for (const char c : cp932) utf8 += static_cast<unsigned char>(c) < 0x80 ? c : '?';
      return utf8;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    // A CP932 character of one or two bytes is at most three UTF-8 bytes.
    char out[1024];
    char* in = const_cast<char*>(cp932.data());
    size_t in_left = cp932.size();
    while (in_left > 0) {
      char* out_next = out;
      size_t out_left = sizeof out;
      const size_t result = iconv(descriptor_, &in, &in_left, &out_next, &out_left);
      const int error = errno;
      utf8.append(out, out_next - out);
      if (result != static_cast<size_t>(-1)) break;
      if (error == E2BIG) continue;
      // EILSEQ or EINVAL (a lead byte cut off at the end): mark the byte and
      // carry on after it.
      utf8 += '?';
      ++in;
      --in_left;
      iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    }
    return utf8;
  }

 private:
  bool usable() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

  iconv_t descriptor_;
  std::mutex mutex_;
};

Cp932ToUtf8& converter() {
  static Cp932ToUtf8 instance;
  return instance;
}

void write_bytes(std::string_view bytes) { std::fwrite(bytes.data(), 1, bytes.size(), stdout); }

}  // namespace

bool is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool converts_to_utf8() {
  static const bool converts = is_terminal() && locale_uses_utf8();
  return converts;
}

std::string cp932_to_utf8(std::string_view cp932) { return converter().convert(cp932); }

void write(std::string_view cp932) {
  if (cp932.empty()) return;
  if (converts_to_utf8()) {
    write_bytes(cp932_to_utf8(cp932));
  } else {
    write_bytes(cp932);
  }
}

void flush() { std::fflush(stdout); }

void write_error(std::string_view cp932) {
  static const bool converts = isatty(STDERR_FILENO) == 1 && locale_uses_utf8();
  const std::string text = converts ? cp932_to_utf8(cp932) : std::string(cp932);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace tidlist::console
