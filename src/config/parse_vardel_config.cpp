/*
 * Turns the words of config.txt into boot parameter values. Both load_config() overloads gather a
 * bounded text and hand it to load_text(), which splits it into `tokens` and calls parse(), where
 * the word count alone picks the layout. Each layout function reads its words into locals and
 * assigns the value fields only after the last check, so a failed load leaves the earlier values
 * standing. Failures travel through the shared member `problem`: the reading functions set it and
 * return nullopt, and their callers pass the failure up without touching it.
 */
#include "src/config/parse_vardel_config.h"

#include <algorithm>
#include <istream>

#include "rnglib/parameters.h"
#include "src/platform/file_access.h"
#include "src/text/char_class.h"

namespace tidlist {
namespace {

constexpr char kConfigFileName[] = "config.txt";
constexpr char kMacDelimiter = '-';

// The old layout is exactly six words; the new one reads up to its version
// word, and the nazo base after it for version "5".
constexpr size_t kOldLayoutWords = 6;
// Word numbers count from 0, so the new layout needs at least eight words, and nine with version
// "5".
constexpr size_t kMacWord = 6;
constexpr size_t kVersionWord = 7;

// Base values of the built-in nazo sets of versions "3" and "4".
constexpr uint32_t kVersion3NazoBase = 0x2215F10;
constexpr uint32_t kVersion4NazoBase = 0x2215F30;

// The UTF-8 form of U+FEFF, which Windows editors put before the text.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A problem of one kind with `field`.
ConfigProblem field_problem(ConfigProblem::Kind kind, ConfigField field) {
  ConfigProblem problem;
  problem.kind = kind;
  problem.field = field;
  return problem;
}

// The problem of a whole text that is not a number within `limit`, or none.
ConfigProblem value_problem(std::string_view text, uint32_t limit, ConfigField field,
                            std::optional<uint32_t>& value) {
  using Kind = ConfigProblem::Kind;
  value = ParseVardelConfig::parse_hex(text);
  if (value && *value <= limit) return {};
  // A number too wide for 32 bits is out of range as well; anything else is no number.
  std::string_view digits = text;
  // Strips the prefix under the same condition as parse_hex(), so both judge the same digits:
  // "0x1FFFFFFFF" leaves nine valid digits and is out of range, while a bare "0x" keeps its 'x'
  // and is no number.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits.remove_prefix(2);
  }
  const bool all_digits = !digits.empty() && std::all_of(digits.begin(), digits.end(), [](char c) {
    return hex_digit_value(static_cast<unsigned char>(c)) >= 0;
  });
  ConfigProblem problem = field_problem(all_digits ? Kind::kOutOfRange : Kind::kNotANumber, field);
  if (all_digits) problem.limit = limit;
  // A number above the limit was parsed into `value`; it is emptied because callers test the
  // optional, not the problem.
  value.reset();
  return problem;
}

}  // namespace

bool ParseVardelConfig::load_config() {
  using Kind = ConfigProblem::Kind;
  const RegularFile file(kConfigFileName);
  // A local that hides the member of the same name; reject() copies it into the member.
  ConfigProblem problem;
  switch (file.status()) {
    case RegularFile::Status::kOpen:
      break;
    case RegularFile::Status::kMissing:
      problem.kind = Kind::kMissing;
      return reject(problem);
    case RegularFile::Status::kNotRegular:
      problem.kind = Kind::kNotRegular;
      return reject(problem);
    case RegularFile::Status::kFailed:
      problem.kind = Kind::kOpenFailed;
      problem.error = file.error();
      return reject(problem);
  }
  if (file.size() > kMaxConfigBytes) {
    problem.kind = Kind::kTooLarge;
    problem.size = file.size();
    return reject(problem);
  }
  const std::optional<std::string> text = file.read_all(kMaxConfigBytes);
  if (!text) {
    problem.kind = Kind::kReadFailed;
    return reject(problem);
  }
  return load_text(*text);
}

bool ParseVardelConfig::load_config(std::istream& in) {
  std::string text;
  char piece[4096];
  // The last, short read sets the fail state yet still delivers bytes, so they are appended before
  // the stream is tested. A text of exactly 65536 bytes gets one more read to learn whether it
  // goes on; the text never grows past 65536 + 4096 bytes.
  do {
    in.read(piece, sizeof piece);
    text.append(piece, static_cast<size_t>(in.gcount()));
  } while (in && text.size() <= kMaxConfigBytes);
  ConfigProblem problem;
  if (text.size() > kMaxConfigBytes) {
    problem.kind = ConfigProblem::Kind::kTooLarge;
    problem.size = text.size();
    return reject(problem);
  }
  // A read error is not the end of the file: the words seen may be incomplete.
  if (in.bad()) {
    problem.kind = ConfigProblem::Kind::kReadFailed;
    return reject(problem);
  }
  return load_text(text);
}

