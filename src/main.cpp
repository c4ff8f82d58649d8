#include "src/front_end.h"
#include "src/interrupt.h"

int main() {
  tidlist::open_closed_standard_descriptors();
  tidlist::install_interrupt_handling();
  return tidlist::run();
}
