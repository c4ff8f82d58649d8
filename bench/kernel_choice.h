// The boot kernels a benchmark runs, chosen on its command line, so that the
// figures of every kernel this CPU can run are taken on one machine.
//
//   --kernel NAME   portable, avx2, sha-ni or avx512 (one this CPU runs), or
//                   all: every kernel this CPU runs, in turn
//
// Without the option a benchmark runs the kernel the dispatch chooses.
#ifndef TIDLIST_BENCH_KERNEL_CHOICE_H_
#define TIDLIST_BENCH_KERNEL_CHOICE_H_

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "src/kernels/boot_kernel.h"

namespace tidlist::bench {

// The kernels this build holds, by name.
inline std::string kernel_names() {
  std::string names;
  for (kernels::Kernel kernel : kernels::kAllKernels) {
    if (!kernels::kernel_named(kernels::kernel_name(kernel))) continue;
    names += kernels::kernel_name(kernel);
    names += ", ";
  }
  return names + "all";
}

// The kernels this CPU runs, by name.
inline std::string supported_kernel_names() {
  std::string supported;
  for (kernels::Kernel kernel : kernels::kAllKernels) {
    if (!kernels::kernel_supported(kernel)) continue;
    supported += supported.empty() ? "" : ", ";
    supported += kernels::kernel_name(kernel);
  }
  return supported;
}

// The kernels that NAME stands for; exits with status 2 and a message when
// it names none, or one this CPU cannot run (the engine refuses those).
inline std::vector<kernels::Kernel> kernels_named(const std::string& name) {
  if (name == "all") {
    std::vector<kernels::Kernel> kernels;
    for (kernels::Kernel kernel : kernels::kAllKernels) {
      if (kernels::kernel_supported(kernel)) kernels.push_back(kernel);
    }
    return kernels;
  }
  const std::optional<kernels::Kernel> kernel = kernels::kernel_named(name);
  if (!kernel) {
    std::fprintf(stderr, "unknown kernel \"%s\": type one of %s\n", name.c_str(),
                 kernel_names().c_str());
    std::exit(2);
  }
  if (!kernels::kernel_supported(*kernel)) {
    std::fprintf(stderr, "this CPU cannot run the %s kernel: type one of %s, or all\n",
                 name.c_str(), supported_kernel_names().c_str());
    std::exit(2);
  }
  return {*kernel};
}

// Makes the kernel entry points use `kernel`, one that kernels_named gave.
inline void use_kernel(kernels::Kernel kernel) {
  if (!kernels::force_kernel(kernel)) {
    std::fprintf(stderr, "this CPU cannot run the %s kernel\n", kernels::kernel_name(kernel));
    std::exit(2);
  }
}

// What the dispatch chose on this CPU, how long timing the kernels took, and
// what the fixed order of preference would have chosen.
inline std::string dispatch_summary() {
  const kernels::Kernel best = kernels::best_kernel();
  char text[160];
  std::snprintf(text, sizeof text, "%s, timed in %.3f ms (by order alone: %s)",
                kernels::kernel_name(best), kernels::kernel_timing_seconds() * 1e3,
                kernels::kernel_name(kernels::preferred_kernel()));
  return text;
}

// Takes "--kernel NAME" or "--kernel=NAME" out of argc/argv and returns the
// kernels it names; without it, the dispatch's choice. Exits with status 2
// when the option has no name or names no kernel this CPU runs.
inline std::vector<kernels::Kernel> take_kernel_choice(int& argc, char** argv) {
  std::vector<kernels::Kernel> kernels = {kernels::best_kernel()};
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--kernel") {
      if (i + 1 == argc) {
        std::fprintf(stderr, "--kernel needs a name: one of %s\n", kernel_names().c_str());
        std::exit(2);
      }
      kernels = kernels_named(argv[++i]);
    } else if (arg.starts_with("--kernel=")) {
      kernels = kernels_named(arg.substr(9));
    } else {
      argv[kept++] = argv[i];
    }
  }
  argc = kept;
  argv[argc] = nullptr;
  return kernels;
}

}  // namespace tidlist::bench

#endif  // TIDLIST_BENCH_KERNEL_CHOICE_H_
