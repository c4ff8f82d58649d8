// Helpers shared by the tests and benchmarks.
#ifndef TIDLIST_TESTS_TEST_SUPPORT_H_
#define TIDLIST_TESTS_TEST_SUPPORT_H_

#include <unistd.h>

#include <cstdio>
#include <string>

#include "rnglib/parameters.h"

namespace tidlist::test_support {

// The example console: nazo base 0x02215F10, VCount 0x60, GxStat 6, Frame 8,
// MAC 0A-1B-2C-3D-4E-5F, drift Timer0 0xC7A, frequent Timer0 0xC79.
inline RNGLib::Parameters example_parameters() {
  RNGLib::Parameters params;
  params.nazo = RNGLib::nazo_from_base(0x02215F10u);
  params.vcount = 0x60;
  params.gxstat = 0x06;
  params.frame = 0x08;
  params.mac = {0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F};
  params.timer0_shifted = 0xC7A;
  params.timer0_frequent = 0xC79;
  params.timer0 = 0xC79;
  return params;
}

// Runs `body` with standard output sent to a temporary file and returns what
// it wrote there.
template <typename Body>
std::string capture_stdout(Body&& body) {
  std::fflush(stdout);
  std::FILE* sink = std::tmpfile();
  const int saved = dup(STDOUT_FILENO);
  if (sink != nullptr) dup2(fileno(sink), STDOUT_FILENO);
  body();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string bytes;
  if (sink == nullptr) return bytes;
  std::rewind(sink);
  char buffer[65536];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, sink)) > 0;) bytes.append(buffer, n);
  std::fclose(sink);
  return bytes;
}

}  // namespace tidlist::test_support

#endif  // TIDLIST_TESTS_TEST_SUPPORT_H_
