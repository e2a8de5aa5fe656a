#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "entry/key_test.h"
#include "entry/program.h"
#include "entry/usage.h"
#include "platform/keymap.h"

// The logger's program entry.
int main(int argc, char **argv) {
  if (argc == 2) {
    // `vexa --keys`: check a terminal's keys before a contest.
    if (std::strcmp(argv[1], "--keys") == 0) return vexa::keyTestProgram();
    if (std::strcmp(argv[1], "--keys-table") == 0) {
      std::fputs(vexa::keyTableMarkdown().c_str(), stdout);
      return 0;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
      std::fputs(vexa::usageText().c_str(), stdout);
      return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0) {
      std::fputs(vexa::versionText().c_str(), stdout);
      return 0;
    }
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  return vexa::runVexaProgram(args);
}
