// The example console and stdout capture, for the sources that include this
// older name (the boot kernel tests and benchmark). The helpers live in
// tests/support/, one header for each kind; new code includes those.
#ifndef TIDLIST_TESTS_TEST_SUPPORT_H_
#define TIDLIST_TESTS_TEST_SUPPORT_H_

#include "tests/support/parameters.h"
#include "tests/support/stdout_capture.h"

#endif  // TIDLIST_TESTS_TEST_SUPPORT_H_
