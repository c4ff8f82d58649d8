/*
 * Turns a list's record into text and back, and ties it to one particular result file through a
 * hash of that file's bytes. Writing hashes the result file, formats the record and replaces the
 * record file; reading parses the text, checks its limits and hashes the result file again. The
 * result file therefore has to be in place before its record is written. Parsing is all or
 * nothing: one bad value discards the whole record, and callers get nullopt and no partly filled
 * record.
 */
#include "src/results/list_record.h"

#include <cerrno>
#include <map>
#include <string_view>

#include "src/boot/boot_message.h"
#include "src/platform/file_access.h"
#include "src/results/result_file.h"
#include "src/text/char_class.h"
#include "src/text/texts.h"

namespace tidlist {
namespace {

// Compared as a whole line, so changing this text makes records already written unreadable.
constexpr std::string_view kVersionLine = "tidlist-list-record 1";

// One value of each kind per key, in the order written.
constexpr const char* kNazo = "nazo";
constexpr const char* kMac = "mac";
constexpr const char* kVCount = "vcount";
constexpr const char* kGxStat = "gxstat";
constexpr const char* kFrame = "frame";
constexpr const char* kTimer0Frequent = "timer0_frequent";
constexpr const char* kTimer0Drift = "timer0_drift";
constexpr const char* kDriftConsidered = "drift_considered";
constexpr const char* kSeconds = "seconds";
constexpr const char* kNoLimit = "no_limit";
// Formatting and parsing share these key names, so renaming one keeps the two in step but turns
// existing records into ones with a missing key.
constexpr const char* kResultChecksum = "result_checksum";

// A whole text of 1 to `max_digits` digits of `base` (10 or 16), lower or
// upper case.
std::optional<uint64_t> parse_number(std::string_view text, unsigned base, size_t max_digits) {
  // The length limit is also the overflow guard: 16 hexadecimal digits just fill the 64 bits of
  // value.
  if (text.empty() || text.size() > max_digits) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    const int digit = base == 16             ? hex_digit_value(static_cast<unsigned char>(c))
                      : c >= '0' && c <= '9' ? c - '0'
                                             : -1;
    // Signs, spaces and a "0x" prefix end here too, as no character but a digit is let through. In
    // base 16, "1f" gives 1, then 1 * 16 + 15 = 31.
    if (digit < 0) return std::nullopt;
    value = value * base + static_cast<unsigned>(digit);
  }
  return value;
}

// Eight hexadecimal digits are at most 32 bits, so the narrowing cast loses nothing.
std::optional<uint32_t> parse_word(std::string_view text) {
  const auto value = parse_number(text, 16, 8);
  if (!value) return std::nullopt;
  return static_cast<uint32_t>(*value);
}

// Exactly `N` hexadecimal words separated by `delimiter`.
template <size_t N>
std::optional<std::array<uint32_t, N>> parse_words(std::string_view text, char delimiter) {
  std::array<uint32_t, N> words{};
  for (size_t i = 0; i < N; ++i) {
    // The last word takes all that is left, so a surplus delimiter ends up inside it and fails to
    // parse. For two words, "1-2-3" splits into "1" and "2-3", and the second is refused.
    const size_t end = i + 1 < N ? text.find(delimiter) : text.size();
    if (end == std::string_view::npos) return std::nullopt;
    const auto word = parse_word(text.substr(0, end));
    if (!word) return std::nullopt;
    words[i] = *word;
    // A delimiter is skipped with its word, but after the last word there is none, and removing
    // one more character would run past the end of the view.
    text.remove_prefix(end == text.size() ? end : end + 1);
  }
  return words;
}

// The record's lines as key and value, after the version line; nullopt when a
// line is neither a comment nor "key=value" or a key comes twice.
std::optional<std::map<std::string_view, std::string_view>> split_lines(std::string_view text) {
  // Keys and values are views into text, so the map must not outlive the caller's buffer.
  std::map<std::string_view, std::string_view> values;
  bool version_seen = false;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    // Dropping the carriage return lets a file with bare LF line ends parse like one with CR LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!version_seen) {
      // The version must be the very first line; a comment or an empty line ahead of it makes the
      // record invalid.
      if (line != kVersionLine) return std::nullopt;
      version_seen = true;
      continue;
    }
    if (line.empty() || line.front() == '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    // The first '=' splits the line, so a value may contain more of them. emplace leaves an
    // existing key alone and reports false, which is how a repeated key is noticed.
    if (!values.emplace(line.substr(0, equals), line.substr(equals + 1)).second) {
      return std::nullopt;
    }
  }
  // Only an empty text gets here without a version line.
  if (!version_seen) return std::nullopt;
  return values;
}

