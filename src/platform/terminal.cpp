#include "src/platform/terminal.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

namespace tidlist::terminal {
namespace {

std::atomic<OutputFailureHandler> output_failure_handler{nullptr};

// A codeset name in lower case without '-' and '_', as codeset names are
// compared: "EUC-JP", "eucJP" and "euc_jp" are one.
std::string folded_name(std::string_view name) {
  std::string folded;
  for (const char c : name) {
    if (c == '-' || c == '_') continue;
    folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return folded;
}

// The canonical name of `codeset`, or the codeset as given when it is none of
// those this tool knows.
std::string canonical_codeset(std::string_view codeset) {
  const std::string folded = folded_name(codeset);
  if (folded == "utf8") return "UTF-8";
  if (folded == "eucjp" || folded == "ujis" || folded == "eucjpms") return "EUC-JP";
  for (const char* sjis : {"sjis", "shiftjis", "cp932", "windows31j", "mskanji", "pck", "ms932"}) {
    if (folded == sjis) return "CP932";
  }
  // ASCII alone (the C locale's codeset) shows nothing but what UTF-8 shows too.
  for (const char* ascii : {"ansix3.41968", "ascii", "usascii"}) {
    if (folded == ascii) return "UTF-8";
  }
  return std::string(codeset);
}

}  // namespace

void set_output_failure_handler(OutputFailureHandler handler) {
  output_failure_handler.store(handler);
}

void output_failed(int error) {
  if (const OutputFailureHandler handler = output_failure_handler.load()) {
    handler(error != 0 ? error : EIO);
  }
}

void message(std::string_view cp932) {
  write(cp932);
  write("\n");
  flush();
}

std::string terminal_codeset(const char* lc_all, const char* lc_ctype, const char* lang,
                             const char* installed_codeset) {
  std::string_view name;
  for (const char* value : {lc_all, lc_ctype, lang}) {
    if (value != nullptr && *value != '\0') {
      name = value;
      break;
    }
  }
  if (name.empty() || name == "C" || name == "POSIX") return "UTF-8";
  // language[_territory][.codeset][@modifier]
  const size_t dot = name.find('.');
  if (dot != std::string_view::npos) {
    const std::string_view codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
    if (!codeset.empty()) return canonical_codeset(codeset);
  }
  if (installed_codeset != nullptr && *installed_codeset != '\0') {
    return canonical_codeset(installed_codeset);
  }
  return "UTF-8";
}

InputEncoding encoding_of_codeset(std::string_view codeset) {
  if (codeset == "UTF-8") return InputEncoding::kUtf8;
  if (codeset == "EUC-JP") return InputEncoding::kEucJp;
  if (codeset == "CP932") return InputEncoding::kCp932;
  return InputEncoding::kOther;
}

}  // namespace tidlist::terminal
