#include "src/front_end.h"
#include "src/interrupt.h"

int main() {
  tidlist::install_interrupt_handling();
  return tidlist::run();
}
