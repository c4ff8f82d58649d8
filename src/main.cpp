#include "src/console.h"
#include "src/texts.h"

int main() {
  tidlist::console::message(tidlist::texts::kAbout);
  return 0;
}
