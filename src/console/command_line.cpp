#include "src/console/command_line.h"

#include <string>
#include <string_view>
#include <vector>

#include "src/console/search_commands.h"
#include "src/platform/interrupt.h"
#include "src/platform/terminal.h"
#include "src/text/texts.h"
#include "src/walk/fast_walk.h"

namespace tidlist {
namespace {

// Set by the build from the project's version.
constexpr const char* kVersion = TIDLIST_VERSION;

bool looks_like_option(std::string_view argument) {
  return argument.size() > 1 && argument.front() == '-';
}

// Writes the error for argument `index` (`argument`), which the tool does not
// take: `opening`, the argument and the line that says what to type instead.
// A window that the tool is alone in closes when it ends: it says what to do
// instead and stays open until Enter.
int report_bad_argument(std::string_view opening, int index, std::string_view argument) {
  terminal::write_error(opening);
  terminal::write_error_argument(index, argument);
  terminal::write_error(texts::kBadArgumentClose);
  if (terminal::is_alone_in_its_window()) {
    terminal::write_error(texts::kAloneInWindowHint);
    terminal::write_error(texts::kPressEnterToClose);
    terminal::wait_for_enter();
  }
  return kUsageErrorStatus;
}

}  // namespace

std::optional<int> handle_command_line(int argc, const char* const* argv) {
  if (argc <= 1) return std::nullopt;
  std::string_view first = argv[1];
  if (first == "find" || first == "miss") {
    // A search runs long: Ctrl-C keeps what it found (InterruptStops).
    install_interrupt_handling();
    const std::vector<std::string> args(argv + 2, argv + argc);
    return first == "find" ? run_find_command(args) : run_miss_command(args);
  }
  // What Windows programs take for help, and the short form.
  if (first == "/?" || first == "-h") first = "--help";
  if (first != "--help" && first != "--version") {
    return report_bad_argument(
        looks_like_option(first) ? texts::kUnknownOptionOpening : texts::kExtraArgumentOpening, 1,
        first);
  }
  // Whatever follows a known option is one argument too many, even a known one.
  if (argc > 2) return report_bad_argument(texts::kExtraArgumentOpening, 2, argv[2]);
  if (first == "--help") {
    terminal::write(texts::kUsage);
  } else {
    terminal::write(texts::version_line(kVersion));
    const walk::WalkSetup setup = walk::walk_setup();
    terminal::write(texts::version_walk_line(setup.kernel, setup.threads));
  }
  terminal::flush();
  return 0;
}

}  // namespace tidlist
