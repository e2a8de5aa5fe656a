#include <cstring>
#include <string>
#include <vector>

#include "entry/key_test.h"
#include "entry/program.h"

// The logger's program entry.
int main(int argc, char **argv) {
  // `vexa --keys`: check a terminal's keys before a contest.
  if (argc == 2 && std::strcmp(argv[1], "--keys") == 0) return vexa::keyTestProgram();

  std::vector<std::string> args(argv + 1, argv + argc);
  return vexa::runVexaProgram(args);
}
