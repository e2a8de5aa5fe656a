#include <cstdio>
#include <cstring>

#include "entry/key_test.h"

// The logger's program entry. The entry form arrives with its own work;
// until then the program says so plainly instead of pretending to log.
int main(int argc, char **argv) {
  // `vexa --keys`: check a terminal's keys before a contest.
  if (argc == 2 && std::strcmp(argv[1], "--keys") == 0) return vexa::keyTestProgram();

  std::fputs("vexa: the logger is not built yet in this version (try vexa --keys).\n", stderr);
  return 2;
}