bool ParseVardelConfig::load_text(std::string_view text) {
  tokens.clear();
  // Left in place, the mark would stick to word 0 and make the VCount no number.
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  size_t start = 0;
  while (start < text.size()) {
    if (is_blank(static_cast<unsigned char>(text[start]))) {
      ++start;
      continue;
    }
    size_t end = start;
    while (end < text.size() && !is_blank(static_cast<unsigned char>(text[end]))) ++end;
    // The words are copied, since `text` views a string that is gone once load_config() returns.
    tokens.emplace_back(text.substr(start, end - start));
    start = end;
  }
  return parse();
}

// Serves failures met before the text is split; those found by parse() leave the words in
// `tokens`.
bool ParseVardelConfig::reject(const ConfigProblem& why) {
  tokens.clear();
  bw1_flag = false;
  old_vardel_flag = false;
  problem = why;
  return false;
}

bool ParseVardelConfig::parse() {
  bw1_flag = false;
  old_vardel_flag = false;
  problem = {};
  if (tokens.empty()) {
    problem.kind = ConfigProblem::Kind::kNoWords;
    return false;
  }
  // With good words before the gap, five words fail in the new layout for want of word 5, the
  // frame, and seven for want of word 7, the version.
  if (tokens.size() == kOldLayoutWords) return parse_old_layout();
  return parse_new_layout();
}

std::optional<uint32_t> ParseVardelConfig::read_value(size_t index, ConfigField field,
                                                      uint32_t limit) {
  if (index >= tokens.size()) {
    problem = field_problem(ConfigProblem::Kind::kMissingValue, field);
    return std::nullopt;
  }
  std::optional<uint32_t> value;
  // Assigned on success too, which sets the kind back to kNone.
  problem = value_problem(tokens[index], limit, field, value);
  return value;
}

std::optional<ParseVardelConfig::ConsoleValues> ParseVardelConfig::read_console_values(
    const ValueWords& words) {
  using RNGLib::kMaxTimer0;
  const std::optional<uint32_t> vcount_word =
      read_value(words.vcount, ConfigField::kVCount, RNGLib::kMaxVCount);
  // Each failure must return at once: the next read_value() would overwrite `problem` and lose the
  // first bad field.
  if (!vcount_word) return std::nullopt;
  const std::optional<uint32_t> timer0_shifted_word =
      read_value(words.timer0_shifted, words.timer0_shifted_field, kMaxTimer0);
  if (!timer0_shifted_word) return std::nullopt;
  const std::optional<uint32_t> timer0_frequent_word =
      read_value(words.timer0_frequent, words.timer0_frequent_field, kMaxTimer0);
  if (!timer0_frequent_word) return std::nullopt;
  const std::optional<uint32_t> gxstat_word =
      read_value(words.gxstat, ConfigField::kGxStat, RNGLib::kMaxGxStat);
  if (!gxstat_word) return std::nullopt;
  const std::optional<uint32_t> frame_word =
      read_value(words.frame, ConfigField::kFrame, RNGLib::kMaxFrame);
  if (!frame_word) return std::nullopt;
  if (words.mac >= tokens.size()) {
    problem = field_problem(ConfigProblem::Kind::kMissingValue, ConfigField::kMac);
    return std::nullopt;
  }
  const std::optional<Mac> mac_word = read_mac(tokens[words.mac], problem);
  if (!mac_word) return std::nullopt;
  return ConsoleValues{*vcount_word, *timer0_shifted_word, *timer0_frequent_word,
                       *gxstat_word, *frame_word,          *mac_word};
}

void ParseVardelConfig::take_console_values(const ConsoleValues& values) {
  vcount = values.vcount;
  timer0_shifted = values.timer0_shifted;
  timer0 = values.timer0_shifted;
  timer0_frequent = values.timer0_frequent;
  gxstat = values.gxstat;
  frame = values.frame;
  mac = values.mac;
}

