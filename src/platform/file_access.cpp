#include "src/platform/file_access.h"

#include <algorithm>
#include <cstdint>

namespace tidlist {

size_t RegularFile::read_at(uint64_t offset, char* buffer, size_t count) const {
  if (handle_ < 0) return 0;
  size_t done = 0;
  while (done < count) {
    const int64_t got = read_some(offset + done, buffer + done, count - done);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  return done;
}

std::optional<std::string> RegularFile::read_all(size_t limit) const {
  if (handle_ < 0 || size_ > limit) return std::nullopt;
  // The size is only a hint (files in /proc claim 0): the buffer grows as the
  // bytes come, to one byte past the limit, which tells a file over the limit.
  std::string text(static_cast<size_t>(size_) + 1, '\0');
  size_t done = 0;
  for (;;) {
    if (done == text.size()) {
      if (done > limit) return std::nullopt;
      text.resize(std::min(text.size() * 2, limit == SIZE_MAX ? limit : limit + 1));
    }
    const int64_t got = read_some(done, text.data() + done, text.size() - done);
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  text.resize(done);
  return text;
}

bool has_room(const FreeBlocks& room, bool privileged, uint64_t bytes) {
  if (room.total == 0 || room.block_bytes == 0) return true;
  const uint64_t free_blocks = privileged ? room.for_superuser : room.for_others;
  // In whole blocks, so that no product overflows.
  const uint64_t needed = bytes / room.block_bytes + (bytes % room.block_bytes != 0 ? 1 : 0);
  return free_blocks >= needed;
}

}  // namespace tidlist