uint64_t fnv1a64(std::string_view bytes) {
  uint64_t hash = 0xCBF29CE484222325u;
  for (const char c : bytes) {
    // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed and the
    // hash would differ between systems. The multiplication wraps modulo 2^64 by design of the
    // hash.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001B3u;
  }
  return hash;
}

}  // namespace

RNGLib::Parameters ListRecord::walk_parameters() const {
  RNGLib::Parameters params;
  params.nazo = nazo;
  params.mac = mac;
  params.vcount = vcount;
  params.gxstat = gxstat;
  params.frame = frame;
  params.timer0_frequent = timer0_frequent;
  // With the drift left out, both Timer0 values are equal, so both boot messages of a date-time
  // are the same.
  params.timer0_shifted = drift_considered ? timer0_drift : timer0_frequent;
  return params;
}

RNGLib::DateTimeRange ListRecord::date_times() const {
  return list_date_times(lower_second, upper_second);
}

bool ListRecord::within_limits() const {
  return seconds_within_limits(lower_second, upper_second) && no_count_limit <= kMaxNoCount &&
         (!drift_considered || timer0_drift != timer0_frequent);
}

bool seconds_within_limits(uint32_t lower_second, uint32_t upper_second) {
  return lower_second <= upper_second && upper_second <= kMaxSecondBound;
}

// With seconds 5 to 10 the range begins at 00-01-01 00:00:05 and its end is 99-12-31 23:59:10, so
// the two ends also carry the bounds for the seconds of every minute.
RNGLib::DateTimeRange list_date_times(uint32_t lower_second, uint32_t upper_second) {
  return {{0, 1, 1, 0, 0, lower_second}, {99, 12, 31, 23, 59, upper_second}};
}

ListRecord make_list_record(const RNGLib::Parameters& walk_params, uint32_t timer0_drift,
                            uint32_t lower_second, uint32_t upper_second, uint32_t no_count_limit) {
  ListRecord record;
  record.nazo = walk_params.nazo;
  record.mac = walk_params.mac;
  record.vcount = walk_params.vcount;
  record.gxstat = walk_params.gxstat;
  record.frame = walk_params.frame;
  record.timer0_frequent = walk_params.timer0_frequent;
  record.timer0_drift = timer0_drift;
  // Derived from what the walk used, not from timer0_drift, which is kept even when the walk
  // ignored it.
  record.drift_considered = walk_params.timer0_shifted != walk_params.timer0_frequent;
  record.lower_second = lower_second;
  record.upper_second = upper_second;
  record.no_count_limit = no_count_limit;
  return record;
}

std::string format_list_record(const ListRecord& r) {
  using texts::format_text;
  std::string text(kVersionLine);
  text += "\r\n# What result.txt was made for: tidlist compares config.txt with it.\r\n";
  text += format_text("%s=%08x,%08x,%08x,%08x,%08x\r\n", kNazo, r.nazo[0], r.nazo[1], r.nazo[2],
                      r.nazo[3], r.nazo[4]);
  text += format_text("%s=%02x-%02x-%02x-%02x-%02x-%02x\r\n", kMac, r.mac[0], r.mac[1], r.mac[2],
                      r.mac[3], r.mac[4], r.mac[5]);
  text += format_text("%s=%x\r\n%s=%x\r\n%s=%x\r\n", kVCount, r.vcount, kGxStat, r.gxstat, kFrame,
                      r.frame);
  text +=
      format_text("%s=%x\r\n%s=%x\r\n%s=%s\r\n", kTimer0Frequent, r.timer0_frequent, kTimer0Drift,
                  r.timer0_drift, kDriftConsidered, r.drift_considered ? "yes" : "no");
  text += format_text("%s=%u-%u\r\n%s=%u\r\n", kSeconds, r.lower_second, r.upper_second, kNoLimit,
                      r.no_count_limit);
  // The cast matches the argument to %llx, since uint64_t is unsigned long on some systems.
  // Sixteen digits are also the most that parse_list_record accepts here.
  text += format_text("%s=%016llx\r\n", kResultChecksum,
                      static_cast<unsigned long long>(r.result_checksum));
  return text;
}

