// The merged table of one run: 65536 result lines indexed by TID.
#ifndef TIDLIST_RESULTS_RESULT_TABLE_H_
#define TIDLIST_RESULTS_RESULT_TABLE_H_

#include <string>
#include <vector>

namespace tidlist {

inline constexpr unsigned kTidCount = 65536;

using ResultTable = std::vector<std::string>;

}  // namespace tidlist

#endif  // TIDLIST_RESULTS_RESULT_TABLE_H_
