// The tool's command line. With no argument the tool runs its dialogue as
// usual; `find` and `miss` run the searches of search_commands.h and end the
// program; --help (also -h and /?) and --version alone print their text on
// standard output and end the program (--version also names the boot kernel and the thread count
// a walk would use on this machine, for a player's report); anything else is
// an error on standard error. Every text, the argument in the error too, goes
// through the console module, so it comes out in the console's encoding. A
// console window that the tool is alone in (a file dropped onto it) is told
// what to do instead and kept open until Enter, so the error can be read.
#ifndef TIDLIST_CONSOLE_COMMAND_LINE_H_
#define TIDLIST_CONSOLE_COMMAND_LINE_H_

#include <optional>

namespace tidlist {

// Exit status of a command line the tool does not take.
inline constexpr int kUsageErrorStatus = 2;

// Handles main's arguments (argv[0] is the program name). Returns the exit
// status when the command line ends the program (0 after --help or
// --version, kUsageErrorStatus after an error), or nothing when the tool is
// to run its dialogue.
std::optional<int> handle_command_line(int argc, const char* const* argv);

}  // namespace tidlist

#endif  // TIDLIST_CONSOLE_COMMAND_LINE_H_
