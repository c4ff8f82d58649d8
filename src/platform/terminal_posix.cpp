#include "src/platform/terminal.h"

#include <iconv.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "src/text/char_class.h"

namespace tidlist::terminal {
namespace {

constexpr char kCp932[] = "CP932";

// The codeset of the terminal's locale, as terminal_codeset() chooses it.
const std::string& locale_codeset() {
  static const std::string codeset = [] {
    const char* installed =
        std::setlocale(LC_CTYPE, "") != nullptr ? nl_langinfo(CODESET) : nullptr;
    return terminal_codeset(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"),
                            installed);
  }();
  return codeset;
}

// One converter from CP932 for the whole run; iconv descriptors carry state,
// so calls are serialized.
class Cp932Converter {
 public:
  explicit Cp932Converter(const std::string& codeset) : descriptor_(open(codeset)) {}
  ~Cp932Converter() {
    if (usable()) iconv_close(descriptor_);
  }
  Cp932Converter(const Cp932Converter&) = delete;
  Cp932Converter& operator=(const Cp932Converter&) = delete;

  std::string convert(std::string_view cp932) {
    std::string out_text;
    if (!usable()) {
      // Without a converter, keep ASCII and mark everything else.
      for (const char c : cp932) out_text += static_cast<unsigned char>(c) < 0x80 ? c : '?';
      return out_text;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    iconv(descriptor_, nullptr, nullptr, nullptr, nullptr);
    char out[1024];
    char* in = const_cast<char*>(cp932.data());
    size_t in_left = cp932.size();
    while (in_left > 0) {
      char* out_next = out;
      size_t out_left = sizeof out;
      const size_t result = iconv(descriptor_, &in, &in_left, &out_next, &out_left);
      const int error = errno;
      out_text.append(out, out_next - out);
      if (result != static_cast<size_t>(-1)) break;
      if (error == E2BIG) continue;
      // EILSEQ or EINVAL (a lead byte cut off at the end): mark the character,
      // or the byte that starts none, and carry on after it.
      const auto lead = static_cast<unsigned char>(in[0]);
      const size_t skipped = is_cp932_lead_byte(lead) && in_left >= 2 &&
                                     is_cp932_trail_byte(static_cast<unsigned char>(in[1]))
                                 ? 2
                                 : 1;
      // The stand-in goes out in the initial shift state.
      close_shift(out_text);
      out_text += '?';
      in += skipped;
      in_left -= skipped;
    }
    // Each text ends in the initial shift state (ASCII on an ISO-2022-JP
    // terminal), so that the next, converted on its own, and whatever else
    // reaches the terminal read as what they are.
    close_shift(out_text);
    return out_text;
  }

 private:
  static iconv_t open(const std::string& codeset) {
    // The variant of EUC-JP that holds CP932's own characters, where iconv has it.
    if (codeset == "EUC-JP") {
      const iconv_t descriptor = iconv_open("EUC-JP-MS", kCp932);
      if (descriptor != reinterpret_cast<iconv_t>(-1)) return descriptor;
    }
    return iconv_open(codeset.c_str(), kCp932);
  }

  bool usable() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }

  // Appends the sequence that returns the converter to its initial shift
  // state, and resets it.
  void close_shift(std::string& out_text) {
    char out[64];
    char* out_next = out;
    size_t out_left = sizeof out;
    iconv(descriptor_, nullptr, nullptr, &out_next, &out_left);
    out_text.append(out, out_next - out);
  }

  iconv_t descriptor_;
  std::mutex mutex_;
};

Cp932Converter& utf8_converter() {
  static Cp932Converter instance("UTF-8");
  return instance;
}

Cp932Converter& terminal_converter() {
  static Cp932Converter instance(locale_codeset());
  return instance;
}

// True when text written to descriptor `fd` is converted from CP932.
bool converts_for(int fd) { return isatty(fd) == 1 && locale_codeset() != kCp932; }

// Every byte handed in, or the failure reported: a short write or an error
// left by an earlier write's flush inside the C library.
void write_bytes(std::string_view bytes) {
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() || std::ferror(stdout)) {
    output_failed(errno);
  }
}

}  // namespace

bool is_terminal() { return isatty(STDOUT_FILENO) == 1; }

bool is_error_terminal() { return isatty(STDERR_FILENO) == 1; }

std::string output_codeset() {
  static const std::string codeset = is_terminal() ? locale_codeset() : kCp932;
  return codeset;
}

InputEncoding input_encoding() {
  static const InputEncoding encoding =
      isatty(STDIN_FILENO) == 1 ? encoding_of_codeset(locale_codeset()) : InputEncoding::kCp932;
  return encoding;
}

int read_input_byte(std::FILE* in) { return std::getc(in); }

std::string cp932_to_utf8(std::string_view cp932) { return utf8_converter().convert(cp932); }

void write(std::string_view cp932) {
  if (cp932.empty()) return;
  static const bool converts = converts_for(STDOUT_FILENO);
  if (converts) {
    write_bytes(terminal_converter().convert(cp932));
  } else {
    write_bytes(cp932);
  }
}

void flush() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) output_failed(errno);
}

void write_error(std::string_view cp932) {
  static const bool converts = converts_for(STDERR_FILENO);
  const std::string text = converts ? terminal_converter().convert(cp932) : std::string(cp932);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

// The argument's bytes are in the user's own encoding, which is the
// terminal's: they go out as given.
void write_error_argument(int, std::string_view argument) {
  std::fwrite(argument.data(), 1, argument.size(), stderr);
}

bool is_alone_in_its_window() { return false; }

void wait_for_enter() {}

}  // namespace tidlist::terminal
