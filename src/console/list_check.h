// The front end's use of the list's record (src/results/list_record.h): at
// start, a config.txt that describes other boot parameters than the list's is
// named and the user asked whether to make the list anew; at a lookup on a
// terminal, a second line says whether the entry holds under the drift Timer0.
#ifndef TIDLIST_CONSOLE_LIST_CHECK_H_
#define TIDLIST_CONSOLE_LIST_CHECK_H_

#include <string_view>
#include <vector>

#include "src/config/parse_vardel_config.h"
#include "src/results/list_record.h"

namespace tidlist {

// The labels (texts::kLabel...) of the parameters in which a configuration
// read from config.txt differs from those `record` was made for, in the order
// of the echo; empty when it does not describe the first title, whose
// parameters the creation dialogue would take from it. The Timer0 values are
// compared as the dialogue would take them: a configuration with one Timer0
// value (the old layout, or two equal ones) has the two asked again, so its value
// differs only when it is neither of the list's two; the drift Timer0 counts
// only for a list that took the drift into account.
std::vector<std::string_view> config_differences(const ParseVardelConfig& config,
                                                 const ListRecord& record);

enum class ListCheck { kKeep, kRemake, kEndOfInput };

// Reads config.txt; when it is readable and config_differences() finds any,
// says which and asks whether to make the list anew: Y or y (the whole answer,
// blanks aside) remakes it, Enter or anything else keeps it. Without a
// difference nothing is printed or read.
ListCheck check_list_against_config(const ListRecord& record);

}  // namespace tidlist

#endif  // TIDLIST_CONSOLE_LIST_CHECK_H_
