// The built program started with arguments, its standard output and error
// apart: what the command-line tests and the search commands' tests run.
#ifndef TIDLIST_TESTS_SUPPORT_PROGRAM_ARGUMENTS_H_
#define TIDLIST_TESTS_SUPPORT_PROGRAM_ARGUMENTS_H_

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/files.h"
#include "tests/support/program.h"

namespace tidlist::test_support {

// Where the program's standard output and error go.
enum class Console { kPipes, kUtf8Terminal };

struct ProgramRun {
  ChildResult child;   // standard output (and error on a terminal) and status
  std::string errors;  // standard error, when it is a pipe of its own
};

// Runs the program with `arguments` in `dir` on an empty standard input. On a
// terminal, standard error shares the terminal with standard output.
inline ProgramRun run_with_arguments(const std::vector<std::string>& arguments, const TempDir& dir,
                                     Console console) {
  int error_pipe[2];
  if (pipe(error_pipe) != 0) std::abort();
  const std::string binary = program_path();
  const bool on_terminal = console == Console::kUtf8Terminal;
  ProgramRun run;
  run.child = run_in_child(on_terminal, "C.UTF-8", [&] {
    close(error_pipe[0]);
    dup2(on_terminal ? STDOUT_FILENO : error_pipe[1], STDERR_FILENO);
    close(error_pipe[1]);
    const int empty = open("/dev/null", O_RDONLY);
    dup2(empty, STDIN_FILENO);
    exec_program(binary, dir.path(), arguments);
  });
  close(error_pipe[1]);
  run.errors = read_all(error_pipe[0]);
  close(error_pipe[0]);
  return run;
}

}  // namespace tidlist::test_support

#endif  // TIDLIST_TESTS_SUPPORT_PROGRAM_ARGUMENTS_H_
