// The AVX-512 variant: the sixteen-lane kernel built with this file's AVX-512
// flags (src/CMakeLists.txt).
#include "src/kernels/avx512_kernel.h"

namespace tidlist::kernels::internal {

constinit const KernelEntry kAvx512Entry = kSixteenLaneEntry;

}  // namespace tidlist::kernels::internal
