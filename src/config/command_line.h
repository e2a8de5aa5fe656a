#pragma once
#include <string>
#include <vector>

namespace vexa {

// The command line after the configuration file: every setting it can
// change back to its default, then the arguments in order (upper-cased;
// "-" and "/" both start an option; anything else is the log name, the
// last one wins). Characters an option would read beyond the end of its
// argument count as absent. args are the arguments without the program
// name. The current month and day (-PC) come from the platform's clock.
void applyCommandLine(const std::vector<std::string> &args);

// The defaults alone.
void resetCommandLineDefaults();

} // namespace vexa
