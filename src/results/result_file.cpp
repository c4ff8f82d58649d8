/*
 * Writes the result table as lines of one fixed length and checks or reads them back. The fixed
 * length carries the design: a TID's line lies at TID times kResultLineBytes, so a lookup reads
 * one line and a full check reads equal blocks. The writer and the full check feed the same bytes
 * to ContentChecksum, so an undamaged file yields on checking the value it had on writing.
 * check_result_file_line is the shared judge of a line, for the full check and for single lookups
 * alike.
 */
#include "src/results/result_file.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "src/platform/file_access.h"
#include "src/results/result_line.h"
#include "src/text/texts.h"

namespace tidlist {
namespace {

// Bytes of lines collected before each write.
constexpr size_t kWritePieceBytes = 1 << 18;

// Odd, so multiplying by it modulo 2^64 can be undone and maps no two values to the same one.
constexpr uint64_t kChecksumMultiplier = 0x9E3779B97F4A7C15u;

// bits must be 1 to 63, because 0 would shift right by the full 64 bits, which is undefined.
uint64_t rotated(uint64_t value, unsigned bits) { return value << bits | value >> (64 - bits); }

// The little-endian 64-bit word at `bytes`, the same on every system.
uint64_t word_at(const unsigned char* bytes) {
  uint64_t word = 0;
  // Starting from the highest byte leaves bytes[0] lowest: 01 02 followed by six zero bytes gives
  // 0x0201.
  for (int i = 7; i >= 0; --i) word = word << 8 | bytes[i];
  return word;
}

// Each step is reversible, so for a given lane two different words never give the same result.
uint64_t mixed(uint64_t lane, uint64_t word) {
  return rotated(lane ^ word, 29) * kChecksumMultiplier;
}

// Writes every line of `table` to `file`; returns 0 or the errno of the first
// failure. The lines are assembled in one buffer and written in large pieces,
// and `checksum` takes them as they go.
int write_lines(const ResultTable& table, OutputFile& file, ContentChecksum& checksum) {
  std::string piece;
  // A line is added only while the piece is below the threshold, so the spare room for two lines
  // keeps the buffer from growing.
  piece.reserve(kWritePieceBytes + 2 * kResultLineBytes);
  for (unsigned tid = 0; tid < kTidCount; ++tid) {
    char number[kTidDigits];
    // Fills the digits from the right and goes on through the leading places, so 42 becomes
    // "00042".
    for (std::size_t value = tid, digit = kTidDigits; digit-- > 0; value /= 10) {
      number[digit] = static_cast<char>('0' + value % 10);
    }
    piece.append(number, sizeof number).append(kTidSeparator).append(table[tid]);
    piece.append(kResultLineEnd);
    // The test for the last TID writes out the remainder, which seldom reaches the threshold
    // exactly.
    if (piece.size() >= kWritePieceBytes || tid + 1 == kTidCount) {
      checksum.add(piece);
      if (const int error = file.write(piece); error != 0) return error;
      piece.clear();
    }
  }
  return 0;
}

}  // namespace

void ContentChecksum::add_block(const unsigned char* block) {
  for (std::size_t lane = 0; lane < lanes_.size(); ++lane) {
    lanes_[lane] = mixed(lanes_[lane], word_at(block + 8 * lane));
  }
}

// The result depends on the bytes alone, not on how calls divide them, so the writer and the
// checker may use pieces of different sizes.
void ContentChecksum::add(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  length_ += size;
  // Bytes left from the last call come first in the stream, so they are topped up to a whole block
  // before new data is taken directly.
  if (pending_bytes_ > 0) {
    const std::size_t taken = std::min(size, kBlockBytes - pending_bytes_);
    std::memcpy(pending_.data() + pending_bytes_, data, taken);
    pending_bytes_ += taken;
    data += taken;
    size -= taken;
    // The input ran out before the block was full; what there is waits for the next call.
    if (pending_bytes_ < kBlockBytes) return;
    add_block(pending_.data());
    pending_bytes_ = 0;
  }
  for (; size >= kBlockBytes; data += kBlockBytes, size -= kBlockBytes) add_block(data);
  std::memcpy(pending_.data(), data, size);
  pending_bytes_ = size;
}

uint64_t ContentChecksum::value() const {
  // Works on a copy, so the padding never enters the running state and more bytes can be added
  // afterwards.
  ContentChecksum last = *this;
  // The bytes short of a block, padded with zeros; the length tells them apart.
  if (last.pending_bytes_ > 0) {
    std::fill(last.pending_.begin() + static_cast<std::ptrdiff_t>(last.pending_bytes_),
              last.pending_.end(), 0);
    last.add_block(last.pending_.data());
  }
  uint64_t hash = length_;
  for (const uint64_t lane : last.lanes_) hash = mixed(hash, lane);
  // The finalizer of splitmix64: every bit of the lanes reaches every bit.
  hash = (hash ^ (hash >> 30)) * 0xBF58476D1CE4E5B9u;
  hash = (hash ^ (hash >> 27)) * 0x94D049BB133111EBu;
  return hash ^ (hash >> 31);
}

uint64_t content_checksum(std::string_view bytes) {
  ContentChecksum checksum;
  checksum.add(bytes);
  return checksum.value();
}

int write_result_file(const ResultTable& table, const std::string& path,
                      WrittenResultFile* written) {
  // write_lines indexes the table up to kTidCount, so a table of another size is refused before
  // the file is touched.
  if (table.size() != kTidCount) return EINVAL;
  ContentChecksum checksum;
  FileIdentity identity;
  const int error = replace_file(
      path,
      [&](OutputFile& file) {
        // A fresh file each call: the checksum starts again too.
        checksum = ContentChecksum();
        return write_lines(table, file, checksum);
      },
      &identity);
  // On failure the caller's struct stays as it was.
  if (error == 0 && written != nullptr) *written = {checksum.value(), identity};
  return error;
}

int check_result_file_storable(const std::string& path) {
  return check_replaceable(path, kResultFileBytes);
}

namespace {

// The probe of a file just opened.
ResultFileProbe probe_of(const RegularFile& file) {
  using State = ResultFileProbe::State;
  ResultFileProbe probe;
  switch (file.status()) {
    case RegularFile::Status::kOpen:
      // Complete means the right size only; the lines themselves are judged in check_result_file.
      probe.state = file.size() == kResultFileBytes ? State::kComplete : State::kWrongSize;
      probe.size = file.size();
      probe.identity = file.identity();
      break;
    case RegularFile::Status::kMissing:
      probe.state = State::kMissing;
      break;
    case RegularFile::Status::kNotRegular:
      probe.state = State::kNotRegular;
      break;
    case RegularFile::Status::kFailed:
      probe.state = State::kOpenFailed;
      probe.error = file.error();
      break;
  }
  return probe;
}

// Lines read at once by check_result_file(); kTidCount is a multiple of it.
constexpr unsigned kLinesPerRead = 4096;
// Otherwise the last block would ask for lines beyond the last TID and report them as damage.
static_assert(kTidCount % kLinesPerRead == 0);

}  // namespace

LineDamage check_result_file_line(std::string_view line, unsigned tid) {
  // This must come first: the indexing and substr calls below rely on a line of full length.
  if (line.size() != kResultLineBytes) return LineDamage::kUnreadable;
  for (std::size_t value = tid, digit = kTidDigits; digit-- > 0; value /= 10) {
    if (line[digit] != static_cast<char>('0' + value % 10)) return LineDamage::kNumber;
  }
  // The range is tested as well because matching digits do not prove it: 65536 would match a line
  // numbered "65536", though the last TID is 65535.
  if (tid >= kTidCount || line.substr(kTidDigits, kTidSeparator.size()) != kTidSeparator) {
    return LineDamage::kNumber;
  }
  if (!is_stored_entry(line.substr(kEntryOffset, kResultLineLength))) return LineDamage::kEntry;
  if (line.substr(kEntryOffset + kResultLineLength) != kResultLineEnd) return LineDamage::kLineEnd;
  return LineDamage::kNone;
}

ResultFileProbe probe_result_file(const std::string& path) { return probe_of(RegularFile(path)); }

ResultFileProbe check_result_file(const std::string& path) {
  const RegularFile file(path);
  ResultFileProbe probe = probe_of(file);
  if (!probe.complete()) return probe;
  std::string lines(size_t{kLinesPerRead} * kResultLineBytes, '\0');
  ContentChecksum checksum;
  for (unsigned first = 0; first < kTidCount; first += kLinesPerRead) {
    const size_t got = file.read_at(uint64_t{first} * kResultLineBytes, lines.data(), lines.size());
    const std::string_view read(lines.data(), got);
    checksum.add(read);
    for (unsigned i = 0; i < kLinesPerRead; ++i) {
      const size_t at = size_t{i} * kResultLineBytes;
      // substr throws when it starts past the end, so lines wholly missing after a short read
      // become empty. They and a line cut in the middle then fail the length check.
      const std::string_view line = at < read.size() ? read.substr(at, kResultLineBytes) : "";
      const LineDamage damage = check_result_file_line(line, first + i);
      if (damage != LineDamage::kNone) {
        probe.state = ResultFileProbe::State::kDamaged;
        probe.damaged_tid = first + i;
        probe.damage = damage;
        return probe;
      }
    }
  }
  // Set only when every line has passed; the returns above leave the checksum unset.
  probe.checksum = checksum.value();
  return probe;
}

std::string read_result_line(const std::string& path, uint64_t tid) {
  if (tid >= kTidCount) return {};
  const RegularFile file(path);
  char line[kResultLineBytes];
  const size_t length = file.read_at(tid * kResultLineBytes, line, sizeof line);
  // A short read is caught here by its length, and a line that carries another TID's number by its
  // digits, so a lookup never shows a neighbour's entry.
  if (check_result_file_line({line, length}, static_cast<unsigned>(tid)) != LineDamage::kNone) {
    return {};
  }
  return std::string(line, kResultLineBytes - kResultLineEnd.size());
}

std::string unusable_result_file_text(const ResultFileProbe& probe) {
  using State = ResultFileProbe::State;
  switch (probe.state) {
    case State::kComplete:
    case State::kMissing:
      return {};
    case State::kWrongSize:
      return texts::result_wrong_size(probe.size, kResultFileBytes);
    case State::kNotRegular:
      return std::string(texts::kResultNotRegularFile) + "\n";
    case State::kOpenFailed:
      return texts::result_open_failed(std::strerror(probe.error));
    case State::kDamaged:
      break;
  }
  // Only a damaged file reaches this switch, since the other states returned above.
  switch (probe.damage) {
    case LineDamage::kNumber:
      return texts::result_number_damaged(probe.damaged_tid);
    case LineDamage::kEntry:
      return texts::result_entry_damaged(probe.damaged_tid);
    case LineDamage::kLineEnd:
      return texts::result_line_end_damaged(probe.damaged_tid);
    case LineDamage::kNone:
    case LineDamage::kUnreadable:
      break;
  }
  return texts::result_line_unreadable(probe.damaged_tid);
}

std::optional<ResultEntry> parse_result_file_line(std::string_view file_line, uint32_t tid) {
  // Five digits and ", " before the result line.
  constexpr size_t kTidPrefixBytes = 7;
  if (file_line.size() < kTidPrefixBytes || file_line.substr(5, 2) != ", ") return std::nullopt;
  uint32_t value = 0;
  for (const char c : file_line.substr(0, 5)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  // The line must carry the number asked for. Five digits give at most 99999, so value cannot
  // overflow.
  if (value != tid) return std::nullopt;
  return parse_result_line(file_line.substr(kTidPrefixBytes));
}

}  // namespace tidlist
