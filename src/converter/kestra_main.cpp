#include "converter/app.h"
#include "converter/console.h"

#include <csignal>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

extern "C" void onSignal(int signalNumber) {
  kestra::removeUnfinishedTextLog();
  kestra::restoreTerminal();
  ::_exit(128 + signalNumber);
}

} // namespace

int main(int argc, char **argv) {
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
  // A console that went away (kestra LOG | head) must not stop the
  // conversion half-way.
  std::signal(SIGPIPE, SIG_IGN);

  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  kestra::StdConsole console;
  return kestra::runKestra(args, console);
}
