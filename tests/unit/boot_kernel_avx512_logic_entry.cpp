// One entry point of the sixteen-lane kernel built for AVX2, under the name
// the build gives it (cmake/avx512_logic_test.cmake), so that
// the kernel table of boot_kernel_test can check its logic on CPUs without AVX-512.
// Built once per entry point: the kernel's three entry points compile side by
// side.
#include "src/kernels/avx512_kernel.h"

namespace tidlist::kernels::internal {

extern const decltype(&TIDLIST_AVX512_LOGIC_FUNCTION) TIDLIST_AVX512_LOGIC_NAME;
constinit const decltype(&TIDLIST_AVX512_LOGIC_FUNCTION) TIDLIST_AVX512_LOGIC_NAME =
    TIDLIST_AVX512_LOGIC_FUNCTION;

}  // namespace tidlist::kernels::internal
