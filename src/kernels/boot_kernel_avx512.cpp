// The AVX-512 variant: the sixteen-lane kernel built with this file's AVX-512
// flags (src/CMakeLists.txt).
#include "src/kernels/boot_kernel_avx512_impl.h"

namespace tidlist::engine::internal {

constinit const KernelEntry kAvx512Entry = kSixteenLaneEntry;

}  // namespace tidlist::engine::internal