std::optional<ListRecord> parse_list_record(std::string_view text) {
  const auto values = split_lines(text);
  if (!values) return std::nullopt;
  // Only an absent key gives nullopt here; a key with nothing after '=' yields an empty view,
  // which the value parsers then refuse.
  auto value_of = [&](const char* key) -> std::optional<std::string_view> {
    const auto found = values->find(key);
    if (found == values->end()) return std::nullopt;
    return found->second;
  };
  auto word_of = [&](const char* key) -> std::optional<uint32_t> {
    const auto value = value_of(key);
    return value ? parse_word(*value) : std::nullopt;
  };
  const auto nazo = value_of(kNazo);
  const auto mac = value_of(kMac);
  const auto drift = value_of(kDriftConsidered);
  const auto seconds = value_of(kSeconds);
  const auto no_limit = value_of(kNoLimit);
  const auto checksum = value_of(kResultChecksum);
  if (!nazo || !mac || !drift || !seconds || !no_limit || !checksum) return std::nullopt;

  ListRecord record;
  const auto nazo_words = parse_words<5>(*nazo, ',');
  const auto mac_words = parse_words<6>(*mac, '-');
  const auto vcount = word_of(kVCount);
  const auto gxstat = word_of(kGxStat);
  const auto frame = word_of(kFrame);
  const auto frequent = word_of(kTimer0Frequent);
  const auto drift_timer0 = word_of(kTimer0Drift);
  if (!nazo_words || !mac_words || !vcount || !gxstat || !frame || !frequent || !drift_timer0) {
    return std::nullopt;
  }
  if (*drift != "yes" && *drift != "no") return std::nullopt;
  // "5-10" splits into 5 and 10. A second dash stays in the upper part and fails as a non-digit or
  // by length.
  const size_t dash = seconds->find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  const auto lower = parse_number(seconds->substr(0, dash), 10, 2);
  const auto upper = parse_number(seconds->substr(dash + 1), 10, 2);
  // A single digit is accepted, so "10" is refused here before within_limits compares anything.
  const auto limit = parse_number(*no_limit, 10, 1);
  const auto hash = parse_number(*checksum, 16, 16);
  if (!lower || !upper || !limit || !hash) return std::nullopt;

  record.nazo = *nazo_words;
  record.mac = *mac_words;
  record.vcount = *vcount;
  record.gxstat = *gxstat;
  record.frame = *frame;
  record.timer0_frequent = *frequent;
  record.timer0_drift = *drift_timer0;
  record.drift_considered = *drift == "yes";
  record.lower_second = static_cast<uint32_t>(*lower);
  record.upper_second = static_cast<uint32_t>(*upper);
  record.no_count_limit = static_cast<uint32_t>(*limit);
  record.result_checksum = *hash;
  // Nothing beyond the tool's limits is a record this tool writes.
  if (!record.within_limits()) return std::nullopt;
  return record;
}

std::optional<uint64_t> result_file_checksum(const std::string& path) {
  const RegularFile file(path);
  // The size is tested before the read, so a file of another length is not loaded, and again
  // afterwards, because the read may yield fewer bytes than the size promised.
  if (!file.is_open() || file.size() != kResultFileBytes) return std::nullopt;
  const std::optional<std::string> bytes = file.read_all(kResultFileBytes);
  if (!bytes || bytes->size() != kResultFileBytes) return std::nullopt;
  return fnv1a64(*bytes);
}

// The record comes by value: the checksum is filled in on the copy and the caller's own record
// keeps its old one.
int write_list_record(ListRecord record, const std::string& record_path,
                      const std::string& result_path) {
  const std::optional<uint64_t> checksum = result_file_checksum(result_path);
  if (!checksum) return EIO;
  record.result_checksum = *checksum;
  const std::string text = format_list_record(record);
  return replace_file(record_path, [&](OutputFile& file) { return file.write(text); });
}

std::optional<ListRecord> read_list_record(const std::string& record_path,
                                           const std::string& result_path) {
  const RegularFile file(record_path);
  if (!file.is_open()) return std::nullopt;
  const std::optional<std::string> text = file.read_all(kMaxListRecordBytes);
  if (!text) return std::nullopt;
  std::optional<ListRecord> record = parse_list_record(*text);
  // An empty optional never equals a number, so a result file that is missing or incomplete
  // rejects the record just as a different checksum does. The large file is hashed only after the
  // small one has parsed.
  if (!record || result_file_checksum(result_path) != record->result_checksum) return std::nullopt;
  return record;
}

}  // namespace tidlist
