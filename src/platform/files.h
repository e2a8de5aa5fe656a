#pragma once
#include <string>

namespace vexa {

// File names are looked up without regard to case within their directory,
// as on the original file system: "LOG.BIN" finds "log.bin". Returns the
// name of the file that exists, or the name as given when none does (so a
// new file is created under the name the program built).
std::string resolveFileName(const std::string &path);

// The directory part of a path ("." when it has none); "\" counts as a
// separator as well as "/".
std::string directoryOf(const std::string &path);

// A directory setting with "\" read as "/" and a "/" appended when it
// ends in neither; empty stays empty.
std::string normaliseDirectory(const std::string &dir);

} // namespace vexa
