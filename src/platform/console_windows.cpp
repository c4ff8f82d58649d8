#include "src/platform/console.h"

#include <io.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace tidlist::console {
namespace {

constexpr UINT kCp932 = 932;
// Console text is held until a flush, a line end or this many bytes, as the C
// runtime holds a POSIX terminal's.
constexpr size_t kHeldConsoleBytes = 4096;
// The most UTF-16 units given to one WriteConsoleW call.
constexpr size_t kMaxConsoleWrite = 8192;

HANDLE handle_of(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

// True when `stream` writes to a console window. Pipes, files and NUL (which
// the C runtime's isatty() also calls a terminal) are not one.
bool is_console(std::FILE* stream) {
  DWORD mode;
  return GetConsoleMode(handle_of(stream), &mode) != 0;
}

// The UTF-16 form of CP932 text; each byte that does not start a CP932
// character (a lead byte cut off at the end among them) becomes '?'.
std::wstring cp932_to_wide(std::string_view cp932) {
  std::wstring wide;
  if (cp932.empty()) return wide;
  const int length = MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, cp932.data(),
                                         static_cast<int>(cp932.size()), nullptr, 0);
  if (length > 0) {
    wide.resize(static_cast<size_t>(length));
    MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, cp932.data(), static_cast<int>(cp932.size()),
                        wide.data(), length);
    return wide;
  }
  // Not all of it is CP932: character by character, so the rest still shows.
  for (size_t at = 0; at < cp932.size();) {
    const auto lead = static_cast<unsigned char>(cp932[at]);
    const int bytes = IsDBCSLeadByteEx(kCp932, lead) && at + 1 < cp932.size() ? 2 : 1;
    wchar_t character;
    if (MultiByteToWideChar(kCp932, MB_ERR_INVALID_CHARS, cp932.data() + at, bytes, &character,
                            1) == 1) {
      wide += character;
      at += static_cast<size_t>(bytes);
    } else {
      wide += L'?';
      ++at;
    }
  }
  return wide;
}

// Shows CP932 text in the console window `console`, whatever its code page.
void write_console(HANDLE console, std::string_view cp932) {
  const std::wstring wide = cp932_to_wide(cp932);
  std::wstring_view left = wide;
  while (!left.empty()) {
    DWORD wrote = 0;
    const DWORD asked =
        static_cast<DWORD>(left.size() < kMaxConsoleWrite ? left.size() : kMaxConsoleWrite);
    if (!WriteConsoleW(console, left.data(), asked, &wrote, nullptr) || wrote == 0) return;
    left.remove_prefix(wrote);
  }
}

// Standard output's text on its way to the console window. Whole writes are
// kept together, so a character is never split between two conversions.
class HeldConsoleText {
 public:
  void write(std::string_view cp932) {
    std::lock_guard lock(mutex_);
    held_.append(cp932);
    if (held_.size() >= kHeldConsoleBytes || cp932.find('\n') != std::string_view::npos) {
      show_held();
    }
  }

  void flush() {
    std::lock_guard lock(mutex_);
    show_held();
  }

 private:
  void show_held() {
    if (held_.empty()) return;
    write_console(handle_of(stdout), held_);
    held_.clear();
  }

  std::mutex mutex_;
  std::string held_;
};

HeldConsoleText& held_console_text() {
  static HeldConsoleText instance;
  // What is still held at the end of the program is shown then, as the C
  // runtime flushes standard output; registered after the instance is made,
  // so it runs before the instance goes.
  static const bool flushed_at_exit = std::atexit([] { instance.flush(); }) == 0;
  static_cast<void>(flushed_at_exit);
  return instance;
}

}  // namespace

bool is_terminal() { return is_console(stdout); }

// The console is given UTF-16, never UTF-8.
bool converts_to_utf8() { return false; }

std::string cp932_to_utf8(std::string_view cp932) {
  const std::wstring wide = cp932_to_wide(cp932);
  std::string utf8;
  if (wide.empty()) return utf8;
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (length <= 0) return utf8;
  utf8.resize(static_cast<size_t>(length));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length,
                      nullptr, nullptr);
  return utf8;
}

// On a pipe or a file the bytes go out as given; standard output's text mode
// in the C runtime writes each LF as CR LF there, as Windows programs do.
void write(std::string_view cp932) {
  if (cp932.empty()) return;
  if (is_terminal()) {
    held_console_text().write(cp932);
  } else {
    std::fwrite(cp932.data(), 1, cp932.size(), stdout);
  }
}

void flush() {
  if (is_terminal()) {
    held_console_text().flush();
  } else {
    std::fflush(stdout);
  }
}

void write_error(std::string_view cp932) {
  if (is_console(stderr)) {
    write_console(handle_of(stderr), cp932);
  } else {
    std::fwrite(cp932.data(), 1, cp932.size(), stderr);
  }
}

}  // namespace tidlist::console
