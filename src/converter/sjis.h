#pragma once
#include <string>
#include <string_view>

namespace kestra {

// The text log and the texts of the data files are Shift-JIS (CP932); our
// sources and today's editors are UTF-8, so texts are converted once, at run
// time.

// UTF-8 to Shift-JIS. A character with no Shift-JIS form, or a byte that is
// not UTF-8, becomes "?".
std::string utf8ToSjis(std::string_view utf8);

// Shift-JIS to UTF-8 (for the console and for tests). Bytes that do not
// decode become "?".
std::string sjisToUtf8(std::string_view sjis);

// Validates UTF-8 in pieces, so a file can be checked without holding it.
struct Utf8Check {
  bool valid = true;
  bool nonAscii = false;
  int pending = 0; // continuation bytes still expected
  unsigned codePoint = 0;
  int length = 0;
  void feed(std::string_view bytes);
  bool finishedAsUtf8NonAscii() const { return valid && pending == 0 && nonAscii; }
};

// True when byte is the first byte of a Shift-JIS double-byte character.
inline bool isSjisLead(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

// ASCII a..z to A..Z, leaving the second byte of a double-byte character
// alone (it may lie in the a..z range).
std::string upperAscii(std::string_view sjis);

} // namespace kestra