bool ParseVardelConfig::parse_old_layout() {
  // One Timer0 word stands for both values.
  constexpr ValueWords kWords{0, 1, ConfigField::kTimer0, 1, ConfigField::kTimer0, 2, 3, 4};
  const std::optional<ConsoleValues> values = read_console_values(kWords);
  if (!values) return false;
  // With UINT32_MAX as the limit, only a number too wide for 32 bits is out of range.
  const std::optional<uint32_t> nazo_base_word = read_value(5, ConfigField::kNazoBase, UINT32_MAX);
  if (!nazo_base_word) return false;
  take_console_values(*values);
  nazo = RNGLib::nazo_from_base(*nazo_base_word);
  bw1_flag = true;
  old_vardel_flag = true;
  return true;
}

bool ParseVardelConfig::parse_new_layout() {
  // Word 3 is not read.
  constexpr ValueWords kWords{
      0, 1, ConfigField::kTimer0Drift, 2, ConfigField::kTimer0Frequent, 4, 5, kMacWord};
  const std::optional<ConsoleValues> values = read_console_values(kWords);
  if (!values) return false;
  // Words 0 to 6 have been read by now, so this catches a text of exactly seven words.
  if (tokens.size() <= kVersionWord) {
    problem = field_problem(ConfigProblem::Kind::kMissingValue, ConfigField::kVersion);
    return false;
  }

  // The version word is compared as a whole text; any other marks the second title.
  const std::string& version = tokens[kVersionWord];
  std::array<uint32_t, 5> new_nazo{};
  bool first_title = true;
  // Because the text itself is compared, "05" or "0x5" is not version "5" and takes the last
  // branch.
  if (version == "3") {
    new_nazo = RNGLib::nazo_from_base(kVersion3NazoBase);
  } else if (version == "4") {
    new_nazo = RNGLib::nazo_from_base(kVersion4NazoBase);
  } else if (version == "5") {
    const std::optional<uint32_t> nazo_base_word =
        read_value(kVersionWord + 1, ConfigField::kNazoBase, UINT32_MAX);
    if (!nazo_base_word) return false;
    new_nazo = RNGLib::nazo_from_base(*nazo_base_word);
  } else {
    first_title = false;
  }

  // Waits until here because version "5" can still fail on its nazo base.
  take_console_values(*values);
  nazo = new_nazo;
  bw1_flag = first_title;
  return true;
}

std::optional<ParseVardelConfig::Mac> ParseVardelConfig::read_mac(const std::string& text,
                                                                  ConfigProblem& problem) {
  const std::vector<std::string> pieces = split(text, kMacDelimiter);
  Mac bytes{};
  if (pieces.size() != bytes.size()) {
    problem = field_problem(ConfigProblem::Kind::kMacPieces, ConfigField::kMac);
    return std::nullopt;
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    std::optional<uint32_t> byte;
    problem = value_problem(pieces[i], RNGLib::kMaxMacByte, ConfigField::kMac, byte);
    if (!byte) {
      // Counted from 1, as 0 means no piece: "00-11-GG-33-44-55" reports piece 3.
      problem.mac_piece = static_cast<unsigned>(i + 1);
      return std::nullopt;
    }
    bytes[i] = *byte;
  }
  return bytes;
}

bool ParseVardelConfig::parse_mac_addr(const std::string& text) {
  // A scratch problem keeps the member `problem` about the last load or parse.
  ConfigProblem ignored;
  const std::optional<Mac> bytes = read_mac(text, ignored);
  if (!bytes) return false;
  mac = *bytes;
  return true;
}

std::vector<std::string> ParseVardelConfig::split(const std::string& text, char delimiter) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(delimiter, start);
    if (end == std::string::npos) end = text.size();
    // Drops empty pieces: "a--b" gives "a" and "b", the second '-' being found right at `start`.
    if (end > start) pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

// Gives nullopt for a bad character and for overflow alike; value_problem() scans the digits again
// to tell them apart.
std::optional<uint32_t> ParseVardelConfig::parse_hex(std::string_view text) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
  }
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    const int digit = hex_digit_value(static_cast<unsigned char>(c));
    if (digit < 0) return std::nullopt;
    // Tested before the shift, which would push out the top digit: "100000000" stops at its ninth
    // digit with the value at 0x10000000, while "000000001" passes because leading zeros take no
    // room.
    if (value > (UINT32_MAX >> 4)) return std::nullopt;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return value;
}

// "0" and "zz" both give 0, so a caller that must tell them apart needs parse_hex().
uint32_t ParseVardelConfig::stohex(const std::string& text) { return parse_hex(text).value_or(0); }

}  // namespace tidlist
