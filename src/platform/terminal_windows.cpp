#include "src/platform/terminal.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "src/platform/windows_support.h"

namespace tidlist::terminal {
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
    if (!WriteConsoleW(console, left.data(), asked, &wrote, nullptr) || wrote == 0) {
      if (console == handle_of(stdout)) output_failed(windows::errno_from(GetLastError()));
      return;
    }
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

// The console's end of input, typed as Ctrl-Z then Enter.
constexpr int kCtrlZ = 0x1A;

// True when standard input is a console window, whose reads are then taken in
// binary mode (see read_input_byte). Decided at the first call.
bool stdin_is_console() {
  static const bool console = [] {
    DWORD mode;
    if (GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode) == 0) return false;
    // The C runtime's text mode would make Ctrl-Z and a read cut short by
    // Ctrl-C the same end of input; the readers take CR LF as it comes.
    _setmode(_fileno(stdin), _O_BINARY);
    return true;
  }();
  return console;
}

// The UTF-16 form of text in code page `code_page`; empty when it does not
// convert.
std::wstring to_wide(UINT code_page, std::string_view text) {
  if (text.empty()) return {};
  const int length =
      MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return {};
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(code_page, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                      length);
  return wide;
}

// Argument `index` of the wide command line, as the system splits it; empty
// when there is no such argument.
std::wstring wide_argument(int index) {
  int count = 0;
  LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
  if (arguments == nullptr) return {};
  std::wstring argument = index < count ? arguments[index] : L"";
  LocalFree(arguments);
  return argument;
}

}  // namespace

bool is_terminal() { return is_console(stdout); }

bool is_error_terminal() { return is_console(stderr); }

// The console is given UTF-16: texts never need another code page.
std::string output_codeset() { return "CP932"; }

InputEncoding input_encoding() {
  static const InputEncoding encoding = [] {
    if (!stdin_is_console()) return InputEncoding::kCp932;
    switch (GetConsoleCP()) {
      case 932:
        return InputEncoding::kCp932;
      case CP_UTF8:
        return InputEncoding::kUtf8;
      case 20932:
      case 51932:
        return InputEncoding::kEucJp;
      default:
        return InputEncoding::kOther;
    }
  }();
  return encoding;
}

int read_input_byte(std::FILE* in) {
  const int byte = std::getc(in);
  if (in != stdin || !stdin_is_console()) return byte;
  if (byte == kCtrlZ) {
    // Left unread, so that every later read ends there too.
    std::ungetc(byte, in);
    return EOF;
  }
  // A console read in line mode comes back empty only when Ctrl-C, Ctrl-Break
  // or the closing of the window cut it short: the ending is on its way.
  if (byte == EOF) windows::await_console_ending();
  return byte;
}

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
    return;
  }
  errno = 0;
  if (std::fwrite(cp932.data(), 1, cp932.size(), stdout) != cp932.size() || std::ferror(stdout)) {
    output_failed(errno);
  }
}

void flush() {
  if (is_terminal()) {
    held_console_text().flush();
    return;
  }
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) output_failed(errno);
}

void write_error(std::string_view cp932) {
  if (is_console(stderr)) {
    write_console(handle_of(stderr), cp932);
  } else {
    // The C runtime may hold standard error on a pipe; an ending at once
    // would lose it.
    std::fwrite(cp932.data(), 1, cp932.size(), stderr);
    std::fflush(stderr);
  }
}

// At a console the argument comes from the wide command line, which holds
// every character of a file name; the narrow one is in the ANSI code page.
void write_error_argument(int index, std::string_view argument) {
  if (!is_console(stderr)) {
    std::fwrite(argument.data(), 1, argument.size(), stderr);
    return;
  }
  std::wstring wide = wide_argument(index);
  if (wide.empty()) wide = to_wide(CP_ACP, argument);
  DWORD wrote = 0;
  WriteConsoleW(handle_of(stderr), wide.data(), static_cast<DWORD>(wide.size()), &wrote, nullptr);
}

bool is_alone_in_its_window() {
  if (!stdin_is_console()) return false;
  DWORD processes[2];
  return GetConsoleProcessList(processes, 2) == 1;
}

void wait_for_enter() {
  if (!stdin_is_console()) return;
  held_console_text().flush();
  // One line in the console's line mode: it comes back at Enter.
  wchar_t line[256];
  DWORD read = 0;
  ReadConsoleW(GetStdHandle(STD_INPUT_HANDLE), line, 256, &read, nullptr);
}

}  // namespace tidlist::terminal
