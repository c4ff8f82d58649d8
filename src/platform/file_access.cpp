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

}  // namespace tidlist
