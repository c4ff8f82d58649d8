#include "src/platform/processors.h"

namespace tidlist {

// An engine runs on the one thread of its Web Worker: the page spreads its
// work over workers of its own.
unsigned usable_processor_count() { return 1; }

}  // namespace tidlist
