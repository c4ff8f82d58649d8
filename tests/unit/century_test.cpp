// One whole century with two different Timer0 values, against checksums of
// what the plain reference walk (MakeTIDList) gave for the same input.
//
// The checksums were made once by running MakeTIDList over 2000-2099 with the
// parameters below (seconds 9 to 9, No limit 9), writing each merged line as
// "%05u, " + line + CR LF for TIDs 0-65535 and taking SHA-256 of those
// 3,145,728 bytes, and of the bytes the walk printed on standard output. That
// run takes over a minute; this test runs the fast walk in about a second.
#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdio>
#include <string>

#include "src/results/result_file.h"
#include "src/walk/fast_walk.h"
#include "src/walk/progress_sink.h"
#include "tests/support/files.h"
#include "tests/support/parameters.h"
#include "tests/support/shown_progress.h"
#include "tests/support/stdout_capture.h"

namespace {

std::string sha256_hex(const std::string& bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  std::string hex;
  char pair[3];
  for (unsigned char byte : digest) {
    std::snprintf(pair, sizeof pair, "%02x", byte);
    hex += pair;
  }
  return hex;
}

TEST(CenturyTest, WholeCenturyMatchesTheReferenceChecksums) {
  const RNGLib::Parameters params = tidlist::test_support::example_parameters();
  const RNGLib::DateTimeRange range{{0, 1, 1, 0, 0, 9}, {99, 12, 31, 23, 59, 9}};

  tidlist::walk::WalkResult result;
  const std::string printed = tidlist::test_support::capture_stdout([&] {
    tidlist::walk::WalkOptions options;
    options.no_count_limit = 9;
    tidlist::test_support::ShownProgress progress(tidlist::walk::WalkPlan(range).size());
    result = tidlist::walk::fast_walk(params, range, options, progress.sink());
  });

  EXPECT_EQ(result.found_count, 7413u);
  EXPECT_EQ(printed.size(), 95031u);
  EXPECT_EQ(sha256_hex(printed),
            "e73a5570dd7d37a7b557dacff0449d57313214c3cc54bbdb863c1d832076b855");

  const tidlist::test_support::TempDir dir;
  const auto path = dir.path() / "result.txt";
  ASSERT_EQ(tidlist::write_result_file(result.table, path.string()), 0);
  const std::string bytes = tidlist::test_support::read_file(path);
  EXPECT_EQ(bytes.size(), 3145728u);
  EXPECT_EQ(sha256_hex(bytes), "1ab6f8e43af3b86b0fc3f7e69fde5b59866d6dea065af0b526a9113cf71f7b3e");
}

}  // namespace
