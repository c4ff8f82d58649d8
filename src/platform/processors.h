// The processors the tool's walk may spread over.
#ifndef TIDLIST_PLATFORM_PROCESSORS_H_
#define TIDLIST_PLATFORM_PROCESSORS_H_

namespace tidlist {

// The number of logical CPUs this process may run on, at least 1: those of
// its affinity mask, else all that the system reports. On Windows the mask
// covers the process's processor group, so at most 64. In the web page's
// engine 1: each engine has its worker's one thread.
unsigned usable_processor_count();

}  // namespace tidlist

#endif  // TIDLIST_PLATFORM_PROCESSORS_H_
