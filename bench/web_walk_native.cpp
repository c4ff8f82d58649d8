// The page's walk (src/web: chunk walkers) run natively, as the measure the
// WebAssembly build is held to in web_walk_bench.mjs: `threads` walkers, each
// on a thread of its own walking its own `positions` date-times of a walk with
// two Timer0 values (no early finish), with the kernel named (or "best").
//
//   web_walk_native KERNEL THREADS POSITIONS
//
// Prints one line of JSON: the kernel, the threads, the seconds and the
// date-times per second of each walker and of all of them.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/kernel_choice.h"
#include "src/web/chunk_walk.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: web_walk_native KERNEL THREADS POSITIONS\n");
    return 2;
  }
  // "best": the kernel the dispatch picks on this CPU, as the console tool runs.
  const std::string kernel = argv[1];
  tidlist::bench::use_kernel(kernel == "best" ? tidlist::kernels::best_kernel()
                                              : tidlist::bench::kernels_named(kernel).front());
  const unsigned threads = static_cast<unsigned>(std::max(1, std::atoi(argv[2])));
  const uint64_t positions = std::strtoull(argv[3], nullptr, 10);
  RNGLib::Parameters params;
  params.nazo = RNGLib::nazo_from_base(0x02215F10u);
  params.mac = {0x00, 0x09, 0xBF, 0x12, 0x34, 0x56};
  params.vcount = 0x5F;
  params.gxstat = 0x06;
  params.frame = 0x08;
  params.timer0_frequent = 0xC79;
  params.timer0_shifted = 0xC7A;
  const tidlist::ListRecord record = tidlist::make_list_record(params, 0xC7A, 0, 59, 9);
  std::vector<double> seconds(threads);
  const auto started = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> walkers;
    for (unsigned t = 0; t < threads; ++t) {
      walkers.emplace_back([&, t] {
        tidlist::web::ChunkWalker walker(record);
        const auto begun = std::chrono::steady_clock::now();
        // In the page's large chunks.
        for (uint64_t at = t * positions; at < (t + 1) * positions; at += 131072) {
          walker.walk(at, std::min((t + 1) * positions, at + 131072));
        }
        seconds[t] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
      });
    }
  }
  const double all =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::string per_walker;
  for (unsigned t = 0; t < threads; ++t) {
    char rate[32];
    std::snprintf(rate, sizeof rate, "%s%.0f", t ? "," : "",
                  static_cast<double>(positions) / seconds[t]);
    per_walker += rate;
  }
  std::printf(
      "{\"kernel\":\"%s\",\"threads\":%u,\"seconds\":%.3f,\"total_rate\":%.0f,"
      "\"per_walker\":[%s]}\n",
      tidlist::kernels::kernel_name(tidlist::kernels::active_kernel()), threads, all,
      static_cast<double>(positions) * threads / all, per_walker.c_str());
  return 0;
}
