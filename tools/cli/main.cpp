/*
 * Runs RunCli on the arguments after argv[0]; its result is the exit code.
 */
#include <iostream>

#include "cli/command.h"

int main(int argc, char** argv) {
  orv::cli::Args args(argv + 1, argv + argc);
  int rc = orv::cli::RunCli(args, std::cout, std::cerr);
  std::cout.flush();
  return rc;
}
