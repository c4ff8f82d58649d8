// Standard output sent elsewhere for a while: into a string for tests that
// compare what code prints, or away for benchmarks that time it. Free of
// GoogleTest, so benchmarks may use it.
#ifndef TIDLIST_TESTS_SUPPORT_STDOUT_CAPTURE_H_
#define TIDLIST_TESTS_SUPPORT_STDOUT_CAPTURE_H_

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace tidlist::test_support {

// Standard output goes to another file for the life of the object and is then
// restored. The stdio buffer is flushed at both ends, so each byte written
// through stdio lands on the side it was written on.
class StdoutRedirect {
 public:
  // To the open descriptor `fd`, which the caller may close at once.
  explicit StdoutRedirect(int fd) { redirect_to(fd); }
  // To the file at `path`, created or emptied ("/dev/null" to discard).
  explicit StdoutRedirect(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) std::abort();
    redirect_to(fd);
    close(fd);
  }
  ~StdoutRedirect() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StdoutRedirect(const StdoutRedirect&) = delete;
  StdoutRedirect& operator=(const StdoutRedirect&) = delete;

 private:
  void redirect_to(int fd) {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    if (saved_ < 0 || dup2(fd, STDOUT_FILENO) < 0) std::abort();
  }

  int saved_ = -1;
};

// Runs `body` with standard output sent to a temporary file and returns what
// it wrote there.
template <typename Body>
std::string capture_stdout(Body&& body) {
  std::FILE* sink = std::tmpfile();
  if (sink == nullptr) std::abort();
  {
    const StdoutRedirect redirect(fileno(sink));
    body();
  }
  std::string bytes;
  std::rewind(sink);
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, sink)) > 0;) bytes.append(buffer, n);
  std::fclose(sink);
  return bytes;
}

}  // namespace tidlist::test_support

#endif  // TIDLIST_TESTS_SUPPORT_STDOUT_CAPTURE_H_
