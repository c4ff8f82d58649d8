#include "src/console/command_line.h"
#include "src/console/front_end.h"
#include "src/platform/interrupt.h"

int main(int argc, char** argv) {
  // First, so that nothing the tool opens later lands on a closed standard descriptor.
  tidlist::open_closed_standard_descriptors();
  tidlist::end_on_output_failure();
  if (const auto status = tidlist::handle_command_line(argc, argv)) return *status;
  tidlist::install_interrupt_handling();
  tidlist::end_on_allocation_failure();
  return tidlist::run();
}
