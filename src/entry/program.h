#pragma once
#include <string>
#include <vector>

namespace vexa {

// The logger as a program: takes over the terminal, runs the logger and
// gives the terminal back on every way out. A file or configuration error
// that stops the logger is reported on stderr, after the terminal is
// restored, with the file and the reason. args are the command-line
// arguments without the program name. Returns the exit code.
int runVexaProgram(const std::vector<std::string> &args);

} // namespace vexa
