#pragma once
#include <string>

namespace vexa {

// What `vexa --help` prints: every command-line option of the manual.
std::string usageText();
// What `vexa --version` prints.
std::string versionText();

} // namespace vexa
