// Restores, at the end of a test, the boot kernel variant in use at its start.
#ifndef TIDLIST_TESTS_SUPPORT_KERNEL_GUARD_H_
#define TIDLIST_TESTS_SUPPORT_KERNEL_GUARD_H_

#include "src/kernels/boot_kernel.h"

namespace tidlist::test_support {

class KernelGuard {
 public:
  KernelGuard() : saved_(kernels::active_kernel()) {}
  // The saved variant was running, so this CPU runs it and it is taken back.
  ~KernelGuard() { static_cast<void>(kernels::force_kernel(saved_)); }
  KernelGuard(const KernelGuard&) = delete;
  KernelGuard& operator=(const KernelGuard&) = delete;

 private:
  kernels::Kernel saved_;
};

}  // namespace tidlist::test_support

#endif  // TIDLIST_TESTS_SUPPORT_KERNEL_GUARD_H_
