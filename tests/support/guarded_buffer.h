// A copy of some items that ends where a page ends, followed by a page that
// cannot be read or written: a read one item past the end faults at once
// instead of finding whatever lies beyond, which a comparison of results
// would never notice. For the inputs of the kernels, whose vector loads and
// tails must stay inside the buffers they are given.
#ifndef TIDLIST_TESTS_SUPPORT_GUARDED_BUFFER_H_
#define TIDLIST_TESTS_SUPPORT_GUARDED_BUFFER_H_

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

namespace tidlist::test_support {

template <typename T>
class GuardedBuffer {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  explicit GuardedBuffer(std::span<const T> items) : size_(items.size()) {
    const size_t page = page_size();
    const size_t bytes = items.size_bytes();
    const size_t data_pages = (bytes + page - 1) / page;
    mapped_bytes_ = (data_pages + 1) * page;
    base_ = static_cast<char*>(map(mapped_bytes_));
    char* guard = base_ + data_pages * page;
    protect(guard, page);
    data_ = reinterpret_cast<T*>(guard - bytes);
    if (bytes > 0) std::memcpy(data_, items.data(), bytes);
  }
  explicit GuardedBuffer(const std::vector<T>& items) : GuardedBuffer(std::span<const T>(items)) {}
  ~GuardedBuffer() { unmap(base_, mapped_bytes_); }
  GuardedBuffer(const GuardedBuffer&) = delete;
  GuardedBuffer& operator=(const GuardedBuffer&) = delete;

  // The items; with none, the start of the guard page.
  T* data() { return data_; }
  const T* data() const { return data_; }
  size_t size() const { return size_; }

 private:
#if defined(_WIN32)
  static size_t page_size() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwPageSize;
  }
  static void* map(size_t bytes) {
    void* base = VirtualAlloc(nullptr, bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
    if (base == nullptr) std::abort();
    return base;
  }
  static void protect(void* guard, size_t bytes) {
    DWORD before = 0;
    if (!VirtualProtect(guard, bytes, PAGE_NOACCESS, &before)) std::abort();
  }
  static void unmap(void* base, size_t) { VirtualFree(base, 0, MEM_RELEASE); }
#else
  static size_t page_size() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
  static void* map(size_t bytes) {
    void* base = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) std::abort();
    return base;
  }
  static void protect(void* guard, size_t bytes) {
    if (mprotect(guard, bytes, PROT_NONE) != 0) std::abort();
  }
  static void unmap(void* base, size_t bytes) { munmap(base, bytes); }
#endif

  size_t size_;
  size_t mapped_bytes_ = 0;
  char* base_ = nullptr;
  T* data_ = nullptr;
};

}  // namespace tidlist::test_support

#endif  // TIDLIST_TESTS_SUPPORT_GUARDED_BUFFER_H_
