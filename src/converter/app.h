#pragma once
#include "converter/console.h"

#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace kestra {

// Exit codes of kestra.
enum ExitCode : int {
  kExitOk = 0,            // the file is written
  kExitCancelled = 1,     // ESC at a prompt, end of input at a prompt, overwrite refused
  kExitNoLog = 2,         // the ".BIN" log cannot be opened
  kExitIoError = 3,       // a read or write error; an existing text log is left as it was
  kExitPartialRecord = 4, // written, but the log ended in a partial record, left out
  kExitUsage = 5,         // an unknown option or value, a missing MYCALL, an input as output
};

struct RunOptions {
  // Where "vexa.cfg", "vexa.op" and a relative log name are looked for; ""
  // is the current directory.
  std::string directory;
  // Receives the converter's own error texts (file name and reason); the
  // program uses stderr.
  std::FILE *errors = stderr;
  // The time the ADIF header gives as its creation; now when unset.
  std::optional<std::time_t> now;
};

// The whole converter: args are the arguments after the program's name.
int runKestra(const std::vector<std::string> &args, Console &console,
              const RunOptions &options = {});

// The --help text.
std::string helpText();

// Removes the file being written (from a signal handler).
void removeUnfinishedTextLog();

} // namespace kestra
