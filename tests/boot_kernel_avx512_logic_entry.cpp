// The sixteen-lane kernel built for AVX2 (see tests/CMakeLists.txt) under its
// own entry, so that boot_kernel_avx512_logic_test can check its logic on
// CPUs without AVX-512.
#include "src/list/engine/boot_kernel_avx512_impl.h"

namespace tidlist::engine::internal {

extern const KernelEntry kAvx512LogicEntry;
constinit const KernelEntry kAvx512LogicEntry = kSixteenLaneEntry;

}  // namespace tidlist::engine::internal
