/*
 * Runs the front end unless the command line already yields an exit status.
 */
#include "src/command_line.h"
#include "src/front_end.h"
#include "src/interrupt.h"

int main(int argc, char** argv) {
  if (const auto status = tidlist::handle_command_line(argc, argv)) return *status;
  tidlist::install_interrupt_handling();
  return tidlist::run();
}
