#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace vexa {

// An operator's text file (configuration, operator list, Morse code file,
// super-check list, sub screen) as lines of Shift-JIS bytes.
//
// Lines end in CR LF or LF; a CR at the very end of the file ends the last
// line as well. A 1Ah byte (the DOS end-of-file mark some editors still
// write) ends the text, as the design's run-time read it. A UTF-8 byte-order
// mark at the start is dropped. Each line that is UTF-8 with non-ASCII text
// is converted to Shift-JIS, unless all its non-ASCII bytes are Shift-JIS
// half-width katakana (A1h-DFh), which can look like UTF-8; any other line
// is taken byte for byte.
std::vector<std::string> splitTextLines(std::string_view bytes);

// Reads the file (name looked up without regard to case) into lines.
// On failure lines is empty and error holds the errno; opened tells whether
// the open or a later read failed (a directory fails at the read).
struct TextFileStatus {
  bool opened = false;
  int error = 0;
  bool ok() const { return opened && error == 0; }
};
TextFileStatus readTextFile(const std::string &path, std::vector<std::string> &lines);

} // namespace vexa
