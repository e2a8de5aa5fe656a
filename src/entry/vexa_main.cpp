#include <cstdio>
#include <cstring>

// The logger's program entry. The entry form arrives with its own work;
// until then the program says so plainly instead of pretending to log.
int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fputs("vexa: the logger is not built yet in this version.\n", stderr);
  return 2;
}
